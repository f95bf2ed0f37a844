// The error exits and the general run-time failure report: the screen line, the log's last
// record, the tones, the cursor and the error level.
#include "frame/cursor.h"
#include "frame/exits.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/log.h"
#include "frame/run_context.h"
#include "frame/screen_layout.h"
#include "frame/stop.h"
#include "platform/dos_error.h"
#include "support/test_bed.h"

namespace timbrel {
namespace {

using testing::TestBed;

// The clock is fixed so that log times can be compared as text. The cursor shape 6-7 is saved
// before the cursor is hidden, in that order, so a start line of 6 afterwards means the exit
// restored it, and 0x20 means it is still hidden.
class ExitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bed.system.now = {2001, 5, 6, 0, 9, 5, 3};
    bed.screen.SetCursorShape(6, 7);
    SaveCursor(ctx());
    HideCursor(ctx());
  }
  RunContext& ctx() { return *bed.ctx; }
  // The ASSERT leaves only this helper; a calling test would go on after a failed open.
  void OpenTheLog() {
    bed.WriteFile("KEM.LOG", "");
    ASSERT_TRUE(OpenLog(ctx(), "C:\\KEM.LOG", "", 1));
  }
  // Row y of the Messages window.
  std::string MessageRow(int y) const { return bed.MessageRows()[static_cast<std::size_t>(y - 1)]; }
  // Screen coordinates are absolute and y counts from 1, hence the -1. Only the first column of
  // the row is sampled.
  int MessageColour(int y) const { return bed.screen.At(kMessageWindow.left, kMessageWindow.top + y - 1).attribute; }

  TestBed bed;
};

TEST_F(ExitTest, ExitWithErrorAfterFourMessages) {
  OpenTheLog();
  for (int i = 1; i <= 4; ++i) WriteMessage(ctx(), colour::kNormal, "message " + std::to_string(i));
  ASSERT_EQ(ctx().MessageLine, 5);

  // StopLevel runs the call and returns the level it stopped with, or -1 if it came back without
  // stopping.
  EXPECT_EQ(bed.StopLevel([&] { ExitWithError(ctx(), 2); }), 2);
  EXPECT_EQ(MessageRow(4), "message 4");
  EXPECT_EQ(MessageRow(5), "Exiting with Error 2");
  EXPECT_EQ(MessageColour(5), colour::kError);
  EXPECT_EQ(ctx().MessageLine, 5);  // not advanced
  EXPECT_EQ(bed.screen.WhereY(), 6);  // the cursor stands below the line
  EXPECT_EQ(bed.LogLines("KEM.LOG").back(), "> 09:05:03  Errorlevel #2");
  EXPECT_FALSE(ctx().log.open);
  EXPECT_EQ(bed.screen.CursorStart(), 6);
  EXPECT_EQ(bed.screen.CursorEnd(), 7);
}

TEST_F(ExitTest, ExitWithErrorWithoutLog) {
  EXPECT_EQ(bed.StopLevel([&] { ExitWithError(ctx(), 1); }), 1);
  EXPECT_EQ(MessageRow(1), "Exiting with Error 1");
  EXPECT_FALSE(bed.Exists("KEM.LOG"));
  EXPECT_EQ(bed.screen.CursorStart(), 6);
}

// The line number stays at 14 once the window is full. Message 14 is written on row 14 and scrolls
// to 13; the exit line then does the same, which moves message 14 to row 12 and leaves row 14
// empty.
TEST_F(ExitTest, ExitWithErrorOnAFullWindowScrolls) {
  for (int i = 1; i <= 14; ++i) WriteMessage(ctx(), colour::kNormal, "message " + std::to_string(i));
  ASSERT_EQ(ctx().MessageLine, 14);
  EXPECT_EQ(bed.StopLevel([&] { ExitWithError(ctx(), 2); }), 2);
  EXPECT_EQ(MessageRow(12), "message 14");
  EXPECT_EQ(MessageRow(13), "Exiting with Error 2");
  EXPECT_EQ(MessageRow(14), "");
  EXPECT_EQ(ctx().MessageLine, 14);
}

