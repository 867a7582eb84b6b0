/*
 * Parses comma-separated lists of ms into numbers, with each part checked by one digits-only
 * parser against its bounds.
 */
#include "app/moment_list.h"

bool parseWholeNumber(const std::string& text, long low, long high, long* value) {
  // Nine digits at most keep std::stol within long. Signs, spaces and empty parts such as "1,,2"
  // are refused.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *value = std::stol(text);
  return *value >= low && *value <= high;
}

bool parseMomentList(const std::string& list, long maxMs, std::vector<long>* times) {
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
