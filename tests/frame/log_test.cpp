// The log: the two record layouts, opening a new or an existing log, and lines that reach
// the file as they are written.
#include "frame/log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "frame/run_context.h"
#include "support/test_bed.h"

namespace timbrel {
namespace {

using platform::DateTime;
using testing::TestBed;

// The literal is split after \xE1 because a hex escape takes in all hex digits that follow it;
// joined, "0906" would become part of the escape.
const std::string kVersionTail = "/0.91\xE1" "0906";

// An event record is the kind's character, a blank, the time in two-digit fields, two blanks and
// the message, so the message starts after 12 characters. The version passed in does not show up
// here.
TEST(LogRecord, EventLayout) {
  const DateTime morning{2001, 5, 6, 0, 9, 5, 3};
  EXPECT_EQ(LogRecord(morning, LogKind::kProgress, "Logfile opened", "1.10"), ". 09:05:03  Logfile opened");
  const DateTime late{1999, 12, 31, 5, 23, 59, 59};
  EXPECT_EQ(LogRecord(late, LogKind::kEnd, "End of process", "1.10"), "~ 23:59:59  End of process");
}

// An empty message turns even a kProgress record into a header, as the first case shows.
TEST(LogRecord, HeaderLayout) {
  // 6 May 2001 was a Sunday.
  EXPECT_EQ(LogRecord({2001, 5, 6, 0, 9, 5, 3}, LogKind::kProgress, "", "1.10"),
            "----------  Son 06 Mai 01, kEM EzyCom-Filebase -> kEM Index creator v1.10" + kVersionTail);
  // The day name comes from the weekday field, not from the date: the same 31 December 1999
  // carries 5 in EventLayout and 6 here, and 6 gives "Sat".
  EXPECT_EQ(LogRecord({1999, 12, 31, 6, 0, 0, 0}, LogKind::kHeader, "", "1.50b"),
            "----------  Sat 31 Dec 99, kEM EzyCom-Filebase -> kEM Index creator v1.50b" + kVersionTail);
  // With an empty version the fixed tail follows the "v" directly.
  EXPECT_EQ(LogRecord({2026, 1, 19, 1, 0, 0, 0}, LogKind::kHeader, "", ""),
            "----------  Mon 19 Jan 26, kEM EzyCom-Filebase -> kEM Index creator v" + kVersionTail);
}

// The limit covers the whole line, prefix included: 12 characters of prefix leave 243 for the
// message, so 57 of the 300 are dropped.
TEST(LogRecord, CutAt255) {
  const DateTime now{2001, 5, 6, 0, 9, 5, 3};
  const std::string message(300, 'm');
  const std::string line = LogRecord(now, LogKind::kResult, message, "1.10");
  EXPECT_EQ(line, "* 09:05:03  " + std::string(255 - 12, 'm'));
  // A message of exactly 243 characters fills the line without losing any.
  EXPECT_EQ(LogRecord(now, LogKind::kResult, std::string(243, 'm'), "1.10").size(), 255u);
  EXPECT_EQ(LogRecord(now, LogKind::kHeader, "", std::string(250, 'v')).size(), 255u);
}

// A control byte becomes a caret and the byte with bit 0x40 flipped: 0x1B gives "^[" (0x5B) and
// 0x7F gives "^?" (0x3F). With CR and LF shown this way, a value cannot end its line and begin a
// second record.
TEST(LogRecord, ControlBytesOfValuesAreShownNotWritten) {
  const DateTime now{2001, 5, 6, 0, 9, 5, 3};
  struct Case {
    std::string value, shown;
  } cases[] = {
      {"C:\\FILES\\ALL\\", "C:\\FILES\\ALL\\"},         // nothing to show: unchanged
      {"^ and ~ \x7E \x80\xDA\xFF", "^ and ~ \x7E \x80\xDA\xFF"},  // printable and high bytes stay
      {"\x1B]0;pwned\x07", "^[]0;pwned^G"},  // window title
      {"\x1B[2J\x1B[H", "^[[2J^[[H"},                     // clear screen
      {"\x1B]52;c;cm0gLXJm\x07", "^[]52;c;cm0gLXJm^G"},   // clipboard
      {"A\r\n! 00:00:00  forged", "A^M^J! 00:00:00  forged"},
      {std::string("\x00\x01\x1A\x1F\x7F", 5), "^@^A^Z^_^?"},
  };
  // Each value goes through both ways into a record, as part of a message and as part of the
  // header's version.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(LogRecord(now, LogKind::kDebug, "Indexing " + c.value, "1.10"), "D 09:05:03  Indexing " + c.shown);
    EXPECT_EQ(LogRecord(now, LogKind::kHeader, "", "1.10" + c.value),
              "----------  Son 06 Mai 01, kEM EzyCom-Filebase -> kEM Index creator v1.10" + c.shown +
                  kVersionTail);
  }
  // The caret forms count toward the 255 characters of the line.
  std::string carets;
  while (carets.size() < 243) carets += "^[";
  // 243 is odd, so the line ends in a lone caret: 121 whole pairs and the first half of the next.
  // The cut is made after the conversion and may split a pair.
  carets.resize(243);
  EXPECT_EQ(LogRecord(now, LogKind::kDebug, std::string(200, '\x1B'), "1.10"), "D 09:05:03  " + carets);
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bed.system.now = {2001, 5, 6, 0, 9, 5, 3};
    // Writing this file creates the LOGS directory; OpenLog does not make a missing one, but fails
    // with 3, as the last test shows.
    bed.WriteFile("LOGS/.keep", "");
  }