TEST_F(ExitTest, ExitWithRuntimeErrorSoundsAndReports) {
  OpenTheLog();
  ctx().MessageLine = 3;
  int line = 0;
  // __LINE__ and the call must stay on one source line, because the report names the line of the
  // call and is compared with this number.
  const int level = bed.StopLevel([&] { line = __LINE__; ExitWithRuntimeError(ctx(), 5); });
  EXPECT_EQ(level, 5);
  EXPECT_EQ(MessageRow(3), "RuntimeError 5");
  EXPECT_EQ(MessageColour(3), colour::kError);
  // The general report follows one row below the exit's own message, so both are seen, starting
  // from the row 3 set above.
  EXPECT_EQ(MessageRow(4), "Runtime error 5 at exits_test.cpp:" + std::to_string(line) + ".");
  EXPECT_EQ(bed.system.tones, (std::vector<std::pair<int, int>>{{4000, 250}, {8001, 250}}));
  EXPECT_EQ(bed.LogLines("KEM.LOG").back(), "! 09:05:03  RuntimeError #5");
  EXPECT_FALSE(ctx().log.open);
  EXPECT_EQ(bed.screen.CursorStart(), 6);
}

// ESC at a wait: the reason, with the file waited for, comes before the level's own record.
TEST_F(ExitTest, GivingUpAWaitSaysWhatWasWaitedFor) {
  OpenTheLog();
  ctx().announcedWait = "C:\\KEM\\DATA\\FILES.DSC";
  const Stop stop = bed.Stopped([&] { ExitWithError(ctx(), 2); });
  EXPECT_EQ(stop.level, 2);
  const std::vector<std::string> log = bed.LogLines("KEM.LOG");
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "! 09:05:03  Stopped: ESC pressed while waiting for C:\\KEM\\DATA\\FILES.DSC");
  EXPECT_EQ(log.back(), "> 09:05:03  Errorlevel #2");
  EXPECT_EQ(stop.reason, "ESC pressed while waiting for C:\\KEM\\DATA\\FILES.DSC");
  // The reason went with that stop: a later one (the check runs on) starts without it.
  EXPECT_EQ(bed.Stopped([&] { ExitWithError(ctx(), 1); }).reason, "");
}

// The log's last record says why the run stopped; the cursor stays as it was.
TEST_F(ExitTest, RuntimeFailureEndsTheLogWithItsReasonAndLeavesTheCursor) {
  OpenTheLog();
  bed.screen.Window(1, 1, 80, 25);
  bed.screen.GotoXY(1, 2);
  int line = 0;
  const Stop stop = bed.Stopped([&] { line = __LINE__; RuntimeFailure(ctx(), 101); });
  EXPECT_EQ(stop.level, 101);
  std::string row = bed.screen.RowText(2);
  row.erase(row.find_last_not_of(' ') + 1);
  EXPECT_EQ(row, "Runtime error 101 at exits_test.cpp:" + std::to_string(line) + ".");
  EXPECT_EQ(bed.screen.WhereY(), 3);
  EXPECT_FALSE(ctx().log.open);
  EXPECT_EQ(bed.LogLines("KEM.LOG").size(), 4u);
  EXPECT_EQ(bed.LogLines("KEM.LOG").back(), "! 09:05:03  Stopped: run-time error 101");
  EXPECT_EQ(stop.reason, "run-time error 101");
  EXPECT_EQ(bed.screen.CursorStart(), 0x20);  // still hidden
  EXPECT_EQ(bed.StopLevel([&] { Check(ctx(), 0); }), -1);
  EXPECT_EQ(bed.StopLevel([&] { Check(ctx(), 5); }), 5);
}

// A stop names the failure of the status it is given, never one that an earlier call met and
// its caller dealt with.
TEST_F(ExitTest, TheStopsReasonIsTheFailureOfItsStatus) {
  OpenTheLog();
  (void)ctx().files.Delete("C:\\NONE.TMP");  // nothing there to remove, as the caller expects
  const Stop plain = bed.Stopped([&] { RuntimeFailure(ctx(), dos::kFileNotFound); });
  EXPECT_EQ(plain.level, 2);
  EXPECT_EQ(plain.reason, "run-time error 2");
  EXPECT_TRUE(ctx().warnings.empty());

  TestBed other;
  const platform::Status deleted = other.ctx->files.Delete("C:\\NONE.TMP");
  const Stop stop = other.Stopped([&] { RuntimeFailure(*other.ctx, deleted); });
  EXPECT_EQ(stop.level, 2);
  const std::string& reason = stop.reason;
  EXPECT_TRUE(reason.starts_with("cannot delete C:\\NONE.TMP (") && reason.ends_with("): No such file or directory"))
      << reason;
  ASSERT_FALSE(other.ctx->warnings.empty());
  EXPECT_EQ(other.ctx->warnings.front(), reason);
}

}  // namespace
}  // namespace timbrel
