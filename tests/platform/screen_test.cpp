// The text screen model's console rules, its plain-line output, and its terminal output as a
// small terminal would show it.
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

namespace timbrel::platform {
namespace {

// Reads raw code page bytes by whole-screen coordinates counted from 1, while GotoXY and WhereX
// count from the current window's corner. With a window at column 3, row 10, its cell (1, 1) is
// therefore Cells(screen, 3, 10, 1).
std::string Cells(const Screen& screen, int x, int y, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += static_cast<char>(screen.At(x + i, y).character);
  return text;
}

TEST(ScreenModelTest, WrapsAndScrollsInsideTheWindowOnly) {
  Screen screen;
  screen.GotoXY(2, 10);
  screen.Write("X");
  screen.GotoXY(11, 12);
  screen.Write("Y");
  screen.Window(3, 10, 10, 12);  // 8 columns, 3 rows
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.WhereY(), 1);

  screen.Write("ABCDEFGHIJ");
  EXPECT_EQ(Cells(screen, 3, 10, 8), "ABCDEFGH");
  EXPECT_EQ(Cells(screen, 3, 11, 2), "IJ");
  EXPECT_EQ(screen.WhereX(), 3);
  EXPECT_EQ(screen.WhereY(), 2);

  // Ends the "IJ" row, so the next eight characters start on the window's third and last row. The
  // wrap follows the eighth character at once, without waiting for a ninth, which is why "IJ" has
  // already moved up to row 10.
  screen.LineEnd();
  screen.TextBackground(1);
  screen.Write("12345678");  // fills the bottom row: the wrap scrolls
  EXPECT_EQ(Cells(screen, 3, 10, 8), "IJ      ");
  EXPECT_EQ(Cells(screen, 3, 11, 8), "12345678");
  EXPECT_EQ(Cells(screen, 3, 12, 8), "        ");
  // The attribute is background * 16 + foreground: 1 * 16 + 7 = 0x17.
  EXPECT_EQ(screen.At(3, 12).attribute, 0x17);  // the new row in the current colours
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.WhereY(), 3);
  EXPECT_EQ(Cells(screen, 2, 10, 1), "X");  // beside the window nothing moved
  EXPECT_EQ(Cells(screen, 11, 12, 1), "Y");
}

// The window has 23 - 10 + 1 = 14 rows. Thirteen ended lines leave the cursor on the last row, and
// ending the fourteenth scrolls, so message 1 is lost and the bottom row is blank.
TEST(ScreenModelTest, TheFourteenthMessageLineScrollsTheMessages) {
  Screen screen;
  screen.Window(3, 10, 78, 23);
  for (int i = 1; i <= 14; ++i) screen.WriteLine("message " + std::to_string(i));
  EXPECT_EQ(screen.WhereY(), 14);
  EXPECT_EQ(Cells(screen, 3, 10, 9), "message 2");
  EXPECT_EQ(Cells(screen, 3, 22, 10), "message 14");
  EXPECT_EQ(Cells(screen, 3, 23, 10), "          ");
  screen.WriteLine(std::string(80, 'L'));  // a long one takes two rows
  // The window is 78 - 3 + 1 = 76 columns wide, so 80 letters split into 76 and 4. The wrap and
  // the line end each scroll once, which lifts the two parts from row 23 to rows 21 and 22.
  EXPECT_EQ(Cells(screen, 3, 21, 76), std::string(76, 'L'));
  EXPECT_EQ(Cells(screen, 3, 22, 5), "LLLL ");
  EXPECT_EQ(screen.WhereY(), 14);
}

