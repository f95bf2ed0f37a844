// KEM.CFG: where it is looked for, how its lines become settings, which lines the switches
// let through, the log opened at LOGFILE, and the completeness test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbs/bbs_system.h"
#include "config/server_config.h"
#include "frame/log.h"
#include "index/catalogue.h"
#include "platform/screen.h"
#include "support/test_bed.h"

namespace timbrel {
namespace {

using testing::TestBed;
using S = ServerSettings;

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

// Every setting that -R (the largest group) requires, long enough to pass.
const std::vector<std::string> kAllPaths = {
    "DATABASE C:\\KEM\\FILES.DB",  "DESCBASE C:\\KEM\\FILES.DSC",  "CDDESCBASE C:\\KEM\\CD.DSC",
    "PATHBASE C:\\KEM\\PATHS.DB",  "CDINDEX C:\\KEM\\CD.IDX",      "CDPATHINDEX C:\\KEM\\CDP.DB",
    "ALIASFILE C:\\KEM\\ALIAS.DB", "ALIASDESCBASE C:\\KEM\\AL.DSC", "HOMEPATH C:\\KEM\\",
    "LOGFILE C:\\KEM\\KEM.LOG"};

// Takes the lines by value, so kAllPaths stays as it is, and puts the additions last, where a
// repeated key overrides the earlier setting.
std::vector<std::string> With(std::vector<std::string> lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// Keeps the mark at the front of a log line and drops the 11 characters after it, giving for
// example ".Logfile opened". Lines starting with '-' and lines of 12 characters or fewer are left
// out.
std::vector<std::string> LogMessages(const TestBed& bed, std::string_view log) {
  std::vector<std::string> messages;
  for (const auto& line : bed.LogLines(log))
    if (line.size() > 12 && line[0] != '-') messages.push_back(line.substr(0, 1) + line.substr(12));
  return messages;
}

TEST(FindConfigFile, TaskNumberedCandidateFirstThenPlainThenNone) {
  struct Case {
    std::vector<std::string> present;
    int task;
    std::string expected;
  } cases[] = {
      {{"KEM/KEM1.CFG", "KEM/KEM.CFG"}, 1, "C:\\KEM\\KEM1.CFG"},
      {{"KEM/KEM.CFG"}, 1, "C:\\KEM\\KEM.CFG"},
      {{"KEM/KEM3.CFG", "KEM/KEM1.CFG"}, 3, "C:\\KEM\\KEM3.CFG"},
      {{"KEM/KEM1.CFG"}, 3, ""},
      {{}, 1, ""},
  };
  for (const Case& c : cases) {
    TestBed bed;
    // Creates the KEM directory even for the case without a candidate, so that the empty result
    // comes from a missing file and not from a missing directory.
    bed.WriteFile("KEM/OTHER", "");
    for (const auto& f : c.present) bed.WriteFile(f, "");
    // The candidate carrying the task number goes before the plain one: task 3 takes KEM3.CFG
    // though KEM1.CFG is there too, and with KEM1.CFG alone it finds nothing, as another task's
    // file is no substitute.
    EXPECT_EQ(FindConfigFile(*bed.ctx, static_cast<std::uint8_t>(c.task), "C:\\KEM\\KEM", "CFG"), c.expected)
        << c.expected;
  }
}

TEST(FindConfigFile, ExtensionIsCutToFourCharacters) {
  TestBed bed;
  bed.WriteFile("KEM.ABCD", "");
  EXPECT_EQ(FindConfigFile(*bed.ctx, 1, "C:\\KEM", "ABCDEF"), "C:\\KEM.ABCD");
}

TEST(ProgramDirectory, DirectoryOfTheProgramWithoutItsBackslash) {
  TestBed bed;
  struct Case {
    std::string hostProgram;
    std::string expected;
  } cases[] = {
      {(bed.root / "PROG" / "timbrel").string(), "C:\\PROG"},
      {(bed.root / "timbrel").string(), "C:"},
      {"/outside/every/drive/timbrel", ""},  // empty: the current directory
  };
  for (const Case& c : cases) {
    // Drive C is the test root, so a program directly in it gives "C:" once the backslash is taken
    // off, and a host path outside the root has no DOS directory to give.
    bed.system.programPath = c.hostProgram;
    EXPECT_EQ(ProgramDirectory(*bed.ctx), c.expected) << c.hostProgram;
  }
}

TEST(ReadServerConfig, TheFirstParameterOrTheProgramDirectoryNamesTheDirectory) {
  struct Case {
    std::vector<std::string> args;
    std::string program;  // below the test root; empty: outside every drive
    std::string file;     // KEM.CFG written here
    std::string expected;
  } cases[] = {
      {{}, "PROG/timbrel", "PROG/KEM.CFG", "C:\\PROG\\KEM.CFG"},
      {{"-F"}, "PROG/timbrel", "PROG/KEM.CFG", "C:\\PROG\\KEM.CFG"},
      {{"/?"}, "PROG/timbrel", "PROG/KEM.CFG", "C:\\PROG\\KEM.CFG"},
      {{}, "timbrel", "KEM.CFG", "C:\\KEM.CFG"},
      {{}, "", "WORK/KEM.CFG", "KEM.CFG"},
      {{"c:\\kem", "-F"}, "PROG/timbrel", "KEM/KEM1.CFG", "C:\\KEM\\KEM1.CFG"},
      {{"C:\\KEM\\"}, "PROG/timbrel", "KEM/KEM1.CFG", "C:\\KEM\\KEM1.CFG"},
  };
  for (const Case& c : cases) {
    // WORK is the current directory; the fifth case, with no parameter and a program outside the
    // drives, must find KEM.CFG there and name it without a directory. The parameters "-F" and
    // "/?" are not taken for a directory and leave the program directory in charge.
    TestBed bed(c.args, "WORK");
    bed.system.programPath =
        c.program.empty() ? "/outside/every/drive/timbrel" : (bed.root / c.program).string();
    bed.WriteFile(c.file, "");
    ReadServerConfig(*bed.ctx, BbsSystem{});
    EXPECT_EQ(bed.MessageRows()[0], "Reading KEM Config (" + c.expected + ")") << c.expected;
    EXPECT_EQ(bed.StatusRow(), "Reading KEM Config...");
  }
}

TEST(ReadServerConfig, MissingFileStopsWithLevelTwoOnTheStatusLine) {
  TestBed bed({"C:\\KEM"});
  // A name one letter short of KEM.CFG: it makes the directory exist and must not be taken for the
  // file.
  bed.WriteFile("KEM/KEM.CF", "");
  EXPECT_EQ(bed.StopLevel([&] { ReadServerConfig(*bed.ctx, BbsSystem{}); }), 2);
  EXPECT_EQ(bed.StatusRow(), "Could not find KEM.CFG !");
  // The low four bits of a text attribute are the foreground colour; 12 is light red.
  EXPECT_EQ(bed.screen.At(3, 5).attribute & 0x0F, 12);
  EXPECT_EQ(bed.MessageRows()[0], "");
}

TEST(ReadServerConfig, LinesBecomeUpperCaseSettings) {
  const std::string seventy(70, 'P');
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    PString<67> S::*setting;
    std::string expected;
  } cases[] = {
      {"blanks and later words", {"  database   c:\\kem\\files.db   old"}, &S::DATABASE,
       "C:\\KEM\\FILES.DB"},
      {"key alone", {"DATABASE"}, &S::DATABASE, ""},
      {"tab separates nothing", {"DATABASE\tC:\\DB"}, &S::DATABASE, ""},
      {"last line wins", {"DATABASE C:\\A", "DataBase C:\\B"}, &S::DATABASE, "C:\\B"},
      {"cut to 67", {"PATHBASE " + seventy}, &S::PATHBASE, seventy.substr(0, 67)},
      {"not a key", {"; DATABASE C:\\X", "DATABASEX C:\\Y", "DATA C:\\Z"}, &S::DATABASE, ""},
      {"ALIAS is not ALIASFILE", {"ALIAS C:\\X"}, &S::ALIASFILE, ""},
      {"other values literal", {"HOMEPATH $%X%$"}, &S::HOMEPATH, "$%X%$"},
  };
  // The setting is reached through a pointer to member, so one loop serves different fields. X is
  // set in the environment to show that HOMEPATH keeps its marker: were it replaced, the value
  // would be "Y". A tab is part of a word, so "DATABASE\tC:\DB" is one unknown key.
  for (const Case& c : cases) {
    TestBed bed({"C:\\KEM"});
    bed.system.env["X"] = "Y";
    bed.WriteFile("KEM/KEM.CFG", Lines(c.lines));
    const ServerConfig config = ReadServerConfig(*bed.ctx, BbsSystem{});
    EXPECT_EQ((config.settings.*c.setting).Str(), c.expected) << c.what;
  }
}

TEST(ReadServerConfig, EveryTextKeyFillsItsOwnSetting) {
  TestBed bed({"C:\\KEM"});
  bed.WriteFile("KEM/KEM.CFG", Lines({"database a1", "descbase a2", "cddescbase a3", "pathbase a4",
                                      "cdindex a5", "cdpathindex a6", "aliasfile a7",
                                      "aliasdescbase a8", "homepath a9"}));
  const ServerConfig config = ReadServerConfig(*bed.ctx, BbsSystem{});
  const S& s = config.settings;
  // Same order as the lines of the file, with a value of its own for each key: the setting at
  // index i must hold "A" and i + 1, so two keys swapped in the reader would show.
  const PString<67> S::*settings[] = {&S::DATABASE, &S::DESCBASE,  &S::CDDESCBASE,
                                      &S::PATHBASE, &S::CDINDEX,   &S::CDPATHINDEX,
                                      &S::ALIASFILE, &S::ALIASDESCBASE, &S::HOMEPATH};
  for (int i = 0; i < 9; ++i) EXPECT_EQ((s.*settings[i]).Str(), "A" + std::to_string(i + 1));
  EXPECT_FALSE(s.EzyDlSecGiven);
  EXPECT_TRUE(s.EZYALLOWOFFLINE);
}

TEST(ReadServerConfig, EzyDlSecIsStoredWholeAndMarkedGiven) {
  std::string levels;
  while (levels.size() < 200) levels += "10;20-30;";
  // The nine-character pattern passes 200 at its 23rd copy, with 207 characters, and is cut to
  // 200. That is well beyond the 67 a path setting holds, and without blanks it stays one word.
  levels.resize(200);
  TestBed bed({"C:\\KEM"});
  bed.WriteFile("KEM/KEM.CFG", Lines({"EZYDLSEC " + levels}));
  const ServerConfig config = ReadServerConfig(*bed.ctx, BbsSystem{});
  EXPECT_EQ(config.settings.EZYDLSEC.Str(), levels);
  EXPECT_TRUE(config.settings.EzyDlSecGiven);
}

TEST(ReadServerConfig, AllowOfflineLooksAtTheFirstThreeCharacters) {
  struct Case {
    std::vector<std::string> lines;
    bool expected;
  } cases[] = {
      {{"EZYALLOWOFFLINE OFF"}, false},
      {{"EZYALLOWOFFLINE OFFLINE"}, false},
      {{"EZYALLOWOFFLINE YES"}, true},
      {{"EZYALLOWOFFLINE OFF", "EZYALLOWOFFLINE YES"}, false},
      {{"EZYALLOWOFFLINE OFF", "EZYALLOWOFFLINE on"}, true},
      {{"EZYALLOWOFFLINE OFF", "EZYALLOWOFFLINE ONE"}, false},
  };
  // In these cases OFF and ON are what changes the setting: YES leaves it as it was, true by
  // default and false after an OFF line. Three characters are compared, so OFFLINE counts as OFF,
  // while "ONE" is not "ON".
  for (const Case& c : cases) {
    TestBed bed({"C:\\KEM"});
    bed.WriteFile("KEM/KEM.CFG", Lines(c.lines));
    const ServerConfig config = ReadServerConfig(*bed.ctx, BbsSystem{});
    EXPECT_EQ(config.settings.EZYALLOWOFFLINE, c.expected) << c.lines.back();
  }
}

TEST(ReadServerConfig, ListLinesAreTakenOnlyWithTheirSwitches) {
  struct Case {
    bool c, a;
    bool aliasListExists;
    bool pathListLoaded;
    std::vector<std::string> aliases;
    bool aliasListLoaded;
  } cases[] = {
      {false, false, true, false, {}, false},
      {false, true, true, false, {"FIRST", "SECOND", "THIRD"}, true},
      {true, true, true, true, {"FIRST", "SECOND", "THIRD"}, true},
      {true, false, true, true, {}, false},
      {false, true, false, false, {"FIRST", "THIRD"}, false},
  };
  for (const Case& c : cases) {
    TestBed bed({"C:\\KEM"});
    // The switches must be set before the file is read, since they decide during the reading which
    // list lines are taken: CompileIndices lets EZYLIST through, CompileAliasIndex lets ALIAS and
    // ALIASLIST through.
    bed.ctx->options.CompileIndices = c.c;
    bed.ctx->options.CompileAliasIndex = c.a;
    bed.WriteFile("KEM/KEM.CFG",
                  Lines(With(kAllPaths, {"EZYLIST C:\\KEM\\PATHS.LST", "ALIAS 1 first C:\\A.ZIP",
                                         "ALIASLIST C:\\KEM\\ALIAS.LST", "ALIAS 2 third C:\\C.ZIP"})));
    bed.WriteFile("KEM/PATHS.LST", "C:\\FILES\\\r\n");
    // Without ALIAS.LST the run goes on: the two ALIAS lines still give FIRST and THIRD, and
    // AliasListLoaded stays false. With it, SECOND falls between them, as the list is read at the
    // place of its line.
    if (c.aliasListExists) bed.WriteFile("KEM/ALIAS.LST", "second C:\\B.ZIP\r\n");
    const ServerConfig config = ReadServerConfig(*bed.ctx, BbsSystem{});
    EXPECT_EQ(config.PathListLoaded, c.pathListLoaded);
    EXPECT_EQ(config.pathList.size(), c.pathListLoaded ? 1u : 0u);
    std::vector<std::string> names;
    for (const auto& e : config.aliasList) names.push_back(e.AliasName.Str());
    EXPECT_EQ(names, c.aliases);
    EXPECT_EQ(config.AliasListLoaded, c.aliasListLoaded);
  }
}

TEST(ReadServerConfig, TwoPathListsFillOneListInOrder) {
  TestBed bed({"C:\\KEM"});
  bed.ctx->options.CompileIndices = true;
  bed.WriteFile("KEM/KEM.CFG", Lines(With(kAllPaths, {"EZYLIST C:\\KEM\\A.LST", "EZYLIST C:\\KEM\\B.LST"})));
  bed.WriteFile("KEM/A.LST", "C:\\ONE\\\r\nC:\\TWO\\\r\n");
  bed.WriteFile("KEM/B.LST", "C:\\ONE\\\r\n");
  const ServerConfig config = ReadServerConfig(*bed.ctx, BbsSystem{});
  std::vector<std::string> dirs;
  for (const auto& e : config.pathList) dirs.emplace_back(e.directory);
  EXPECT_EQ(dirs, (std::vector<std::string>{"C:\\ONE\\", "C:\\TWO\\", "C:\\ONE\\"}));
}

// A missing path list stops the run only when no list was read, as only then would the areas
// be judged by a wider method; the stop comes once KEM.CFG has been read to its end.
TEST(ReadServerConfig, AMissingPathListStopsOnlyWhenNoneWasRead) {
  {
    TestBed bed({"C:\\KEM"});
    bed.ctx->options.CompileIndices = true;
    std::vector<std::string> lines = kAllPaths;
    // Takes off the LOGFILE line, which must therefore stay the last of kAllPaths, and the next
    // line puts it back after EZYLIST: the log can then exist only if reading went on past the
    // missing list.
    lines.pop_back();
    bed.WriteFile("KEM/KEM.CFG", Lines(With(lines, {"EZYLIST C:\\KEM\\NONE.LST", "LOGFILE C:\\KEM\\KEM.LOG"})));
    EXPECT_EQ(bed.StopLevel([&] { (void)ReadServerConfig(*bed.ctx, BbsSystem{}); }), 1);
    std::string screen;
    for (int y = 1; y <= platform::Screen::kRows; ++y) screen += bed.screen.RowText(y) + "\n";
    // FE is a code page 437 character, so the expected text is converted to UTF-8 before it is
    // sought in the text of the rows.
    EXPECT_NE(screen.find(platform::Cp437ToUtf8("\xFE C:\\KEM\\NONE.LST not found")), std::string::npos) << screen;
    EXPECT_TRUE(bed.Exists("KEM/KEM.LOG"));  // the LOGFILE line after it was read
  }
  TestBed bed({"C:\\KEM"});
  bed.ctx->options.CompileIndices = true;
  // Here A.LST is read and B.LST is missing, so the run goes on with one entry, and the missing
  // list is told in the log and in the diagnostics.
  bed.WriteFile("KEM/KEM.CFG", Lines(With(kAllPaths, {"EZYLIST C:\\KEM\\A.LST", "EZYLIST C:\\KEM\\B.LST"})));
  bed.WriteFile("KEM/A.LST", "C:\\ONE\\\r\n");
  const ServerConfig config = ReadServerConfig(*bed.ctx, BbsSystem{});
  EXPECT_TRUE(config.PathListLoaded);
  EXPECT_EQ(config.pathList.size(), 1u);
  const std::vector<std::string> log = LogMessages(bed, "KEM/KEM.LOG");
  EXPECT_EQ(log.back(), "!PathList not found C:\\KEM\\B.LST");
  ASSERT_FALSE(bed.system.diagnostics.empty());
  EXPECT_EQ(bed.system.diagnostics.back(),
            "timbrel: the path list C:\\KEM\\B.LST is not there; the areas are judged by the lists that were read");
}

TEST(ReadServerConfig, FirstLogFileLineOpensTheLogAfterItsMarkersAreReplaced) {
  TestBed bed({"C:\\KEM"});
  bed.ctx->options.CompileIndices = true;
  bed.system.env["LogDir"] = "C:\\LOGS";
  bed.WriteFile("LOGS/OLD", "");
  std::vector<std::string> lines = kAllPaths;
  lines.pop_back();  // its own LOGFILE lines below
  // The place of the log line decides what is logged: BEFORE.LST is read with no log open yet,
  // AFTER.LST once it is. The later LOGFILE line changes the setting but neither moves the log nor
  // creates OTHER.LOG.
  lines = With(lines, {"EZYLIST C:\\KEM\\BEFORE.LST", "LOGFILE $%LOGDIR%$\\KEM.LOG",
                       "EZYLIST C:\\KEM\\AFTER.LST", "LOGFILE C:\\OTHER.LOG"});
  bed.WriteFile("KEM/KEM.CFG", Lines(lines));
  bed.WriteFile("KEM/BEFORE.LST", "");
  bed.WriteFile("KEM/AFTER.LST", "");
  const ServerConfig config = ReadServerConfig(*bed.ctx, BbsSystem{});

  EXPECT_EQ(config.settings.LOGFILE.Str(), "C:\\OTHER.LOG");
  EXPECT_FALSE(bed.Exists("OTHER.LOG"));
  EXPECT_EQ(LogMessages(bed, "LOGS/KEM.LOG"),
            (std::vector<std::string>{".Logfile opened", ".Reading PathList C:\\KEM\\AFTER.LST"}));
}

TEST(RequireSettings, CompletenessIsTestedPerRequestedGroup) {
  const std::vector<std::string> aGroup = {"ALIASFILE C:\\A.DB", "ALIASDESCBASE C:\\A.DSC",
                                           "HOMEPATH C:\\KEM\\"};
  // -C also needs the alias settings, even with -A off, so its group is built on that of -A. The
  // log path is left out of aGroup so that the cases can vary its length.
  const std::vector<std::string> cGroup =
      With(aGroup, {"DATABASE C:\\F.DB", "DESCBASE C:\\F.DSC", "PATHBASE C:\\P.DB",
                    "LOGFILE C:\\KEM.LOG"});
  struct Case {
    const char* what;
    bool a, c, r;
    std::vector<std::string> lines;
    int level;  // -1: passes
  } cases[] = {
      {"only -P asks for nothing", false, false, false, {}, -1},
      {"-A with a three-character log", true, false, false, With(aGroup, {"LOGFILE X.L"}), -1},
      {"-A with a two-character log", true, false, false, With(aGroup, {"LOGFILE XL"}), 1},
      {"-A without HOMEPATH", true, false, false, {"ALIASFILE C:\\A.DB", "ALIASDESCBASE C:\\A.DSC", "LOGFILE X.L"}, 1},
      {"-C with its group", true, true, false, cGroup, -1},
      {"-C lacking DATABASE", true, true, false, With(aGroup, {"LOGFILE C:\\KEM.LOG"}), 1},
      {"-C -A- lacking ALIASFILE", false, true, false,
       {"ALIASDESCBASE C:\\A.DSC", "HOMEPATH C:\\KEM\\", "DATABASE C:\\F.DB", "DESCBASE C:\\F.DSC",
        "PATHBASE C:\\P.DB", "LOGFILE C:\\KEM.LOG"}, 1},
      {"-R lacking the CD settings", false, false, true, cGroup, 1},
      {"-R with everything", false, false, true, kAllPaths, -1},
  };
  for (const Case& c : cases) {
    TestBed bed({"C:\\KEM"});
    bed.ctx->options.CompileAliasIndex = c.a;
    bed.ctx->options.CompileIndices = c.c;
    bed.ctx->options.CompileCdIndex = c.r;
    bed.WriteFile("KEM/KEM.CFG", Lines(c.lines));
    // A setting counts as set from three characters on: the log "X.L" passes, "XL" stops with
    // level 1. StopLevel gives -1 where nothing stopped the run.
    EXPECT_EQ(bed.StopLevel([&] { RequireSettings(*bed.ctx, ReadServerConfig(*bed.ctx, BbsSystem{}).settings); }), c.level)
        << c.what;
  }
}

TEST(RequireSettings, IncompleteSettingsAreReportedOnScreenAndInTheLog) {
  TestBed bed({"C:\\KEM"});
  bed.ctx->options.CompileIndices = true;
  // LOGFILE is given so that the log is open when the other settings are found missing; without it
  // the error could not be looked for in KEM.LOG.
  bed.WriteFile("KEM/KEM.CFG", Lines({"LOGFILE C:\\KEM.LOG", "HOMEPATH C:\\KEM\\"}));
  EXPECT_EQ(bed.StopLevel([&] { RequireSettings(*bed.ctx, ReadServerConfig(*bed.ctx, BbsSystem{}).settings); }), 1);
  const auto rows = bed.MessageRows();
  EXPECT_EQ(rows[1], "Error in KEM.CFG, one or more Paths are not set");
  EXPECT_EQ(bed.screen.At(3, 11).attribute & 0x0F, 12);
  const auto log = LogMessages(bed, "KEM.LOG");
  // size() is unsigned, so with fewer than two messages size() - 2 would wrap round and index far
  // outside the vector.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "!Path Error in KEM.CFG");
  EXPECT_EQ(log.back(), ">Errorlevel #1");
}

TEST(ReadServerConfig, AnUnreadableFileIsNoSilentSuccess) {
  TestBed bed({"C:\\KEM"});
  std::filesystem::create_directories(bed.Host("KEM/KEM.CFG"));  // a directory by that name
  const int level = bed.StopLevel([&] { ReadServerConfig(*bed.ctx, BbsSystem{}); });
  // Level 2 belongs to a missing file and 1 to incomplete settings, and -1 would mean that nothing
  // stopped; the exact level is left open.
  EXPECT_GT(level, 2);
}

TEST(ExpandEnvironment, ReplacesMarkersAndAlwaysStops) {
  const std::string longValue(300, 'V');
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"$%LOGDIR%$\\KEM.LOG", "C:\\LOGS\\KEM.LOG"},
      {"$%logdir%$\\KEM.LOG", "C:\\LOGS\\KEM.LOG"},
      {"$%NOSUCH%$\\KEM.LOG", "\\KEM.LOG"},
      {"$%OUTER%$.LOG", "C:\\LOGS.LOG"},              // a value's marker is replaced in turn
      {"$%ABCDEFGHIJKLMNOPQRSTUVWXYZ%$", "CUT"},     // the name is cut to 20
      {"$%%$X", "X"},
      {"C:\\$%LOGDIR", "C:\\$%LOGDIR"},             // no end marker
      {"%$LOGDIR$%", "%$LOGDIR$%"},                 // end marker first
      {"$%$X", "$%$X"},                              // the markers overlap
      {"$%LOGDIR%$\\$%LOGDIR", "C:\\LOGS\\$%LOGDIR"},  // the rest stays as written
      {"$%SELF%$", "$%SELF%$"},                      // brings itself back
      {"$%LONG%$", longValue.substr(0, 255)},
  };
  for (const Case& c : cases) {
    TestBed bed;
    // The 26-letter name is cut to its first 20, ending in T, which is the name set here. OUTER
    // yields a marker again: "$%OUTER%$.LOG" becomes "$%LOGDIR%$.LOG" and then "C:\LOGS.LOG". SELF
    // gives back its own marker, so replacing it without a stop would go on for ever. LONG has 300
    // characters against a limit of 255.
    bed.system.env = {{"LOGDIR", "C:\\LOGS"}, {"OUTER", "$%LOGDIR%$"}, {"SELF", "$%SELF%$"},
                      {"ABCDEFGHIJKLMNOPQRST", "CUT"}, {"LONG", longValue}};
    EXPECT_EQ(ExpandEnvironment(*bed.ctx, c.text), c.expected) << c.text;
  }
}

TEST(ExpandEnvironment, GrowingValuesStayWithinTheTextLength) {
  TestBed bed;
  // The value is 18 characters and its marker 8, so one replacement adds 10: from 8, the 24th
  // would bring 248 and the 25th 258, past the limit. The bound is what is tested, together with
  // the call returning at all.
  bed.system.env["GROW"] = "AB$%GROW%$$%GROW%$";
  EXPECT_LE(ExpandEnvironment(*bed.ctx, "$%GROW%$").size(), 255u);
}

}  // namespace
}  // namespace timbrel
