// The text screen model with the console's rules (windows, wrap, scroll), and its two ways
// out: plain UTF-8 lines, or an ANSI terminal redrawn from the model at a limited rate.
#include "platform/screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>

namespace timbrel::platform {

namespace {

// At most about 30 draws a second; plain output uses the same interval for its flushes.
constexpr auto kDrawInterval = std::chrono::milliseconds(33);
constexpr std::uint8_t kHiddenCursor = 0x20;

// The PC's colour numbers in ANSI order.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Written by the signal handler and read by the program, hence volatile and of the one integer
// type a handler may portably set.
volatile std::sig_atomic_t resized = 0;

void NoteResize(int) { resized = 1; }

// Attribute 0x1E is foreground 14 on background 1: 90 + 3 and 40 + 4, so the sequence ends in
// 0;93;44m. Foregrounds from 8 on use the bright codes, and bit 7 is ignored.
std::string Sgr(std::uint8_t attribute, bool monochrome = false) {
  if (monochrome) return "\x1b[0m";
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  const int fg = (foreground >= 8 ? 90 : 30) + kAnsiColour[foreground & 7];
  const int bg = 40 + kAnsiColour[background];
  return "\x1b[0;" + std::to_string(fg) + ";" + std::to_string(bg) + "m";
}

std::string CursorTo(int x, int y) { return "\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "H"; }

bool SameCell(const Cell& a, const Cell& b) { return a.character == b.character && a.attribute == b.attribute; }

}  // namespace

// Without a stream the output becomes kNone, so the other modes may write to out_ without a null
// check.
Screen::Screen(ScreenOutput output, std::ostream* out) : output_(out ? output : ScreenOutput::kNone), out_(out) {}

void Screen::Window(int left, int top, int right, int bottom) {
  // Text not yet ended as a line is dropped when the cursor is moved away, even if the new window
  // turns out invalid and is ignored.
  pendingLine_.clear();
  pendingAttributes_.clear();
  if (left < 1 || top < 1 || right > kColumns || bottom > kRows || left > right || top > bottom) return;
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  x_ = left_;
  y_ = top_;
}

void Screen::GotoXY(int x, int y) {
  pendingLine_.clear();
  pendingAttributes_.clear();
  if (x < 1 || y < 1 || x > right_ - left_ + 1 || y > bottom_ - top_ + 1) return;
  // Positions are kept absolute: in a window whose left edge is 10, column 5 becomes 14.
  x_ = left_ + x - 1;
  y_ = top_ + y - 1;
}

int Screen::WhereX() const { return x_ - left_ + 1; }
int Screen::WhereY() const { return y_ - top_ + 1; }
void Screen::TextColor(int foreground) { foreground_ = foreground & 0x0F; }
void Screen::TextBackground(int background) { background_ = background & 0x07; }
int Screen::Attribute() const { return background_ * 16 + foreground_; }

void Screen::Fill(int fromX, int toX, int y) {
  for (int x = fromX; x <= toX; ++x) CellAt(x, y) = Cell{' ', static_cast<std::uint8_t>(Attribute())};
}

void Screen::ClrScr() {
  for (int y = top_; y <= bottom_; ++y) Fill(left_, right_, y);
  x_ = left_;
  y_ = top_;
  pendingLine_.clear();
  pendingAttributes_.clear();
  if (output_ == ScreenOutput::kTerminal && !modelShown_ && left_ == 1 && top_ == 1 &&
      right_ == kColumns && bottom_ == kRows) {
    modelShown_ = true;
    // The terminal still shows the console lines printed so far, which shownCells_ knows nothing
    // of, so the first draw must clear it and send every row.
    fullDrawDue_ = true;
  }
  MaybeDraw();
}

void Screen::ClrEol() {
  Fill(x_, right_, y_);
  MaybeDraw();
}

void Screen::ScrollUp() {
  // A row of the window at a time: a message line per area scrolls the window thousands of times.
  const auto width = static_cast<std::size_t>(right_ - left_ + 1);
  // Rows are copied from the top down, so each is read before it is overwritten; the other
  // direction would repeat the bottom row through the whole window. Columns outside the window
  // stay put.
  for (int y = top_; y < bottom_; ++y) std::copy_n(&CellAt(left_, y + 1), width, &CellAt(left_, y));
  Fill(left_, right_, bottom_);
}

void Screen::NextRow() {
  x_ = left_;
  if (y_ == bottom_)
    ScrollUp();
  else
    ++y_;
}

void Screen::Put(std::uint8_t character) {
  CellAt(x_, y_) = Cell{character, static_cast<std::uint8_t>(Attribute())};
  // The wrap comes as soon as the last column is filled, not with the next character. In the full
  // window, 80 characters from column 1 of row 3 leave the cursor on row 4, and a LineEnd then
  // moves it to row 5.
  if (++x_ > right_) NextRow();
}

void Screen::Write(std::string_view cp437) {
  for (char c : cp437) Put(static_cast<std::uint8_t>(c));
  if (output_ == ScreenOutput::kPlain || (output_ == ScreenOutput::kTerminal && !modelShown_)) {
    pendingLine_ += cp437;
    // One attribute for each byte, so both strings stay the same length and PrintPendingLine can
    // index them together.
    pendingAttributes_.append(cp437.size(), static_cast<char>(Attribute()));
  }
  MaybeDraw();
}

void Screen::LineEnd() {
  PrintPendingLine();
  NextRow();
  MaybeDraw();
}

void Screen::StartPlainLine() {
  pendingLine_.clear();
  pendingAttributes_.clear();
}

void Screen::PrintPendingLine() {
  if (output_ == ScreenOutput::kPlain) {
    *out_ << Cp437ToUtf8(pendingLine_) << '\n';
    // A line for each of thousands of areas goes out a few times a second, not one by one; a
    // wait and the end flush what is left.
    if (const auto now = std::chrono::steady_clock::now(); now - lastDraw_ >= kDrawInterval) {
      out_->flush();
      // In plain output lastDraw_ is the time of the last flush.
      lastDraw_ = now;
    }
  } else if (output_ == ScreenOutput::kTerminal && !modelShown_) {
    std::string line;
    // -1 equals no attribute, so the first character always gets its colour; after that a sequence
    // is sent only where the colour changes.
    int shown = -1;
    for (std::size_t i = 0; i < pendingLine_.size(); ++i) {
      const auto attribute = static_cast<std::uint8_t>(pendingAttributes_[i]);
      if (attribute != shown) line += Sgr(attribute, monochrome_);
      shown = attribute;
      line += Cp437ToUtf8(pendingLine_.substr(i, 1));
    }
    *out_ << line << "\x1b[0m\r\n";
    out_->flush();
  }
  pendingLine_.clear();
  pendingAttributes_.clear();
}

void Screen::SetCursorShape(std::uint8_t start, std::uint8_t end) {
  cursorStart_ = start;
  cursorEnd_ = end;
  if (output_ != ScreenOutput::kTerminal) return;
  if (modelShown_) {
    MaybeDraw();
    return;
  }
  // Before the model is shown no Draw will carry the cursor change, so it is sent here.
  std::string sequence;
  CursorVisibility(sequence);
  *out_ << sequence;
  out_->flush();
}

std::uint8_t Screen::CursorStart() const { return cursorStart_; }
std::uint8_t Screen::CursorEnd() const { return cursorEnd_; }

void Screen::Bell() {
  if (output_ != ScreenOutput::kTerminal) return;
  *out_ << '\a';
  out_->flush();
}

const Cell& Screen::At(int x, int y) const {
  // Positions off the screen share this one blank cell, which is static so that the returned
  // reference stays valid.
  static const Cell outside{};
  if (x < 1 || y < 1 || x > kColumns || y > kRows) return outside;
  return cells_[static_cast<std::size_t>((y - 1) * kColumns + (x - 1))];
}

std::string Screen::RowText(int y) const {
  std::string row;
  for (int x = 1; x <= kColumns; ++x) row += static_cast<char>(At(x, y).character);
  return Cp437ToUtf8(row);
}

std::string Screen::Dump() const {
  std::string dump;
  for (int y = 1; y <= kRows; ++y) dump += RowText(y) + "\n";
  return dump;
}

std::string Screen::ColourDump() const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string dump;
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= kColumns; ++x) {
      const std::uint8_t attribute = At(x, y).attribute;
      // Attribute 0x1E gives "1E": the background digit first, then the foreground.
      dump += kHex[attribute >> 4];
      dump += kHex[attribute & 15];
    }
    dump += '\n';
  }
  return dump;
}

