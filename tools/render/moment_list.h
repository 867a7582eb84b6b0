#pragma once
// The --at list of both renderers (vrk-render and the page's render mode): song times in ms,
// comma-separated, each a plain whole number.
#include <string>
#include <vector>

// The latest moment either renderer draws: ten minutes into the song.
constexpr long longestMomentMs = 600000;

// Up to nine digits and nothing else, within low..high.
inline bool parseWholeNumber(const std::string& text, long low, long high, long* value) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *value = std::stol(text);
  return *value >= low && *value <= high;
}

// Appends each time of the list, each from 0 to maxMs; false at the first that is not one.
inline bool parseMomentList(const std::string& list, long maxMs, std::vector<long>* times) {
  size_t from = 0;
  for (;;) {
    const size_t comma = list.find(',', from);
    long ms;
    if (!parseWholeNumber(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from), 0, maxMs, &ms)) {
      return false;
    }
    times->push_back(ms);
    if (comma == std::string::npos) return true;
    from = comma + 1;
  }
}
