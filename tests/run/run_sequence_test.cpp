// The main sequence in-process: banner, version gate, usage text, the screen phase, and the
// end of a complete run with and without a log.
#include "run/run_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture/fixture.h"
#include "frame/screen_layout.h"
#include "support/test_bed.h"

namespace timbrel {
namespace {

using testing::TestBed;

// The usage text as single unwrapped lines. The line with the example call is 82 characters long,
// so on an 80-column console its last two, "?]", land on a row of their own.
const std::vector<std::string> kUsage = {
    "Command Line Parameters",
    "",
    "eg. TIMBREL <KEM.CFG-Path> [-A{-}] [-C] [-R] [-P<file>] [-L<file>] [-N<Task>] [-?]",
    "",
    "-N<task>    or %TASK% will used",
    "-C          Compile indices",
    "-A          Compile alias index (includet in -C)",
    "-A-         Compile no alias index (to exclude from -C)",
    "-R          Compile index for CD-ROM drives (Switch in EzyCom)",
    "-P<file>    Create RequestPassword List for KEM.CFG",
    "  -F          Only work with -P<file>, add FreePath to List",
    "-L<file>    Create Request PathList for Timbrel",
    "",
};

// An installation on C:\EZY with one hard-disk path, and a KEM.CFG in C:\KEM.
struct Installation {
  // The bed is built before the body runs, so its root directory exists when the fixtures are
  // written into it. An empty kemLines writes no KEM.CFG at all, which is how a test gets a run
  // without a configuration.
  explicit Installation(std::vector<std::string> args, std::string version = "1.10",
                        std::vector<std::string> kemLines = {})
      : bed(std::move(args)) {
    bed.system.env["EZY"] = "C:\\EZY";
    // DOS paths on C: in the fixtures resolve to the bed's own directory, the same one the bed
    // gives the program as drive C:.
    const fixture::DriveMap drives{{{'C', bed.root}}};
    fixture::Bbs bbs;
    bbs.versionText = std::move(version);
    bbs.systemFlags = 0x0200;
    bbs.fileBasePath = "C:\\EZY\\FILEBASE\\";
    fixture::Path path;
    path.path = "C:\\FILES\\A\\";
    path.password = "SECRET";
    bbs.paths.push_back(path);
    fixture::WriteBbs(bbs, "C:\\EZY", drives);
    if (!kemLines.empty()) {
      fixture::KemConfig kem;
      kem.lines = std::move(kemLines);
      fixture::WriteKemConfig(kem, "C:\\KEM", drives);
    }
  }

  // Console rows from row 1 on, trailing blanks removed.
  std::vector<std::string> Rows(int first, int last) const {
    std::vector<std::string> rows;
    for (int y = first; y <= last; ++y) {
      // Rows count from 1, as on the screen, and both ends of the range are included.
      std::string row = bed.screen.RowText(y);
      while (!row.empty() && row.back() == ' ') row.pop_back();
      rows.push_back(row);
    }
    return rows;
  }