TEST(ScreenModelTest, ClrEolAndClrScrUseTheCurrentColours) {
  Screen screen;
  screen.GotoXY(79, 5);
  screen.Write("|");
  screen.Window(3, 5, 78, 5);
  screen.Write("0123456789");
  // Window column 4 is screen column 3 + 4 - 1 = 6, so clearing starts there and column 5 keeps
  // its character and its old attribute 7. It stops at the window's edge, before the bar in column
  // 79.
  screen.GotoXY(4, 1);
  screen.TextColor(14);
  screen.ClrEol();
  EXPECT_EQ(Cells(screen, 3, 5, 5), "012  ");
  EXPECT_EQ(screen.At(5, 5).attribute, 7);
  EXPECT_EQ(screen.At(6, 5).attribute, 14);
  EXPECT_EQ(screen.At(78, 5).attribute, 14);
  EXPECT_EQ(Cells(screen, 79, 5, 1), "|");
  EXPECT_EQ(screen.WhereX(), 4);

  screen.TextBackground(4);
  screen.ClrScr();
  EXPECT_EQ(Cells(screen, 3, 5, 3), "   ");
  // Background 4 and foreground 14 give 4 * 16 + 14 = 0x4E. Unlike ClrEol, which leaves the cursor
  // at 4, ClrScr also sends it home.
  EXPECT_EQ(screen.At(3, 5).attribute, 0x4E);
  EXPECT_EQ(screen.At(2, 5).attribute, 7);
  EXPECT_EQ(screen.WhereX(), 1);
}

TEST(ScreenModelTest, PositionsOutsideTheWindowAreIgnored) {
  Screen screen;
  screen.Window(3, 5, 78, 5);
  screen.GotoXY(10, 1);
  // The window is 76 columns by 1 row, so (77, 1) and (1, 2) are each one step too far. Such a
  // move is dropped whole, not clamped: the cursor stays at (10, 1).
  const std::pair<int, int> outside[] = {{1, 2}, {77, 1}, {0, 1}, {1, 0}, {-1, -1}};
  for (const auto& [x, y] : outside) {
    screen.GotoXY(x, y);
    EXPECT_EQ(screen.WhereX(), 10) << x << "," << y;
    EXPECT_EQ(screen.WhereY(), 1) << x << "," << y;
  }
  // An impossible window is ignored as well: the status window stays current.
  screen.Window(0, 1, 80, 25);
  // Here the right edge lies left of the left edge; the calls around it go past the screen's left
  // and right edges.
  screen.Window(5, 1, 4, 2);
  screen.Window(1, 1, 81, 25);
  screen.GotoXY(75, 1);
  EXPECT_EQ(screen.WhereX(), 75);
  // Window column 75 is screen column 3 + 75 - 1 = 77, which shows that the status window is still
  // the current one.
  screen.Write("E");
  EXPECT_EQ(Cells(screen, 77, 5, 1), "E");
  screen.Write("Z");  // the last column: the wrap on the only row scrolls it away
  EXPECT_EQ(Cells(screen, 3, 5, 76), std::string(76, ' '));
  EXPECT_EQ(screen.WhereX(), 1);
}

TEST(ScreenModelTest, EveryByteIsAGlyph) {
  Screen screen;
  // The explicit length keeps the NUL, which would otherwise end the string. Each of the six bytes
  // takes one cell, so the cursor ends in column 7 of the same row: CR, LF and BEL do not act as
  // controls.
  screen.Write(std::string("\r\n\a\x1b\0\x7f", 6));
  EXPECT_EQ(screen.WhereX(), 7);
  EXPECT_EQ(screen.WhereY(), 1);
  // The prefix is counted in UTF-8 bytes: five glyphs of three bytes and one space for the NUL
  // make 16.
  EXPECT_EQ(screen.RowText(1).substr(0, 16), "\xE2\x99\xAA\xE2\x97\x99\xE2\x80\xA2\xE2\x86\x90 \xE2\x8C\x82");
  const std::string dump = screen.Dump();
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 25);
  EXPECT_EQ(screen.RowText(25), std::string(80, ' '));
}