  bool Open(const char* name = "C:\\LOGS\\KEM.LOG") { return OpenLog(*bed.ctx, name, "1.10", 3); }

  // The three lines of OpenLog, each with CR LF.
  static std::string Opening() {
    // The clock is fixed in SetUp, so these lines can be compared byte for byte. A test that moves
    // the clock must do so after Open().
    return "----------  Son 06 Mai 01, kEM EzyCom-Filebase -> kEM Index creator v1.10" + kVersionTail +
           "\r\n. 09:05:03  Logfile opened\r\n- 09:05:03  Running on task 3\r\n";
  }

  TestBed bed;
};

TEST_F(LogTest, NewLogStartsWithTheHeader) {
  EXPECT_TRUE(Open());
  EXPECT_TRUE(bed.ctx->log.open);
  // Already on the disk before any close.
  EXPECT_EQ(bed.ReadFile("LOGS/KEM.LOG"), Opening());
}

TEST_F(LogTest, ExistingLogIsContinued) {
  struct Case {
    std::string before, kept;
  } cases[] = {
      {"old run\r\n", "old run\r\n"},
      {"old run\r\n\x1A", "old run\r\n"},                // the end mark is overwritten
      {"old\r\n\x1A\x1Ajunk\x1A", "old\r\n"},            // from the first mark on
      {"", ""},
      {"A" + std::string(1, '\x1A') + std::string(127, 'b'), "A"},  // first of the last 128
      {std::string(1, '\x1A') + std::string(128, 'b'),              // just before them
       std::string(1, '\x1A') + std::string(128, 'b')},
  };
  // The end mark is looked for in the last 128 bytes only. Both long cases are 129 bytes: with "A"
  // in front the mark is the first byte searched and the file is cut there; with the mark at
  // offset 0 it lies one byte too early and stays as data.
  for (const Case& c : cases) {
    bed.WriteFile("LOGS/KEM.LOG", c.before);
    ASSERT_TRUE(Open());
    CloseLog(*bed.ctx);
    EXPECT_EQ(bed.ReadFile("LOGS/KEM.LOG"), c.kept + Opening()) << c.before.size() << " bytes before";
  }
}

