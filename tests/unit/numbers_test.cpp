#include "base/numbers.h"

#include <gtest/gtest.h>

namespace ashtrek {
namespace {

TEST(IntText, SignedDecimalWithoutPadding) {
  const struct {
    std::int16_t value;
    const char* text;
  } cases[] = {{0, "0"}, {-5, "-5"}, {42, "42"}, {32767, "32767"}, {-32768, "-32768"}, {100, "100"}};
  for (const auto& c : cases) EXPECT_EQ(IntText(c.value).str(), c.text) << c.value;
}

TEST(TextToInt, ValuesAndErrorPositions) {
  const struct {
    const char* text;
    std::int32_t value;
    int error;
  } cases[] = {
      {"45", 45, 0},
      {"   45", 45, 0},
      {"+7", 7, 0},
      {"-12", -12, 0},
      {"$1F", 31, 0},
      {"$ff", 255, 0},
      {"-$10", -16, 0},
      {"$FFFFFFFF", -1, 0},
      {"2147483647", 2147483647, 0},
      {"-2147483648", INT32_MIN, 0},
      {"45 ", 0, 3},  // a trailing blank is an error at its place
      {"4x5", 0, 2},
      {"", 0, 1},     // empty: just behind the text
      {"   ", 0, 4},  // blanks only
      {"-", 0, 2},    // a sign without digits
      {"$", 0, 2},    // "$" without digits
      {"+$", 0, 3},
      {"2147483648", 0, 10},  // out of range
      {"$100000000", 0, 10},  // more than 32 bits
      {"\t5", 0, 1},          // only 20h is passed over
      {"/L", 0, 1},
      {"19200,N,8,1", 0, 6},
  };
  for (const auto& c : cases) {
    int error = -1;
    EXPECT_EQ(TextToInt(c.text, error), c.value) << '"' << c.text << '"';
    EXPECT_EQ(error, c.error) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace ashtrek