void Screen::Flush() {
  if (output_ == ScreenOutput::kTerminal) {
    if (modelShown_) {
      // Flush skips the time limit, so the last changes that MaybeDraw held back reach the
      // terminal.
      if (TerminalResized()) fullDrawDue_ = true;
      Draw();
      return;
    }
    std::string sequence;
    CursorVisibility(sequence);
    *out_ << sequence;
  }
  if (out_ != nullptr) out_->flush();
}

void Screen::Close() {
  if (output_ == ScreenOutput::kPlain && !pendingLine_.empty()) PrintPendingLine();
  Flush();
  // Whatever window the run ended in, the shell's prompt comes below the frame: on row 25,
  // or on a new line after it when the run wrote there.
  if (output_ == ScreenOutput::kTerminal && modelShown_) {
    // Only a character other than a blank counts as used; a bottom row that is merely coloured
    // does not push the prompt down.
    bool rowUsed = false;
    for (int x = 1; x <= kColumns; ++x) rowUsed = rowUsed || At(x, kRows).character != ' ';
    *out_ << "\x1b[0m" << CursorTo(1, kRows) << (rowUsed ? "\r\n" : "");
    out_->flush();
  }
}

void Screen::PlainNote(std::string_view cp437) {
  if (output_ != ScreenOutput::kPlain) return;
  *out_ << Cp437ToUtf8(cp437) << '\n';
  out_->flush();
}