TEST(ScreenModelTest, ColourDumpHoldsEachCellsAttribute) {
  Screen screen;
  screen.GotoXY(80, 2);
  screen.TextBackground(1);
  screen.TextColor(14);
  screen.Write("A");
  const std::string dump = screen.ColourDump();
  // A cell is two hex digits and a row ends in a newline, so a row takes 80 * 2 + 1 = 161
  // characters. Column 80 of row 2 then starts at 161 + 79 * 2 = 161 + 158.
  ASSERT_EQ(dump.size(), 25u * 161);
  EXPECT_EQ(dump.substr(0, 2), "07");
  EXPECT_EQ(dump.substr(161 + 158, 3), "1E\n");
  EXPECT_EQ(dump.substr(2 * 161, 2), "07");
}

TEST(Cp437Test, GlyphsForEveryByte) {
  const std::pair<unsigned char, const char*> cases[] = {
      {0x00, " "},           {0x01, "\xE2\x98\xBA"}, {0x07, "\xE2\x80\xA2"}, {0x0D, "\xE2\x99\xAA"},
      {0x1B, "\xE2\x86\x90"}, {0x1F, "\xE2\x96\xBC"}, {'A', "A"},            {0x7F, "\xE2\x8C\x82"},
      {0x80, "\xC3\x87"},     {0xB3, "\xE2\x94\x82"}, {0xC9, "\xE2\x95\x94"}, {0xCD, "\xE2\x95\x90"},
      {0xE1, "\xC3\x9F"},     {0xF2, "\xE2\x89\xA5"}, {0xFE, "\xE2\x96\xA0"}, {0xFF, "\xC2\xA0"},
  };
  for (const auto& [byte, utf8] : cases)
    EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(byte))), utf8) << int(byte);
  // No byte becomes a control character.
  for (int b = 0; b < 256; ++b) {
    const std::string glyph = Cp437ToUtf8(std::string(1, static_cast<char>(b)));
    // A one-byte glyph is plain ASCII, so it must be neither below 0x20 nor DEL.
    EXPECT_FALSE(glyph.size() == 1 && (static_cast<unsigned char>(glyph[0]) < 0x20 || glyph[0] == 0x7F)) << b;
  }
}

TEST(Cp437Test, HostBytesKeepTheirUtf8AndShowEverythingElseAsGlyphs) {
  // Well-formed UTF-8 passes through, except for control characters; other bytes are shown one by
  // one as code page 437 glyphs. The cut-off pair E2 82 thus becomes two glyphs. Some literals are
  // split because a hex escape would otherwise swallow the digit after it: "\x9B2J" would read the
  // 2 as part of the escape.
  const std::pair<std::string, std::string> cases[] = {
      {"/bbs/K\xC3\x84M/\xF0\x9F\x93\x81", "/bbs/K\xC3\x84M/\xF0\x9F\x93\x81"},  // UTF-8 as it stands
      {"K\x8EM", "K\xC3\x84M"},                                               // a DOS name's byte
      {"\x1B]0;x\x07", "\xE2\x86\x90]0;x\xE2\x80\xA2"},                       // a terminal title
      {"\x9B" "2J\x7F", "\xC2\xA2" "2J\xE2\x8C\x82"},                          // raw CSI, DEL
      {"\xC2\x9B", "\xE2\x94\xAC\xC2\xA2"},                                    // U+009B, C1 CSI
      {"\xC0\xAF\xED\xA0\x80", "\xE2\x94\x94\xC2\xBB\xCF\x86\xC3\xA1\xC3\x87"},  // overlong, surrogate
      {"\xE2\x82", "\xCE\x93\xC3\xA9"},                                        // cut short
      {"\xF4\x90\x80\x80", "\xE2\x8C\xA0\xC3\x89\xC3\x87\xC3\x87"},            // past U+10FFFF
      {std::string("a\0b", 3), "a b"},
  };
  for (const auto& [bytes, shown] : cases) EXPECT_EQ(HostToUtf8(bytes), shown) << bytes;
}

