// The 80 x 25 text screen: a model in memory (cells, the current window, the cursor, the
// colours) that follows the console rules, drawn on a terminal or printed as plain lines.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace timbrel::platform {

struct Cell {
  std::uint8_t character = ' ';  // code page 437
  std::uint8_t attribute = 7;    // background * 16 + foreground
};

enum class ScreenOutput {
  kNone,      // model only (tests)
  kPlain,     // every line that is ended is printed as one UTF-8 line, no escape sequences;
              // the lines go out a few times a second, and before a wait
  kTerminal,  // the model is drawn with ANSI sequences, throttled
};

class Screen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  explicit Screen(ScreenOutput output = ScreenOutput::kNone, std::ostream* out = nullptr);

  // Window in 1-based screen cells; the cursor goes to its top-left cell.
  void Window(int left, int top, int right, int bottom);
  // Relative to the window; a position outside it is ignored.
  void GotoXY(int x, int y);
  int WhereX() const;
  int WhereY() const;
  void TextColor(int foreground);
  void TextBackground(int background);
  int Attribute() const;

  void ClrScr();  // the window blank in the current colours, cursor to (1,1)
  void ClrEol();  // from the cursor to the window's right edge

  // Every byte is a glyph, control characters included; past the right edge the text goes
  // on at column 1 of the next row, and a wrap on the bottom row scrolls the window up.
  void Write(std::string_view cp437);
  // Column 1 of the next row; on the bottom row the window scrolls up.
  void LineEnd();
  void WriteLine(std::string_view cp437) {
    Write(cp437);
    LineEnd();
  }
  // In plain output, what follows does not continue the text written since the last line
  // end (a counter, a status text): that text is left unprinted.
  void StartPlainLine();

  // The cursor shape of the video BIOS: start and end scan line; start bit 5 hides it.
  void SetCursorShape(std::uint8_t start, std::uint8_t end);
  std::uint8_t CursorStart() const;
  std::uint8_t CursorEnd() const;

  void Bell();

  ScreenOutput Output() const { return output_; }

  // Colours are left out of what is drawn (NO_COLOR); the model keeps them.
  void SetMonochrome(bool monochrome) { monochrome_ = monochrome; }
  // In plain output only, one line that is no part of the screen (a wait the sysop should know of).
  void PlainNote(std::string_view cp437);

  // Absolute 1-based coordinates.
  const Cell& At(int x, int y) const;
  std::string RowText(int y) const;  // UTF-8, trailing blanks kept
  std::string Dump() const;          // 25 UTF-8 lines, each ended by '\n'
  // 25 lines of each cell's attribute as two hex digits (background, foreground), for a
  // picture of the screen with its colours.
  std::string ColourDump() const;

  // Draws now (terminal mode); called at the end of the program and by the throttle.
  void Flush();
  // The end of the program: in plain mode a last text left without a line end (a stop on the
  // status line) is printed too, so a cron log shows why the run ended; then Flush.
  void Close();

 private:
  std::array<Cell, kColumns * kRows> cells_{};
  int left_ = 1, top_ = 1, right_ = kColumns, bottom_ = kRows;
  int x_ = 1, y_ = 1;  // absolute
  int foreground_ = 7, background_ = 0;
  std::uint8_t cursorStart_ = 6, cursorEnd_ = 7;
  ScreenOutput output_;
  std::ostream* out_;
  // The text written since the last line end or cursor placement, with each byte's colour.
  std::string pendingLine_;
  std::string pendingAttributes_;
  // Terminal: the model is shown from the first clear of the whole screen on; before it the
  // console lines are printed as they end.
  bool modelShown_ = false;
  bool monochrome_ = false;
  bool fullDrawDue_ = false;
  int shownCursorHidden_ = -1;  // what the terminal was last told; -1 before that
  std::array<Cell, kColumns * kRows> shownCells_{};
  std::chrono::steady_clock::time_point lastDraw_{};  // plain output: the last flush
  Cell& CellAt(int x, int y) { return cells_[static_cast<std::size_t>((y - 1) * kColumns + (x - 1))]; }
  void Put(std::uint8_t character);
  void NextRow();
  void ScrollUp();
  void Fill(int fromX, int toX, int y);
  void PrintPendingLine();
  void CursorVisibility(std::string& sequence);
  void MaybeDraw();
  void Draw();
};

// Whether fd is a terminal that can show the 80 x 25 screen: TERM is not "dumb" and the
// window is at least that large (a size the terminal does not tell counts as large enough).
bool TerminalCanShowScreen(int fd, const char* term);
// Set once the terminal's window has changed its size since the last call (SIGWINCH).
bool TerminalResized();
void WatchTerminalSize();

// Code page 437 as Unicode, glyphs for every byte (control codes too).
std::string Cp437ToUtf8(std::string_view cp437);
// Bytes of the host (a path, an argument, a message holding them) as UTF-8 that a terminal shows
// as it stands: every printable UTF-8 character is kept, every other byte (a control code, DEL,
// a C1 control, a byte of no well-formed character) shows as its code page 437 glyph.
std::string HostToUtf8(std::string_view bytes);

}  // namespace timbrel::platform
