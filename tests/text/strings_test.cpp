// The text and number routines: padding, case, blanks, backslashes and number reading.
#include "text/strings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace timbrel {
namespace {

TEST(NumberTexts, PadCutAndSign) {
  EXPECT_EQ(ZeroPadded(7, 2), "07");
  EXPECT_EQ(ZeroPadded(123, 2), "123");  // a longer form is not cut
  // The zeros go before the whole text, sign included: "-5" has two characters, so width 4 puts
  // two zeros in front.
  EXPECT_EQ(ZeroPadded(-5, 4), "00-5");
  EXPECT_EQ(ZeroPadded(0, 0), "0");
  // Written as a subtraction because 2147483648 does not fit an int before the minus is applied.
  EXPECT_EQ(ZeroPadded(-2147483647 - 1, 1), "-2147483648");
  EXPECT_EQ(TwoDigits(5), "05");
  // Here the first two characters are kept, where ZeroPadded lets the longer number through.
  EXPECT_EQ(TwoDigits(123), "12");
  EXPECT_EQ(TwoDigits(0), "00");
  EXPECT_EQ(NumberText(0), "0");
  EXPECT_EQ(NumberText(-42), "-42");
  EXPECT_EQ(NumberText(2147483647), "2147483647");
  EXPECT_EQ(RightAligned(42, 8), "      42");
  EXPECT_EQ(RightAligned(-42, 4), " -42");
  EXPECT_EQ(RightAligned(123456, 3), "123456");  // never cut
  EXPECT_EQ(RightAligned(0, 0), "0");
  // The number takes 20 characters with its sign, which leaves one blank at width 21.
  EXPECT_EQ(RightAligned(INT64_MIN, 21), " -9223372036854775808");
}

TEST(UpperCase, OnlyAsciiLettersChange) {
  EXPECT_EQ(UpperCase("c:\\kem\\pw.lst"), "C:\\KEM\\PW.LST");
  EXPECT_EQ(UpperCase("az`{@["), "AZ`{@[");  // the neighbours of a-z stay
  EXPECT_EQ(UpperCase("\x84\xE1\x94"), "\x84\xE1\x94");  // ä, ß and ö of code page 437
}

TEST(Trim, BlanksOnly) {
  struct Case {
    const char* text;
    const char* right;
    const char* left;
  } cases[] = {
      {"   ", "", ""},
      {"", "", ""},
      {"  a b  ", "  a b", "a b  "},
      {"a\t", "a\t", "a\t"},
      {"\ta ", "\ta", "\ta "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimRight(c.text), c.right) << "'" << c.text << "'";
    EXPECT_EQ(TrimLeft(c.text), c.left) << "'" << c.text << "'";
  }
}

// Trailing blanks go first, then a backslash is added unless one is already there. A text with
// nothing left stays empty, so it does not turn into the root directory.
TEST(AddBackslash, CompletesADirectory) {
  struct Case {
    std::string text, result;
  } cases[] = {
      {"C:\\FILES  ", "C:\\FILES\\"},
      {"C:\\FILES\\", "C:\\FILES\\"},
      {"C:\\FILES\\ ", "C:\\FILES\\"},
      {"", ""},
      {"   ", ""},
      {"C:", "C:\\"},
      {std::string(255, 'A'), std::string(255, 'A')},  // no room left in a full text
      {std::string(254, 'A'), std::string(254, 'A') + "\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(AddBackslash(c.text), c.result) << "'" << c.text << "'";
}

// Every rejected text gives -1, the same answer a valid minus one would give, so a caller cannot
// tell the two apart by value. Hex digits count as a magnitude and do not wrap to a negative
// number: $7FFFFFFF is the largest accepted, $80000000 is rejected.
TEST(TextToInt, DecimalHexSignAndRejects) {
  struct Case {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {" 12", 12},
      {"12 ", -1},
      {"", -1},
      {"   ", -1},
      {"$1F", 31},
      {"$1f", 31},
      {"-$10", -16},
      {"-7", -7},
      {"+7", 7},
      {"+", -1},
      {"-", -1},
      {"$", -1},
      {"-$", -1},
      {"1 2", -1},
      {"12a", -1},
      {"$1G", -1},
      {"0x10", -1},
      {"\t5", -1},  // only blanks are skipped
      {"2147483647", 2147483647},
      {"2147483648", -1},
      {"-2147483648", -2147483647 - 1},
      {"-2147483649", -1},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", -1},
      {"99999999999999999999999", -1},
      {"007", 7},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToInt(c.text), c.value) << "'" << c.text << "'";
}

}  // namespace
}  // namespace timbrel
