// The word routines: counting, positions and extraction, both sets.
#include "text/words.h"

#include <gtest/gtest.h>

#include <string>

namespace timbrel {
namespace {

struct CountCase {
  const char* text;
  char delimiter;
  int words;
};

TEST(WordCount, CountsRunsBetweenDelimiters) {
  const CountCase cases[] = {
      {"", ' ', 0},
      {"   ", ' ', 0},
      {"A", ' ', 1},
      {"  A  B ", ' ', 2},
      {"A\tB", ' ', 1},  // only the delimiter separates
      {"10;20-30;;40", ';', 3},
      {"20-30", '-', 2},
      {";;;", ';', 0},
      {"A B", ';', 1},  // the blank is an ordinary character for another delimiter
  };
  for (const CountCase& c : cases)
    EXPECT_EQ(WordCount(c.delimiter, c.text), c.words) << "'" << c.text << "' at '" << c.delimiter << "'";
}

TEST(WordCount, BlankSetMatchesDelimiterSetAtBlank) {
  for (const char* text : {"", "   ", "A", "  A  B ", "A\tB", "x;y z"})
    EXPECT_EQ(WordCount(text), WordCount(' ', text)) << text;
}

TEST(WordCount, FullTextOfSingleLettersHolds128Words) {
  std::string text;
  while (text.size() < 255) text += text.size() % 2 == 0 ? 'A' : ' ';
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(WordCount(text), 128);
}

struct PositionCase {
  int start, n;
  const char* text;
  int position;
};

TEST(WordPosition, FindsTheNthWordFromTheStart) {
  const PositionCase cases[] = {
      {1, 2, "  AB  CD ", 7},
      {3, 1, "ABCD EF", 3},  // a scan from inside a word begins a word there
      {1, 3, "A B ", 0},
      {5, 1, "A B ", 0},     // start beyond the last character
      {4, 1, "A B ", 0},     // only delimiters left
      {1, 1, "  A", 3},
      {1, 0, "A B", 0},
      {1, 1, "", 0},
      {0, 1, "AB", 1},       // position 0 is no character: the scan starts at 1
      {3, 2, "A B C", 5},
  };
  for (const PositionCase& c : cases)
    EXPECT_EQ(WordPosition(static_cast<std::uint8_t>(c.start), static_cast<std::uint8_t>(c.n), c.text),
              c.position)
        << "(" << c.start << ", " << c.n << ") on '" << c.text << "'";
}

struct ExtractCase {
  int first, count;
  char delimiter;
  const char* text;
  const char* result;
};

TEST(ExtractWord, TakesWholeWordsWithWhatLiesBetween) {
  const ExtractCase cases[] = {
      {2, 1, ' ', "DATABASE  C:\\DB\\FILES  X", "C:\\DB\\FILES"},
      {2, 2, ' ', "A  B   C D", "B   C"},
      {2, 255, ' ', " A B  C ", "B  C"},  // count + 1 wraps to 0: everything to the end
      {4, 1, ' ', "A B C", ""},
      {0, 1, ' ', "A B C", ""},
      {1, 0, ' ', "A B C", ""},
      {1, 1, ' ', "", ""},
      {3, 1, ' ', "A B C", "C"},
      {1, 3, ' ', "  A B C  ", "A B C"},
      {1, 9, ' ', "A B", "A B"},  // more words asked for than there are
      {1, 1, ' ', "A\tB C", "A\tB"},
      {2, 1, ';', "10;20-30;;40", "20-30"},
      {3, 1, ';', "10;20-30;;40", "40"},
      {2, 1, '-', "20-30", "30"},
  };
  for (const ExtractCase& c : cases)
    EXPECT_EQ(ExtractWord(static_cast<std::uint8_t>(c.first), static_cast<std::uint8_t>(c.count),
                          c.delimiter, c.text),
              c.result)
        << "(" << c.first << ", " << c.count << ") at '" << c.delimiter << "' on '" << c.text << "'";
}

TEST(ExtractWord, LastWordOfAFullTextIsFound) {
  // 250 blanks and then the word: q becomes 256, one past the last character.
  std::string text(250, ' ');
  text += "LAST!";
  ASSERT_EQ(text.size(), 255u);
  EXPECT_EQ(ExtractWord(1, 1, text), "LAST!");
  EXPECT_EQ(ExtractWord(1, 1, ' ', text), "LAST!");
  // And as the second word of a full text ending in it.
  std::string two = "A" + std::string(249, ' ') + "WORD!";
  ASSERT_EQ(two.size(), 255u);
  EXPECT_EQ(ExtractWord(2, 1, two), "WORD!");
  EXPECT_EQ(ExtractWord(1, 255, two), two);
}

TEST(BlankWords, SeesTheWordsExtractWordCopies) {
  std::string full;  // 128 one-letter words, the most a text holds
  while (full.size() < 255) full += full.size() % 2 == 0 ? 'A' : ' ';
  const std::string texts[] = {
      "",
      "   ",
      "A",
      "  ALIAS  5 NL\tX  C:\\NL.ZIP ",
      ";",
      full,
      std::string(250, ' ') + "LAST!",
      std::string(254, 'B') + " CUT",  // only the first 255 characters count
  };
  for (const std::string& text : texts) {
    const BlankWords words(text);
    ASSERT_EQ(words.Count(), WordCount(text)) << text;
    for (int n = 0; n <= words.Count() + 1; ++n)
      EXPECT_EQ(words[static_cast<std::uint8_t>(n)], ExtractWord(static_cast<std::uint8_t>(n), 1, text)) << text << " " << n;
  }
}

}  // namespace
}  // namespace timbrel