TEST_F(LogTest, EveryLineReadsTheClockAndReachesTheFile) {
  RunContext& ctx = *bed.ctx;
  ASSERT_TRUE(Open());
  // The clock moves between the writes, so a time kept from the opening would show up in the
  // records.
  bed.system.now.second = 4;
  WriteLog(ctx, LogKind::kResult, "first");
  bed.system.now = {2001, 5, 6, 0, 10, 0, 0};
  WriteLog(ctx, LogKind::kEnd, "End of process");
  WriteLogEmptyLine(ctx);
  // Read before CloseLog, so a line held back in a buffer would be missing. The empty line is a
  // bare CR LF without kind or time.
  EXPECT_EQ(bed.ReadFile("LOGS/KEM.LOG"),
            Opening() + "* 09:05:04  first\r\n~ 10:00:00  End of process\r\n\r\n");
  CloseLog(ctx);
  EXPECT_FALSE(ctx.log.open);
  // After the close, both writers and a second CloseLog do nothing. The six lines counted below
  // are three from the opening, two records and the empty one.
  WriteLog(ctx, LogKind::kProblem, "after the close");
  WriteLogEmptyLine(ctx);
  CloseLog(ctx);
  EXPECT_EQ(bed.LogLines("LOGS/KEM.LOG").size(), 6u);
}

TEST_F(LogTest, LinesOtherProgramsAppendMeanwhileStay) {
  RunContext& ctx = *bed.ctx;
  bed.WriteFile("LOGS/KEM.LOG", "old run\r\n\x1A");
  ASSERT_TRUE(Open());
  std::string other = "server: request for FILE.ZIP\r\n";
  {
    // The inner block closes this stream, and so flushes it, before the log writes again. WriteLog
    // must then add at the file's present end; writing at a position remembered from its own last
    // line would overwrite the other program's text.
    std::ofstream out(bed.Host("LOGS/KEM.LOG"), std::ios::binary | std::ios::app);
    out << other;
  }
  WriteLog(ctx, LogKind::kResult, "after");
  CloseLog(ctx);
  EXPECT_EQ(bed.ReadFile("LOGS/KEM.LOG"), "old run\r\n" + Opening() + other + "* 09:05:03  after\r\n");
}

TEST_F(LogTest, NothingIsWrittenWhileClosed) {
  WriteLog(*bed.ctx, LogKind::kProgress, "too early");
  WriteLogEmptyLine(*bed.ctx);
  CloseLog(*bed.ctx);
  EXPECT_FALSE(bed.Exists("LOGS/KEM.LOG"));
}

TEST_F(LogTest, FailingWriteIsRuntimeError101) {
  RunContext& ctx = *bed.ctx;
  ASSERT_TRUE(Open());
  // Only the file is closed here, not the log, so WriteLog still takes the log as open and meets
  // the failure instead of returning quietly.
  ctx.log.file.Close();  // the file gone from under the open log
  EXPECT_EQ(bed.StopLevel([&] { WriteLog(ctx, LogKind::kProgress, "lost"); }), 101);
  // Only the first 21 characters are compared, since a source position follows them.
  EXPECT_EQ(bed.screen.RowText(1).substr(0, 21), "Runtime error 101 at ");
}

TEST_F(LogTest, LogThatCannotBeOpenedIsARuntimeFailure) {
  struct Case {
    const char* name;
    int level;  // 0: any DOS code
  } cases[] = {
      {"C:\\LOGS", 0},                 // a directory exists, but is no file to append to
      {"C:\\NODIR\\KEM.LOG", 3},
  };
  for (const Case& c : cases) {
    // A new bed for each case keeps the first failure's report off the screen row checked for the
    // second.
    TestBed fresh;
    fresh.WriteFile("LOGS/.keep", "");
    const int level = fresh.StopLevel([&] { (void)OpenLog(*fresh.ctx, c.name, "1.10", 3); });
    if (c.level != 0) {
      EXPECT_EQ(level, c.level) << c.name;
    }
    // This also holds for the case without a fixed code: StopLevel gives -1 when nothing stops the
    // run, so a quiet return of OpenLog fails here.
    EXPECT_GT(level, 0) << c.name;
    EXPECT_FALSE(fresh.ctx->log.open) << c.name;
    EXPECT_EQ(fresh.screen.RowText(1).substr(0, 14), "Runtime error ") << c.name;
  }
}

}  // namespace
}  // namespace timbrel
