// The framed screen on the console model: the built screen cell by cell, frames, the message
// rule with its scrolling, the status line and the counters.
#include "frame/screen_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_bed.h"
#include "text/codec.h"

namespace timbrel {
namespace {

using testing::TestBed;

// n cells of a row as code page 437 bytes.
std::string Cells(const platform::Screen& screen, int x, int y, int n) {
  // Columns and rows count from 1 on the whole screen, whatever window is current. The bytes stay
  // in code page 437, so frame characters compare with \x literals.
  std::string text;
  for (int i = 0; i < n; ++i) text += static_cast<char>(screen.At(x + i, y).character);
  return text;
}

// Only trailing blanks go; leading ones stay, so a shifted text still fails a comparison.
std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Text is put on the screen first, so that the check of row 20 proves it was cleared.
TEST(ScreenLayoutTest, BuildScreenDrawsFrameTitlesHeaderAndLabels) {
  TestBed bed;
  bed.screen.GotoXY(5, 20);
  bed.screen.Write("left over from the banner");
  BuildScreen(*bed.ctx, "1.20");
  const platform::Screen& s = bed.screen;

  const struct {
    int x, y;
    std::string text;
    int attribute;
  } expected[] = {
      {1, 1, "\xC9" + std::string(78, '\xCD') + "\xBB", 7},
      {1, 24, "\xC8" + std::string(78, '\xCD') + "\xBC", 7},
      {1, 4, "\xCC" + std::string(68, '\xCD') + " Status \xCD\xCD\xB9", 7},
      {1, 6, "\xCC" + std::string(69, '\xCD') + " Infos \xCD\xCD\xB9", 7},
      {1, 9, "\xCC" + std::string(66, '\xCD') + " Messages \xCD\xCD\xB9", 7},
      {1, 2, "\xBA", 7},
      {80, 23, "\xBA", 7},
      {3, 2, "Index Generator 0.91\xE1" "0906 for EzyCom 1.20 and KEM \xF2 1.10", 9},
      {3, 3, "(c) The TIMBREL developers 1994-2026", 9},
      {3, 7, "Files", 9},
      {43, 7, "FilePath", 9},
      {3, 8, "Areas", 9},
      {44, 8, "CD-Path", 9},
  };
  // The text is compared over its full length, but the attribute only at its first cell. Each rule
  // spans all 80 columns, for example row 4: 1 + 68 + 8 for " Status " + 2 + 1.
  for (const auto& e : expected) {
    SCOPED_TRACE(std::to_string(e.x) + "," + std::to_string(e.y));
    EXPECT_EQ(Cells(s, e.x, e.y, static_cast<int>(e.text.size())), e.text);
    EXPECT_EQ(s.At(e.x, e.y).attribute, e.attribute);
  }
  EXPECT_EQ(Trimmed(Cells(s, 2, 20, 78)), "") << "the screen was cleared";
  EXPECT_EQ(Trimmed(Cells(s, 1, 25, 80)), "") << "row 25 stays empty";

  // The StatusWindow is current, with the cursor on its first cell.
  bed.screen.Write("X");
  EXPECT_EQ(s.At(3, 5).character, 'X');
}

// Style 0 draws the border with the fill character itself; 1 and 2 use single and double lines. A
// fill of '\0' leaves the inside as it was.
TEST(ScreenLayoutTest, DrawFrameStylesAndFill) {
  const struct {
    std::uint8_t style;
    char fill;
    std::string top, middle, bottom;
  } cases[] = {
      {0, '*', "****", "****", "****"},
      {1, '\0', "\xDA\xC4\xC4\xBF", "\xB3..\xB3", "\xC0\xC4\xC4\xD9"},
      {2, ' ', "\xC9\xCD\xCD\xBB", "\xBA  \xBA", "\xC8\xCD\xCD\xBC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.style});
    TestBed bed;
    // Dots cover six columns while the frame takes 2 to 5, so they reveal a stroke outside the
    // frame as well as an inside left alone.
    for (int y = 1; y <= 3; ++y) {
      bed.screen.GotoXY(1, y);
      bed.screen.Write("......");
    }
    DrawFrame(*bed.ctx, 2, 1, 5, 3, 12, 1, c.fill, c.style);
    EXPECT_EQ(Cells(bed.screen, 1, 1, 6), "." + c.top + ".");
    EXPECT_EQ(Cells(bed.screen, 1, 2, 6), "." + c.middle + ".");
    EXPECT_EQ(Cells(bed.screen, 1, 3, 6), "." + c.bottom + ".");
    // The background sits in the upper half of the attribute: 1 * 16 + 12 = 28.
    EXPECT_EQ(bed.screen.At(2, 1).attribute, 1 * 16 + 12);
  }
}

// Two columns and two rows leave no room for edges or an inside, so the fill 'x' must not appear.
TEST(ScreenLayoutTest, DrawFrameOfTwoColumnsHasCornersOnly) {
  TestBed bed;
  DrawFrame(*bed.ctx, 5, 5, 6, 6, 7, 0, 'x', 1);
  EXPECT_EQ(Cells(bed.screen, 4, 5, 4), " \xDA\xBF ");
  EXPECT_EQ(Cells(bed.screen, 4, 6, 4), " \xC0\xD9 ");
}

// Coordinates count from the current window's corner, here column 3, row 10 of the screen, so (1,
// 1) lands on (3, 10). The separator in window row 2 turns the frame's side strokes into joints.
TEST(ScreenLayoutTest, FrameRelativeToTheCurrentWindow) {
  TestBed bed;
  DefineWindow(*bed.ctx, kMessageWindow);
  DrawFrame(*bed.ctx, 1, 1, 3, 3, 7, 0, '\0', 2);
  DrawSeparator(*bed.ctx, 1, 3, 2, 7, 0, true);
  EXPECT_EQ(Cells(bed.screen, 3, 10, 3), "\xC9\xCD\xBB");
  EXPECT_EQ(Cells(bed.screen, 3, 11, 3), "\xCC\xCD\xB9");
  EXPECT_EQ(Cells(bed.screen, 3, 12, 3), "\xC8\xCD\xBC");
}

// Without ends the first and last columns are left untouched, so the bars there survive and only
// columns 2 to 5 are drawn.
TEST(ScreenLayoutTest, SeparatorWithoutEnds) {
  TestBed bed;
  bed.screen.Write("||||||");
  DrawSeparator(*bed.ctx, 1, 6, 1, 7, 0, false);
  EXPECT_EQ(Cells(bed.screen, 1, 1, 6), "|\xCD\xCD\xCD\xCD|");
}

// A clock set to 1994 or earlier gives the single year, so the range never runs backwards.
TEST(ScreenLayoutTest, NoticeYears) {
  const std::pair<int, std::string> cases[] = {
      {1980, "1994"}, {1994, "1994"}, {1995, "1994-1995"}, {2026, "1994-2026"}};
  for (const auto& [year, text] : cases) EXPECT_EQ(NoticeYears(year), text) << year;
  EXPECT_EQ(MakersNotice(1990), "(c) The TIMBREL developers 1994");
}

// Rows 1 to 13 hold messages, and row 14 is where the cursor goes after the last one. The 14th
// message is written there and moves up at once, so MessageLine stays at 14 and message 1 is lost.
TEST(ScreenLayoutTest, FourteenthMessageScrollsTheWindow) {
  TestBed bed;
  BuildScreen(*bed.ctx, "");
  for (int i = 1; i <= 14; ++i) {
    WriteMessage(*bed.ctx, colour::kNormal, "message " + std::to_string(i));
    EXPECT_EQ(bed.ctx->MessageLine, i < 14 ? i + 1 : 14);
  }
  std::vector<std::string> rows = bed.MessageRows();
  for (int row = 1; row <= 13; ++row) EXPECT_EQ(rows[row - 1], "message " + std::to_string(row + 1));
  EXPECT_EQ(rows[13], "");

  // One more scroll: message 2 leaves, 3 becomes the top row and 15 stands in row 13.
  WriteMessage(*bed.ctx, colour::kError, "message 15");
  rows = bed.MessageRows();
  EXPECT_EQ(rows[0], "message 3");
  EXPECT_EQ(rows[12], "message 15");
  // Window row 13 is screen row 10 + 13 - 1 = 22.
  EXPECT_EQ(bed.screen.At(3, 22).attribute, colour::kError);
  EXPECT_EQ(bed.ctx->MessageLine, 14);
  // The frame around the window is untouched by the scrolling.
  EXPECT_EQ(bed.screen.At(1, 23).character, 0xBA);
  // Column 79 lies between the 76-column window, which ends at 78, and the frame.
  EXPECT_EQ(bed.screen.At(79, 10).character, ' ');
}

// The window is 76 columns wide, so the 80 characters fill row 2 and leave "tail" in row 3.
// MessageLine must go from 2 to 4, or the next message would overwrite the tail.
TEST(ScreenLayoutTest, LongMessageWrapsAndMovesMessageLineByTwo) {
  TestBed bed;
  BuildScreen(*bed.ctx, "");
  WriteMessage(*bed.ctx, colour::kNormal, "first");
  const std::string longText = std::string(76, 'a') + "tail";
  WriteMessage(*bed.ctx, colour::kResult, longText);
  EXPECT_EQ(bed.ctx->MessageLine, 4);
  WriteMessage(*bed.ctx, colour::kNormal, "next");
  const std::vector<std::string> rows = bed.MessageRows();
  EXPECT_EQ(rows[0], "first");
  EXPECT_EQ(rows[1], std::string(76, 'a'));
  EXPECT_EQ(rows[2], "tail");
  EXPECT_EQ(rows[3], "next");
  // The wrapped part in window row 3, screen row 12, keeps the message's colour.
  EXPECT_EQ(bed.screen.At(3, 12).attribute, colour::kResult);
}

TEST(ScreenLayoutTest, StatusLineIsClearedAndWrittenWithoutLineEnd) {
  TestBed bed;
  BuildScreen(*bed.ctx, "");
  ShowStatus(*bed.ctx, "Reading a rather long activity name...");
  // Shorter than the text before it, so anything not cleared would stay visible behind it.
  ShowStatus(*bed.ctx, "Ready!");
  EXPECT_EQ(bed.StatusRow(), "Ready!");
  EXPECT_EQ(bed.screen.At(3, 5).attribute, colour::kStatus);
  // Window column 7 is just behind the six characters; a line end would have moved the cursor back
  // to column 1.
  EXPECT_EQ(bed.screen.WhereX(), 7);

  ShowStatus(*bed.ctx, "Could not find KEM.CFG !", colour::kError);
  EXPECT_EQ(bed.screen.At(3, 5).attribute, colour::kError);
  ShowStatus(*bed.ctx, "");
  EXPECT_EQ(bed.StatusRow(), "");
  EXPECT_EQ(bed.screen.At(4, 6).character, 0xCD) << "the separator below stays";
}

// A value is padded on the left to eight columns, so 42 gets six blanks. Longer values are not cut
// but grow to the right: ten digits still leave one of the eleven cells blank.
TEST(ScreenLayoutTest, CountersAreRightAlignedInEightColumns) {
  const struct {
    WindowRect window;
    int row;
    std::int64_t value;
    int x, y;
    std::string cells;  // 11 cells from the window's left edge
  } cases[] = {
      {kFileCounterWindow, 1, 0, 10, 7, "       0   "},
      {kFileCounterWindow, 2, 42, 10, 8, "      42   "},
      {kPathCounterWindow, 1, 12345678, 53, 7, "12345678   "},
      {kPathCounterWindow, 2, 123456789, 53, 8, "123456789  "},
      {kFileCounterWindow, 1, 2147483647, 10, 7, "2147483647 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    TestBed bed;
    BuildScreen(*bed.ctx, "");
    ShowCounter(*bed.ctx, c.window, c.row, c.value);
    EXPECT_EQ(Cells(bed.screen, c.x, c.y, 11), c.cells);
    // x + 7 is the eighth column, where a value of up to eight digits has its last one.
    EXPECT_EQ(bed.screen.At(c.x + 7, c.y).attribute, colour::kStatus);
  }
  TestBed bed;
  BuildScreen(*bed.ctx, "");
  ShowCounter(*bed.ctx, kFileCounterWindow, 1, 7);
  ShowCounter(*bed.ctx, kFileCounterWindow, 2, 3);
  // The counters must leave the labels alone: "Files" takes columns 3 to 7, and the digit stands
  // in column 10 + 7 = 17, nine blanks further on.
  EXPECT_EQ(Cells(bed.screen, 3, 7, 15), "Files" + std::string(9, ' ') + "7");
  EXPECT_EQ(Cells(bed.screen, 3, 8, 15), "Areas" + std::string(9, ' ') + "3");
}

}  // namespace
}  // namespace timbrel
