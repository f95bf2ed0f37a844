// The area security check: the EZYDLSEC levels, the path list lookup, the decision table and
// the announcement of the method in force.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frame/log.h"
#include "index/area_security.h"
#include "support/test_bed.h"

namespace timbrel {
namespace {

using testing::TestBed;

// The node the list makes of `record`, held by `list`.
const FilePathNode& NodeOf(FilePathList& list, const FilePathRecord& record) {
  // Clearing first leaves exactly one node, so back() is the record just appended. It also means
  // that a node obtained earlier from the same list must not be used after this call.
  list.Clear();
  list.Append(1, 1, record);
  return list.Nodes().back();
}

// Both bounds of a range are included, and entries are split at semicolons, with empty ones
// skipped. The odd rows matter as much as the plain ones: "0" admits level 0 but "0-5" does not,
// "65000" alone also admits 65535, and 65600 wraps at 16 bits to 64, so "5-65600" ends at 64. An
// upper bound of X leaves the range open above, while a missing bound or a second dash makes the
// entry admit nothing.
TEST(SecurityListed, LevelsAndRangesOfTheSetting) {
  struct Case {
    std::string setting;
    std::vector<int> admitted, refused;
  } cases[] = {
      {"10;20-30;100", {10, 20, 25, 30, 100}, {0, 11, 19, 31, 99, 101}},
      {"0-5", {1, 5}, {0, 6}},
      {"0", {0}, {1}},
      {"60000-65535", {60000, 65000, 65001, 65535}, {59999}},
      {"65000", {65000, 65535}, {64999}},
      {"5-65600", {5, 64}, {4, 65, 65000}},
      {"10-X", {10, 65000, 65535}, {9}},
      {"X-10", {}, {0, 10, 65000}},
      {"10-", {}, {10}},
      {"-5", {}, {5}},
      {";;10;;", {10}, {0, 1}},
      {"1-2-3", {}, {1, 2, 3}},
      {"$10", {16}, {10}},
      {"", {}, {0, 1, 65000}},
  };
  for (const Case& c : cases) {
    for (int level : c.admitted)
      EXPECT_TRUE(SecurityListed(c.setting, static_cast<std::uint16_t>(level))) << c.setting << " " << level;
    for (int level : c.refused)
      EXPECT_FALSE(SecurityListed(c.setting, static_cast<std::uint16_t>(level))) << c.setting << " " << level;
  }
}

// A missing final backslash and trailing blanks are forgiven, so "C:\FILES\UP  " matches. A
// doubled backslash, another case, a parent or a subdirectory is not a match.
TEST(PathListed, WholeDirectoriesWithOneBackslashAndTheirCase) {
  const PathList list = {{"C:\\OTHER\\"}, {"D:\\CD\\"},        {"C:\\FILES\\UP\\"}, {"C:\\A\\"},
                         {"C:\\FILES\\UP\\"}, {"C:\\FILES\\UPLOAD\\"}};
  struct Case {
    std::string directory;
    bool listed;
  } cases[] = {
      {"C:\\FILES\\UP", true},      {"C:\\FILES\\UP\\", true}, {"C:\\FILES\\UP  ", true},
      {"c:\\files\\up", false},     {"C:\\FILES\\", false},    {"C:\\FILES\\UP\\SUB\\", false},
      {"C:\\FILES\\UP\\\\", false}, {"", false},            {"C:\\A", true},
      {"D:\\CD\\", true},          {"C:\\FILES\\UPL", false}, {"C:\\FILES\\UPLOAD", true},
  };
  for (const Case& c : cases) EXPECT_EQ(PathListed(list, c.directory), c.listed) << c.directory;
  EXPECT_FALSE(PathListed({}, "C:\\FILES\\UP\\"));
}

// Every row of the decision table, its "any" columns tried both ways, each against every
// combination of the three tests' own answers.
TEST(AreaIncluded, FollowsTheDecisionTable) {
  // The rule names whose answer decides the row: one of the three tests, or a fixed yes or no that
  // holds whatever the tests say.
  enum class Rule { kPathListed, kSecurityListed, kMasterlist, kAlways, kNever };
  struct Row {
    bool cdRom;
    std::optional<bool> c, r, pathListLoaded, dlSecGiven;  // nullopt: any
    Rule rule;
  } rows[] = {
      {false, true, std::nullopt, true, std::nullopt, Rule::kPathListed},
      {false, true, std::nullopt, false, true, Rule::kSecurityListed},
      {false, true, std::nullopt, false, false, Rule::kMasterlist},
      {false, false, std::nullopt, std::nullopt, std::nullopt, Rule::kNever},
      {true, std::nullopt, true, true, std::nullopt, Rule::kAlways},
      {true, std::nullopt, true, false, true, Rule::kSecurityListed},
      {true, std::nullopt, true, false, false, Rule::kMasterlist},
      {true, std::nullopt, false, std::nullopt, std::nullopt, Rule::kNever},
  };
  // A fixed column yields its one value and an "any" column yields both, so the first row expands
  // to 1 * 2 * 1 * 2 = 4 combinations.
  auto values = [](std::optional<bool> v) {
    return v ? std::vector<bool>{*v} : std::vector<bool>{false, true};
  };
  RunOptions options;
  ServerConfig config;
  // Both drives have a listed directory, so the path test can answer yes for CD-ROM rows too and
  // the rows that must ignore it really are put to the test.
  config.pathList = {{"C:\\LISTED\\"}, {"D:\\LISTED\\"}};
  config.settings.EZYDLSEC = "10";
  // The lookup is built once from a filled list, while PathListLoaded changes in the loops. Rows
  // with the flag off therefore show that the flag, and not the content of the list, selects the
  // path test.
  const ListedDirectories listed(config.pathList);
  int checked = 0;
  for (const Row& row : rows)
    for (bool c : values(row.c))
      for (bool r : values(row.r))
        for (bool loaded : values(row.pathListLoaded))
          for (bool given : values(row.dlSecGiven))
            for (int answers = 0; answers < 8; ++answers) {
              // Each bit of the counter is one test's answer. With answers = 5 the path is listed
              // and the masterlist flag is set, but the security level is refused.
              const bool pathListed = answers & 1, securityListed = answers & 2,
                         masterlist = answers & 4;
              options.CompileIndices = c;
              options.CompileCdIndex = r;
              config.PathListLoaded = loaded;
              config.settings.EzyDlSecGiven = given;
              FilePathRecord record;
              // The directory is stored without its final backslash although the list has one, so
              // a yes also depends on the lookup completing it.
              record.SetPath(std::string(row.cdRom ? "D:" : "C:") + (pathListed ? "\\LISTED" : "\\OTHER"));
              // EZYDLSEC is "10" here, so level 10 passes and 11 fails.
              record.SetSecurity(securityListed ? 10 : 11);
              record.SetPathFlags(row.cdRom ? 1 : 0);
              FilePathList paths;
              const FilePathNode& node = NodeOf(paths, record);
              FileAreaRecord area;
              area.SetMasterlistFlag(masterlist);
              // Only the answer named by the rule is carried into the expectation. The other two
              // vary freely, so an area decided by the wrong test shows up in at least one
              // combination.
              bool expected = false;
              switch (row.rule) {
                case Rule::kPathListed: expected = pathListed; break;
                case Rule::kSecurityListed: expected = securityListed; break;
                case Rule::kMasterlist: expected = masterlist; break;
                case Rule::kAlways: expected = true; break;
                case Rule::kNever: expected = false; break;
              }
              EXPECT_EQ(AreaIncluded(options, config, listed, node, area), expected)
                  << "cd " << row.cdRom << " -C " << c << " -R " << r << " list " << loaded
                  << " dlsec " << given << " answers " << answers;
              ++checked;
            }
  // The hard disk rows expand to 4 + 2 + 2 + 8 = 16 combinations and the CD-ROM rows to the same
  // number. A row added, dropped or widened by mistake changes the total.
  EXPECT_EQ(checked, 32 * 8);  // the rows cover all 32 combinations of the five columns
}

TEST(AreaIncluded, AnEmptyPathListAdmitsNoHardDiskArea) {
  RunOptions options;
  options.CompileIndices = options.CompileCdIndex = true;
  ServerConfig config;
  // The flag is set although the list has no entries, so the path list is still the method in
  // force. The masterlist flag set below must not rescue the hard disk area.
  config.PathListLoaded = true;
  const ListedDirectories listed(config.pathList);
  FilePathList paths;
  FilePathRecord record;
  record.SetPath("C:\\FILES\\");
  FileAreaRecord area;
  area.SetMasterlistFlag(true);
  EXPECT_FALSE(AreaIncluded(options, config, listed, NodeOf(paths, record), area));
  // Only the CD-ROM flag changes, the path stays the same. CD-ROM areas are admitted without a
  // lookup once a path list is loaded, so the answer turns to yes.
  record.SetPathFlags(1);
  EXPECT_TRUE(AreaIncluded(options, config, listed, NodeOf(paths, record), area));
}

TEST(AnnounceAreaSecurity, NamesTheMethodOnScreenAndInTheLog) {
  // Messages are the window rows in order, and log entries start with their kind letter. The two
  // differ on purpose: the '!' notes go to the log alone, and with a path list the CD line is
  // worded differently there.
  struct Case {
    bool c, r, pathList, dlSec;
    std::vector<std::string> messages, log;
  } cases[] = {
      {true, true, false, false,
       {"Checking File-Area Security with Ezycom.Files.MasterlistFlag",
        "Checking CD-Area Security with Ezycom.Files.MasterlistFlag"},
       {"!No EZYLIST <Path\\File> or EZYDLSEC <sec> was set in KEM.CFG.",
        "SChecking File-Area Security with Ezycom.Files.MasterlistFlag",
        "!No EZYDLSEC <sec> was set in KEM.CFG.",
        "SChecking CD-Area Security with Ezycom.Files.MasterlistFlag"}},
      {true, true, true, true,
       {"Checking File-Areas Security with Path List", "Checking CD-Areas Security with Path List"},
       {"SChecking File-Areas Security with Path List", "SAll CD-Areas will addet"}},
      {true, false, false, true,
       {"Checking File-Area Security with Ezycom.FilePath.Security"},
       {"SChecking File-Area Security with Ezycom.FilePath.Security"}},
      {false, true, false, true,
       {"Checking CD-Area Security with Ezycom.FilePath.Security"},
       {"SChecking CD-Area Security with Ezycom.FilePath.Security"}},
  };
  for (const Case& c : cases) {
    TestBed bed;
    RunContext& ctx = *bed.ctx;
    ASSERT_TRUE(OpenLog(ctx, "C:\\KEM.LOG", "", 1));
    ctx.options.CompileIndices = c.c;
    ctx.options.CompileCdIndex = c.r;
    ServerConfig config;
    config.PathListLoaded = c.pathList;
    config.settings.EzyDlSecGiven = c.dlSec;
    // A colour other than the expected 7 is set beforehand, so the attribute check at the end can
    // pass only if the call changes it.
    ctx.screen.TextColor(14);
    AnnounceAreaSecurity(ctx, config);

    const auto rows = bed.MessageRows();
    // Message i stands in screen row 10 + i. The mask keeps the foreground colour and drops the
    // background bits.
    for (std::size_t i = 0; i < c.messages.size(); ++i) {
      EXPECT_EQ(rows[i], c.messages[i]);
      EXPECT_EQ(bed.screen.At(3, 10 + static_cast<int>(i)).attribute & 0x0F, 11);
    }
    // The row after the last expected message must be blank, which catches an announcement for an
    // index that was not asked for.
    EXPECT_EQ(rows[c.messages.size()], "");
    EXPECT_EQ(ctx.screen.Attribute() & 0x0F, 7);

    // The kind is the first character and the text starts at position 12; what lies between is
    // left out of the comparison. Lines of other kinds, such as those from opening the log, are
    // skipped.
    std::vector<std::string> log;
    for (const auto& line : bed.LogLines("KEM.LOG"))
      if (line.size() > 12 && (line[0] == 'S' || line[0] == '!')) log.push_back(line.substr(0, 1) + line.substr(12));
    EXPECT_EQ(log, c.log);
  }
}

}  // namespace
}  // namespace timbrel
