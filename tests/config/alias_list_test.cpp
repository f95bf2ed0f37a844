// Alias definitions: the words of ALIAS lines and alias list lines, the
// date stamp, the debug record, and the alias list file.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "config/alias_list.h"
#include "frame/log.h"
#include "support/test_bed.h"
#include "text/words.h"

namespace timbrel {
namespace {

using testing::TestBed;

// DOS packed date and time: the high word holds the years since 1980 from bit 9, the month from
// bit 5 and the day from bit 0. 0x1E21 is 15 * 512 + 1 * 32 + 1, and a low word of zero is
// midnight.
constexpr std::uint32_t kDefaultDate = 0x1E210000;  // 1 Jan 1995 00:00:00
// The low word holds the hour from bit 11 and the minute from bit 5: 23 * 2048 + 59 * 32 is
// 0xBF60. The high word is 16 * 512 + 2 * 32 + 29, which is 0x205D.
constexpr std::uint32_t kStamp = 0x205DBF60;        // 29 Feb 1996 23:59:00

struct DefinitionCase {
  std::string line;  // as the reader hands it over: upper case
  std::string name, path, option;
  // The entry keeps one byte of the number, so 300 is expected back as 300 - 256 = 44, and a word
  // that is no number as 255.
  int number;
  std::uint32_t date;
};

// Parsing a definition must leave both description positions at 0; they get values only through a
// separate step such as SetDescription.
void ExpectEntry(const AliasEntry& e, const DefinitionCase& c) {
  EXPECT_EQ(e.AliasName.Str(), c.name) << c.line;
  EXPECT_EQ(e.AliasPath.Str(), c.path) << c.line;
  EXPECT_EQ(e.AliasOption.Str(), c.option) << c.line;
  EXPECT_EQ(e.AliasNumber, c.number) << c.line;
  EXPECT_EQ(e.AliasDate, c.date) << std::hex << c.line;
  EXPECT_EQ(e.DescStart, 0);
  EXPECT_EQ(e.DescEnd, 0);
}

TEST(AddConfigAlias, TakesNumberNamePathOptionAndStamp) {
  // Only the last word can be a stamp. If it begins with an exclamation mark it is used up even
  // when its form is wrong, so the option stays empty. The same word followed by another one is an
  // ordinary option and the date stays at its default.
  const DefinitionCase cases[] = {
      {"ALIAS 5 NODELIST C:\\NODES\\NODELIST.ZIP", "NODELIST", "C:\\NODES\\NODELIST.ZIP", "", 5, kDefaultDate},
      {"ALIAS 5 NODELIST C:\\NODES\\NL.ZIP !290296-2359", "NODELIST", "C:\\NODES\\NL.ZIP", "", 5, kStamp},
      {"ALIAS 5 NODELIST C:\\NODES\\NL.ZIP XYZ !290296-2359", "NODELIST", "C:\\NODES\\NL.ZIP", "XYZ", 5, kStamp},
      {"ALIAS 5 NL C:\\NL.ZIP XYZ IGNORED !290296-2359", "NL", "C:\\NL.ZIP", "XYZ", 5, kStamp},
      {"ALIAS 5 NL C:\\NL.ZIP !290296-2359 X", "NL", "C:\\NL.ZIP", "!290296-2359", 5, kDefaultDate},
      {"ALIAS X NL C:\\NL.ZIP", "NL", "C:\\NL.ZIP", "", 255, kDefaultDate},
      {"ALIAS 300 NL C:\\NL.ZIP", "NL", "C:\\NL.ZIP", "", 44, kDefaultDate},
      {"ALIAS 5", "", "", "", 5, kDefaultDate},
      {"ALIAS 1 ABCDEFGHIJKLMNO C:\\" + std::string(70, 'P') + " OPTIONOPTIONOPTION", "ABCDEFGHIJKL",
       "C:\\" + std::string(57, 'P'), "OPTIONOPTION", 1, kDefaultDate},
      // Stamps not of the exact form leave the default date.
      {"ALIAS 1 NL C:\\NL.ZIP !29029-2359", "NL", "C:\\NL.ZIP", "", 1, kDefaultDate},
      {"ALIAS 1 NL C:\\NL.ZIP !290296-23590", "NL", "C:\\NL.ZIP", "", 1, kDefaultDate},
      {"ALIAS 1 NL C:\\NL.ZIP !2902962-359", "NL", "C:\\NL.ZIP", "", 1, kDefaultDate},
      {"ALIAS 1 NL C:\\NL.ZIP X290296-2359", "NL", "C:\\NL.ZIP", "X290296-2359", 1, kDefaultDate},
      // Two-digit years: 80 to 99 are 1980 to 1999, 00 to 79 are 2000 to 2079.
      {"ALIAS 1 NL C:\\NL.ZIP !010105-0000", "NL", "C:\\NL.ZIP", "", 1, 0x32210000},
      {"ALIAS 1 NL C:\\NL.ZIP !311279-2359", "NL", "C:\\NL.ZIP", "", 1, 0xC79FBF60},
      {"ALIAS 1 NL C:\\NL.ZIP !010180-0000", "NL", "C:\\NL.ZIP", "", 1, 0x00210000},
      // Pieces that are no numbers are 65535, packed with wrap-around.
      {"ALIAS 1 NL C:\\NL.ZIP !XX0296-2359", "NL", "C:\\NL.ZIP", "", 1, 0x203FBF60},
      {"ALIAS 1 NL C:\\NL.ZIP !2902XX-2359", "NL", "C:\\NL.ZIP", "", 1, 0x865DBF60},
      {"ALIAS 1 NL C:\\NL.ZIP !290296-XX59", "NL", "C:\\NL.ZIP", "", 1, 0x205DFF60},
  };
  // The wrap-around stays inside each 16-bit half. For !XX0296-2359 the date is 65535 + 2 * 32 +
  // 16 * 512 = 73791, less 65536, which is 0x203F. For !290296-XX59 the surplus bits of the hour
  // drop out, leaving 0xFF60 for the time and 0x205D untouched for the date.
  for (const DefinitionCase& c : cases) {
    TestBed bed;
    AliasList list;
    AddConfigAlias(*bed.ctx, BlankWords(c.line), list);
    ASSERT_EQ(list.size(), 1u) << c.line;
    ExpectEntry(list[0], c);
    EXPECT_EQ(list.PathOf(0), c.path) << c.line;  // where the index finds it, cut as well
  }
}

// A list line has neither the ALIAS word nor a number, so the name comes first and AliasNumber is
// 0. The last-word rule for stamps is the same as for AddConfigAlias: !OPEN is dropped at the end
// of the line but is the option when a word follows it.
TEST(AddListAlias, TakesNamePathOptionAndStamp) {
  const DefinitionCase cases[] = {
      {"NL C:\\NL.ZIP", "NL", "C:\\NL.ZIP", "", 0, kDefaultDate},
      {"NL C:\\NL.ZIP !290296-2359", "NL", "C:\\NL.ZIP", "", 0, kStamp},
      {"NL C:\\NL.ZIP !OPEN", "NL", "C:\\NL.ZIP", "", 0, kDefaultDate},
      {"NL C:\\NL.ZIP !OPEN X", "NL", "C:\\NL.ZIP", "!OPEN", 0, kDefaultDate},
      {"NL C:\\NL.ZIP !OPEN !290296-2359", "NL", "C:\\NL.ZIP", "!OPEN", 0, kStamp},
  };
  for (const DefinitionCase& c : cases) {
    TestBed bed;
    AliasList list;
    AddListAlias(*bed.ctx, BlankWords(c.line), list);
    ASSERT_EQ(list.size(), 1u) << c.line;
    ExpectEntry(list[0], c);
  }
}

TEST(AliasDefinitions, DebugModeLogsEachEntryWithItsDate) {
  TestBed bed;
  bed.ctx->options.DebugMode = true;
  ASSERT_TRUE(OpenLog(*bed.ctx, "C:\\KEM.LOG", "", 1));
  // Single digits in this stamp show that the debug record writes day, month, hour and minute
  // without leading zeros.
  const std::string stamped = "ALIAS 5 NL C:\\NL.ZIP XYZ !010196-0830";
  AliasList list;
  AddConfigAlias(*bed.ctx, BlankWords(stamped), list);
  AddConfigAlias(*bed.ctx, BlankWords("ALIAS 6 AB C:\\AB"), list);
  AddListAlias(*bed.ctx, BlankWords("NL C:\\NL.ZIP"), list);
  // Switched off before the last call, so an entry named QUIET among the records would mean that
  // the mode is not checked for each entry.
  bed.ctx->options.DebugMode = false;
  AddListAlias(*bed.ctx, BlankWords("QUIET C:\\Q.ZIP"), list);

  std::vector<std::string> records;
  // The first character of a log line is its kind, D for debug, and the message starts at column
  // 12; cutting there keeps the time of the run out of the comparison.
  for (const auto& line : bed.LogLines("KEM.LOG"))
    if (!line.empty() && line[0] == 'D') records.push_back(line.substr(12));
  EXPECT_EQ(records, (std::vector<std::string>{
                         "AliasCFG: NL -> C:\\NL.ZIP (1.1.1996 - 8:30)  *XYZ*",
                         "AliasCFG: AB -> C:\\AB (1.1.1995 - 0:0)  **",
                         "AliasLST: NL -> C:\\NL.ZIP (1.1.1995 - 0:0)  **",
                     }));
}

TEST(ReadAliasList, DefinitionLinesBecomeEntriesAfterTheEarlierOnes) {
  TestBed bed;
  // One entry is there beforehand, so a reader that cleared the list would fail the size check.
  AliasList list{AliasEntry{}};
  bed.WriteFile("KEM/ALIAS.LST",
                "; comment text\r\n"
                ";comment text\r\n"
                "NODELIST\r\n"
                "\r\n"
                "nl c:\\nodes\\nl.zip !290296-2359\r\n");
  EXPECT_TRUE(ReadAliasList(*bed.ctx, "C:\\KEM\\ALIAS.LST", list));
  // Only two of the five lines add an entry. A semicolon standing alone as the first word makes a
  // comment, while ;comment is taken as a name; a single word and an empty line give nothing.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].AliasName.Str(), ";COMMENT");
  EXPECT_EQ(list[1].AliasPath.Str(), "TEXT");
  // The first field only labels a failure. The expected texts are upper case although the file has
  // them in lower case, so the reader converts the line before splitting it.
  ExpectEntry(list[2], {"nl", "NL", "C:\\NODES\\NL.ZIP", "", 0, kStamp});
  EXPECT_EQ(bed.StatusRow(), "Reading Aliaslist...");
  EXPECT_EQ(bed.MessageRows()[0], "Reading Aliaslist C:\\KEM\\ALIAS.LST");
}

TEST(ReadAliasList, MissingFileAddsNothingEmptyFileSetsTheFlag) {
  TestBed bed;
  ASSERT_TRUE(OpenLog(*bed.ctx, "C:\\KEM.LOG", "", 1));
  AliasList list;
  // Unlike a missing path list, a missing alias list does not stop the run: the caller gets false
  // and carries on, and the reading message is never shown.
  EXPECT_FALSE(ReadAliasList(*bed.ctx, "C:\\KEM\\NONE.LST", list));
  EXPECT_EQ(bed.MessageRows()[0], "");
  EXPECT_EQ(bed.StatusRow(), "");
  // Not silently: the sysop learns that the list's aliases are missing from the index.
  EXPECT_EQ(bed.system.diagnostics,
            std::vector<std::string>{"timbrel: ALIASLIST C:\\KEM\\NONE.LST not found; its aliases are left out"});
  EXPECT_EQ(bed.LogLines("KEM.LOG").back().substr(0, 1) + bed.LogLines("KEM.LOG").back().substr(12),
            "!Aliaslist C:\\KEM\\NONE.LST not found");

  bed.WriteFile("KEM/EMPTY.LST", "");
  // The result tells whether the file could be read, not whether it held any entries.
  EXPECT_TRUE(ReadAliasList(*bed.ctx, "C:\\KEM\\EMPTY.LST", list));
  EXPECT_TRUE(list.empty());
}

TEST(AliasList, GivesBackEachEntryAsItWasAddedInOrder) {
  auto entry = [](std::string name, std::string path, std::string option, std::int32_t start,
                  std::uint32_t date, std::uint8_t number) {
    AliasEntry e;
    e.AliasName = name;
    e.AliasPath = path;
    e.AliasOption = option;
    e.DescStart = start;
    // The end differs from the start in every entry, so mixing up the two positions would show.
    e.DescEnd = start + 1;
    e.AliasDate = date;
    e.AliasNumber = number;
    return e;
  };
  const std::vector<AliasEntry> added = {
      entry("NL", "C:\\NL.ZIP", "NOCRC", 0, kStamp, 1),
      entry("", "", "", -1, 0, 0),  // texts may be empty
      entry(std::string(12, 'N'), "C:\\" + std::string(57, 'P') + "\\", std::string(12, 'O'), 7,
            0xFFFFFFFF, 255),  // each text at its capacity
      entry("X", "C:\\X", "", 0, kDefaultDate, 2),
  };
  AliasList list;
  for (const AliasEntry& e : added) list.push_back(e);
  // Changes the entry at index 3 alone, after all have been added; the loop below expects 40 and
  // 52 there and the original positions in the other three.
  list.SetDescription(3, 40, 52);

  ASSERT_EQ(list.size(), added.size());
  std::size_t i = 0;
  for (const AliasEntry& e : list) {
    AliasEntry want = added[i];
    if (i == 3) want.DescStart = 40, want.DescEnd = 52;
    EXPECT_EQ(e.AliasName, want.AliasName) << i;
    EXPECT_EQ(e.AliasPath, want.AliasPath) << i;
    EXPECT_EQ(e.AliasOption, want.AliasOption) << i;
    EXPECT_EQ(e.DescStart, want.DescStart) << i;
    EXPECT_EQ(e.DescEnd, want.DescEnd) << i;
    EXPECT_EQ(e.AliasDate, want.AliasDate) << i;
    EXPECT_EQ(e.AliasNumber, want.AliasNumber) << i;
    ++i;
  }
  // Iteration must also end where size() says it does.
  EXPECT_EQ(i, added.size());
  // The path given was 3 + 57 + 1 = 61 characters, so the closing backslash is cut. The loop
  // cannot show this, because the expected entry was cut in the same way when it was filled.
  EXPECT_EQ(list[2].AliasPath.Size(), 60u);
}

TEST(ReadAliasList, LogsTheFileItReads) {
  TestBed bed;
  ASSERT_TRUE(OpenLog(*bed.ctx, "C:\\KEM.LOG", "", 1));
  bed.WriteFile("KEM/ALIAS.LST", "NL C:\\NL.ZIP\r\n");
  AliasList list;
  ReadAliasList(*bed.ctx, "C:\\KEM\\ALIAS.LST", list);
  const auto log = bed.LogLines("KEM.LOG");
  // Stops the test here if nothing was logged, since back() on an empty vector is undefined.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().substr(0, 1) + log.back().substr(12), ".Reading Aliaslist C:\\KEM\\ALIAS.LST");
}

}  // namespace
}  // namespace timbrel