TEST(ScreenPlainTest, PrintsEndedLinesOnly) {
  std::ostringstream out;
  Screen screen(ScreenOutput::kPlain, &out);
  screen.WriteLine("\xFE banner");
  screen.Window(3, 5, 78, 5);
  screen.ClrEol();
  screen.Write("Processing File Index....");  // a status line is never ended
  screen.Window(10, 7, 20, 8);
  screen.Write("    1234");
  screen.Window(3, 10, 78, 23);
  screen.GotoXY(1, 1);
  // Longer than the 76 columns of the window, so it takes two rows in the model, yet the plain
  // output must keep it as one unbroken line.
  const std::string longMessage(100, 'm');
  screen.WriteLine(longMessage);
  screen.Write("dropped");
  // Moving the cursor discards the unended text from the output, though its cells stay in the
  // model. The six characters written next leave the final "d" of "dropped" on the row, and the
  // expected line has no such "d": plain lines come from the text written, not from the cells.
  screen.GotoXY(1, 3);
  screen.Write("kept \x1b");
  screen.LineEnd();
  screen.Flush();
  EXPECT_EQ(out.str(), "\xE2\x96\xA0 banner\n" + longMessage + "\nkept \xE2\x86\x90\n");
}

// Just enough of a terminal to replay what the screen sends: cursor placement, clearing,
// colours (ignored), cursor visibility, CR LF and UTF-8 text. Anything else is a failure.
struct Terminal {
  // Each cell holds a whole UTF-8 sequence, so a three-byte glyph still fills one column.
  std::vector<std::vector<std::string>> rows = std::vector<std::vector<std::string>>(25, std::vector<std::string>(80, " "));
  // Counted from 1 as in the escape sequences. After a character in column 80, x rests at 81 until
  // the next printable character wraps it or a CR or a placement resets it.
  int x = 1, y = 1;
  bool cursorHidden = false;

  // State carries over between calls, so a later update can be fed on top of an earlier stream,
  // but a sequence must not be split between two calls. A failed ASSERT leaves just the function
  // it stands in, so after a failure in Control this loop goes on.
  void Feed(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c == 0x1B) {
        ASSERT_LT(i + 1, s.size());
        ASSERT_EQ(s[i + 1], '[') << "a bare ESC at " << i;
        std::size_t end = i + 2;
        while (end < s.size() && (std::isdigit(static_cast<unsigned char>(s[end])) || s[end] == ';' || s[end] == '?')) ++end;
        ASSERT_LT(end, s.size());
        const std::string params = s.substr(i + 2, end - i - 2);
        Control(params, s[end]);
        i = end + 1;
      } else if (c == '\r') {
        x = 1;
        ++i;
      } else if (c == '\n') {
        // LF keeps the column, and on row 25 it scrolls the whole terminal up by one row.
        if (++y > 25) {
          rows.erase(rows.begin());
          rows.emplace_back(80, " ");
          y = 25;
        }
        ++i;
      } else {
        ASSERT_GE(c, 0x20) << "a raw control byte " << int(c) << " at " << i;
        // The lead byte gives the length of the sequence: 0xE2 means three bytes, stored together
        // in one cell.
        const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (x > 80) {
          x = 1;
          ++y;
        }
        // A wrap beyond row 25 fails the test instead of scrolling as LF does.
        ASSERT_LE(y, 25);
        rows[y - 1][x - 1] = s.substr(i, len);
        ++x;
        i += len;
      }
    }
  }
  void Control(const std::string& params, char final) {
    if (final == 'H') {
      const std::size_t semi = params.find(';');
      // The row comes first, the reverse of GotoXY: "7;18" sets y = 7 and x = 18. A missing part
      // counts as 1.
      y = params.empty() ? 1 : std::stoi(params.substr(0, semi));
      x = semi == std::string::npos ? 1 : std::stoi(params.substr(semi + 1));
    } else if (final == 'J') {
      ASSERT_EQ(params, "2");
      for (auto& row : rows) std::fill(row.begin(), row.end(), " ");
    } else if (final == 'l' || final == 'h') {
      ASSERT_EQ(params, "?25");
      cursorHidden = final == 'l';
    } else {
      ASSERT_EQ(final, 'm') << params;
    }
  }
  std::string Row(int row) const {
    std::string text;
    for (const std::string& cell : rows[row - 1]) text += cell;
    return text;
  }
};