  // Public so that tests can inspect the screen, files and context after the run has ended.
  TestBed bed;
};

// Expected texts are written as CP437 bytes, while RowText gives UTF-8; both sides must be in one
// encoding before they are compared.
std::vector<std::string> Utf8(const std::vector<std::string>& cp437) {
  std::vector<std::string> out;
  for (const auto& line : cp437) out.push_back(platform::Cp437ToUtf8(line));
  return out;
}

TEST(RunSequenceTest, NoArgumentsGiveBannerAndUsage) {
  Installation inst({});
  // Level 1 means that a Stop ended the run; a plain return would give -1.
  EXPECT_EQ(inst.bed.StopLevel([&] { RunTimbrel(*inst.bed.ctx); }), 1);

  // The literal is split after \xE1 because a hex escape takes in every hex digit that follows,
  // here 0906. The 585K comes from the fake machine's 600000 free bytes: 600000 / 1024 is 585.9,
  // cut to a whole number.
  std::vector<std::string> expected = Utf8({
      "",
      "\xFE Index Generator 0.91\xE1" "0906 for EzyCom 1.10 and kEM \xF2 1.10",
      "\xFE (c) The TIMBREL developers 1994-2026",
      "\xFE Running under Linux 6.1.0-test",
      "\xFE 585K Memory Available",
      "",
  });
  // The console wraps the one usage line longer than 80 columns.
  for (const std::string& line : kUsage) {
    expected.push_back(line.substr(0, 80));
    if (line.size() > 80) expected.push_back(line.substr(80));
  }
  expected.push_back("");
  // Six banner rows, 13 usage lines, one wrapped remainder and one closing blank row make the 21
  // rows.
  EXPECT_EQ(inst.Rows(1, 21), expected);
  // Positions are column, then row: row 2 is the first banner line and row 7 the first usage line.
  EXPECT_EQ(inst.bed.screen.At(1, 2).attribute, colour::kBanner);
  EXPECT_EQ(inst.bed.screen.At(1, 7).attribute, colour::kNormal);
  EXPECT_EQ(inst.bed.ctx->StartMemory, 600000);
}

// Rows 7 and 8 tell the outcomes apart, since the level is 1 for all cases. Accepted versions get
// the usage text at once, whether the options ask for no work or for help. Refused ones get the
// refusal and a blank row; with -NOVERCHECK the refusal is still printed, but the run goes on to
// the usage text.
TEST(RunSequenceTest, VersionGateAndNothingToDo) {
  const auto refused = [](const std::string& version) {
    return "! This version does not work with EzyCom v" + version + " ONLY for up to EzyCom v1.50b0";
  };
  const struct {
    std::string version;
    std::vector<std::string> args;
    std::vector<std::string> rows;  // the rows below the banner
  } cases[] = {
      {"1.48b", {"-A-"}, {kUsage[0], ""}},
      {"1.10/beta", {"-F"}, {kUsage[0], ""}},
      {"1.20", {"C:\\KEM", "-C", "/?"}, {kUsage[0], ""}},
      {"1.50b0", {"C:\\KEM", "-Px", "-Ly"}, {kUsage[0], ""}},
      {"1.02", {"C:\\KEM", "-C"}, {refused("1.02"), ""}},
      {"1.5", {"-C"}, {refused("1.5"), ""}},
      {"1.02", {"-NOVERCHECK"}, {refused("1.02"), kUsage[0]}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version + " " + c.args.back());
    // A new installation for each case, so no rows or files carry over from the one before.
    Installation inst(c.args, c.version);
    EXPECT_EQ(inst.bed.StopLevel([&] { RunTimbrel(*inst.bed.ctx); }), 1);
    EXPECT_EQ(inst.Rows(7, 8), c.rows);
    EXPECT_EQ(inst.bed.screen.CursorStart() & 0x20, 0) << "the console phase keeps the cursor";
  }
}

// No KEM.CFG is written, so the run stops with level 2. The message already stands in the frame's
// status row, which shows that the frame was drawn before the configuration was looked for.
TEST(RunSequenceTest, ScreenPhaseStartsBeforeTheConfiguration) {
  Installation inst({"C:\\KEM", "-c", "-DEBUG"});
  EXPECT_EQ(inst.bed.StopLevel([&] { RunTimbrel(*inst.bed.ctx); }), 2);
  const RunContext& ctx = *inst.bed.ctx;
  EXPECT_EQ(inst.bed.StatusRow(), "Could not find KEM.CFG !");
  EXPECT_EQ(inst.bed.screen.At(1, 1).character, 0xC9);
  // The frame's lower right corner is on row 24, which leaves row 25 free below it.
  EXPECT_EQ(inst.bed.screen.At(80, 24).character, 0xBC);
  // Only -c was given, in lower case, yet the alias index is switched on as well.
  EXPECT_TRUE(ctx.options.CompileIndices && ctx.options.CompileAliasIndex && ctx.options.DebugMode);
  EXPECT_TRUE(ctx.ColourCodeFlag);
  EXPECT_EQ(ctx.MessageLine, 1);
}

TEST(RunSequenceTest, CompleteRunEndsBelowTheFrame) {
  const struct {
    bool withLog;
  } cases[] = {{true}, {false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.withLog);
    std::vector<std::string> kem = {"DATABASE C:\\KEM\\FILES.IDX"};
    if (c.withLog) kem.push_back("LOGFILE C:\\KEM\\KEM.LOG");
    Installation inst({"C:\\KEM", "-PC:\\KEM\\PW.INC"}, "1.10", kem);
    // A complete run returns without a Stop, which StopLevel reports as -1.
    EXPECT_EQ(inst.bed.StopLevel([&] { RunTimbrel(*inst.bed.ctx); }), -1);

    EXPECT_TRUE(inst.bed.Exists("KEM/PW.INC"));
    EXPECT_EQ(inst.bed.Exists("KEM/KEM.LOG"), c.withLog);
    if (c.withLog) {
      const std::vector<std::string> log = inst.bed.LogLines("KEM/KEM.LOG");
      ASSERT_GE(log.size(), 2u);
      EXPECT_TRUE(log[log.size() - 2].starts_with("~ ")) << log[log.size() - 2];
      EXPECT_TRUE(log[log.size() - 2].ends_with("End of process")) << log[log.size() - 2];
      // LogLines yields a last empty line only when the file ends in two CR LF pairs; a single one
      // after "End of process" would leave that as the last line.
      EXPECT_EQ(log.back(), "");
      EXPECT_FALSE(inst.bed.ctx->log.open);
    }
    // The whole screen is the window again and the cursor waits on row 25.
    EXPECT_EQ(inst.bed.screen.WhereX(), 1);
    EXPECT_EQ(inst.bed.screen.WhereY(), 25);
    EXPECT_EQ(inst.bed.screen.CursorStart(), 6);
    EXPECT_EQ(inst.bed.screen.CursorEnd(), 7);
    EXPECT_EQ(inst.bed.screen.At(1, 1).character, 0xC9);
  }
}

}  // namespace
}  // namespace timbrel
