#pragma once
// The --at list of both renderers (vrk-render and the page's render mode): song times in ms,
// comma-separated, each a plain whole number.
#include <string>
#include <vector>

// The latest moment either renderer draws: ten minutes into the song.
constexpr long longestMomentMs = 600000;

// Up to nine digits and nothing else, within low..high.
bool parseWholeNumber(const std::string& text, long low, long high, long* value);
// Appends each time of the list, each from 0 to maxMs; false at the first that is not one.
bool parseMomentList(const std::string& list, long maxMs, std::vector<long>* times);