TEST(ScreenTerminalTest, ShowsExactlyTheModelWithoutRawControlBytes) {
  std::ostringstream out;
  Screen screen(ScreenOutput::kTerminal, &out);
  screen.TextColor(3);
  screen.WriteLine("banner line");
  screen.Write("not ended");
  EXPECT_NE(out.str().find("banner line"), std::string::npos);  // console lines as they end
  EXPECT_EQ(out.str().find("not ended"), std::string::npos);

  // This shape hides the cursor, which the replayed terminal must confirm after the flush.
  screen.SetCursorShape(0x20, 0);
  screen.Window(1, 1, 80, 25);
  screen.TextColor(7);
  screen.ClrScr();
  screen.GotoXY(1, 1);
  // The data holds an ESC sequence and BEL, CR and LF. Sent raw, they would clear the terminal or
  // move its cursor, and the row comparison below would fail.
  screen.Write("\xC9\xCD\xCD\xBB text with \x1b[2J and \a\r\n inside");
  screen.Window(3, 10, 78, 23);
  for (int i = 1; i <= 20; ++i) {
    screen.TextColor(9 + i % 6);
    screen.WriteLine("message " + std::to_string(i));
    // Flushes after messages 7 and 14 put scrolling between flushes: messages 15 to 20 move rows
    // that the terminal has already been sent, and the final flush has to bring those up to date.
    if (i % 7 == 0) screen.Flush();
  }
  screen.Window(10, 7, 20, 8);
  screen.Write("   12345");
  screen.Flush();

  const std::string stream = out.str();
  EXPECT_NE(stream.find("\xE2\x86\x90[2J"), std::string::npos);  // the data's ESC as a glyph
  Terminal terminal;
  terminal.Feed(stream);
  for (int y = 1; y <= 25; ++y) EXPECT_EQ(terminal.Row(y), screen.RowText(y)) << "row " << y;
  // Eight characters from screen column 10 leave the cursor at 10 + 8 = 18, so the flush must
  // place the terminal's cursor where the model has it.
  EXPECT_EQ(terminal.x, 18);
  EXPECT_EQ(terminal.y, 7);
  EXPECT_TRUE(terminal.cursorHidden);

  // Changes after a flush are sent as changes, and the cursor comes back with its shape.
  const std::size_t before = stream.size();
  screen.Write("9");
  screen.SetCursorShape(6, 7);
  screen.Flush();
  const std::string update = out.str().substr(before);
  // One changed cell and the cursor's return fit in 100 bytes; sending the 80 * 25 = 2000 cells
  // again would not.
  EXPECT_LT(update.size(), 100u);
  terminal.Feed(update);
  EXPECT_EQ(terminal.Row(7), screen.RowText(7));
  EXPECT_FALSE(terminal.cursorHidden);
}

TEST(ScreenTerminalTest, BellOnlyOnATerminal) {
  std::ostringstream terminalOut, plainOut;
  Screen terminal(ScreenOutput::kTerminal, &terminalOut);
  Screen plain(ScreenOutput::kPlain, &plainOut);
  // The bell goes out at once, with no Flush.
  terminal.Bell();
  plain.Bell();
  EXPECT_EQ(terminalOut.str(), "\a");
  EXPECT_EQ(plainOut.str(), "");
}

}  // namespace
}  // namespace timbrel::platform