bool TerminalCanShowScreen(int fd, const char* term) {
  if (::isatty(fd) == 0) return false;
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
  struct winsize size {};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return true;
  return size.ws_col >= Screen::kColumns && size.ws_row >= Screen::kRows;
}

bool TerminalResized() {
  if (resized == 0) return false;
  // Reading the flag clears it, so a change is reported to one caller only, who must act on it.
  // MaybeDraw and Flush do so by setting fullDrawDue_.
  resized = 0;
  return true;
}

void WatchTerminalSize() {
  struct sigaction action {};
  action.sa_handler = NoteResize;
  sigemptyset(&action.sa_mask);
  // SA_RESTART lets an interrupted read or write resume where the system supports it, instead of
  // failing because the window changed size.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &action, nullptr);
}

void Screen::CursorVisibility(std::string& sequence) {
  const int hidden = (cursorStart_ & kHiddenCursor) != 0 ? 1 : 0;
  // Nothing is sent when the terminal already has this state; the initial -1 matches neither
  // value, so the first call always sends.
  if (hidden == shownCursorHidden_) return;
  sequence += hidden ? "\x1b[?25l" : "\x1b[?25h";
  shownCursorHidden_ = hidden;
}

void Screen::MaybeDraw() {
  // This test comes before TerminalResized, so that a change of size is not used up while nothing
  // can be drawn.
  if (output_ != ScreenOutput::kTerminal || !modelShown_) return;
  if (TerminalResized()) {
    fullDrawDue_ = true;
    Draw();
    return;
  }
  // A draw that is skipped loses nothing: the cells stay changed in the model and go out with a
  // later draw.
  if (std::chrono::steady_clock::now() - lastDraw_ >= kDrawInterval) Draw();
}

void Screen::Draw() {
  std::string s;
  if (fullDrawDue_) s += "\x1b[0m\x1b[H\x1b[2J";
  // Only the changed stretch of each row is sent, every cell placed by position: the terminal's
  // own wrapping and scrolling never come into play.
  for (int y = 1; y <= kRows; ++y) {
    const std::size_t row = static_cast<std::size_t>((y - 1) * kColumns);
    // The stretch runs from the first to the last changed cell, with unchanged cells between them
    // sent again: changes in columns 10 and 40 send 31 cells. The search from the right needs no
    // bound, as it stops at `first` at the latest.
    int first = 1, last = kColumns;
    if (!fullDrawDue_) {
      while (first <= kColumns && SameCell(cells_[row + first - 1], shownCells_[row + first - 1])) ++first;
      if (first > kColumns) continue;
      while (SameCell(cells_[row + last - 1], shownCells_[row + last - 1])) --last;
    }
    s += CursorTo(first, y);
    int shown = -1;
    for (int x = first; x <= last; ++x) {
      const Cell& cell = cells_[row + x - 1];
      if (cell.attribute != shown) s += Sgr(cell.attribute, monochrome_);
      shown = cell.attribute;
      s += Cp437ToUtf8(std::string_view(reinterpret_cast<const char*>(&cell.character), 1));
    }
  }
  // From here on the terminal is taken to show the model, so the next draw compares against this
  // copy.
  shownCells_ = cells_;
  fullDrawDue_ = false;
  s += "\x1b[0m";
  // Drawing moved the terminal's cursor, so it goes back to the model's position.
  s += CursorTo(x_, y_);
  CursorVisibility(s);
  *out_ << s;
  out_->flush();
  // Taken after the flush, so the interval counts from the end of the output, however slow the
  // terminal was.
  lastDraw_ = std::chrono::steady_clock::now();
}

}  // namespace timbrel::platform
