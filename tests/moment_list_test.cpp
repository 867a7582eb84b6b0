// The --at list of both renderers: whole numbers in range, comma-separated, and nothing else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/moment_list.h"

namespace {
TEST(MomentList, TakesWholeNumbersInRangeAndRefusesAnythingElse) {
  struct Case {
    const char* list;
    bool taken;
    std::vector<long> times;
  };
  const Case cases[] = {
      {"0", true, {0}},
      {"600000", true, {600000}},
      {"6000,975,6000", true, {6000, 975, 6000}},  // order and repeats are the caller's to sort out
      {"000000123", true, {123}},                  // nine digits at most, leading zeros allowed
      {"600001", false, {}},
      {"0000000123", false, {}},  // a tenth digit, even a zero
      {"", false, {}},
      {"1000,", false, {}},
      {",1000", false, {}},
      {"1000,,2000", false, {}},
      {"-5", false, {}},
      {"+5", false, {}},
      {" 5", false, {}},
      {"12x", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    std::vector<long> times;
    EXPECT_EQ(parseMomentList(c.list, longestMomentMs, &times), c.taken);
    if (c.taken) {
      EXPECT_EQ(times, c.times);
    }
  }
}
}  // namespace
