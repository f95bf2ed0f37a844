// Draws the final screen that TIMBREL_SCREEN_DUMP received (25 UTF-8 rows of 80 cells, then 25
// rows of their attributes) as an SVG picture with the PC's sixteen colours.
//   screen-svg <dump> <picture.svg>
#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads the whole dump into lines, splits the first 25 into one string per glyph and goes on only
// if the counts fit the 80 by 25 grid. Each row is then scanned twice for runs of equal colour,
// once for the background rectangles and once for the text over them. The picture grows in memory
// and goes to the output file in one write at the end.
constexpr int kColumns = 80, kRows = 25;
constexpr int kCellWidth = 9, kCellHeight = 18;

// The text screen's palette; the attribute's top bit is blinking, not a colour.
constexpr std::array<const char*, 16> kPalette = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

// One cell's character, as UTF-8.
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  for (std::size_t i = 0; i < row.size();) {
    const auto lead = static_cast<unsigned char>(row[i]);
    // The lead byte tells the length: 0x41 gives 1, 0xC2 gives 2, 0xE2 gives 3. If the row ends
    // inside a character, substr returns what is left and the loop ends.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    cells.push_back(row.substr(i, length));
    i += length;
  }
  return cells;
}

std::string Escaped(const std::string& glyph) {
  if (glyph == "&") return "&amp;";
  if (glyph == "<") return "&lt;";
  if (glyph == ">") return "&gt;";
  return glyph;
}

// Takes 0 to 9 and capital A to F: 'B' gives 66 - 65 + 10 = 11.
int Hex(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: screen-svg <screen dump> <picture.svg>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<std::vector<std::string>> text;
  for (int y = 0; y < kRows && y < static_cast<int>(lines.size()); ++y) text.push_back(Cells(lines[y]));
  // This comes first because the loop below indexes text and lines without a bounds check; with
  // exactly 50 lines, both halves have all 25 rows.
  bool good = lines.size() == 2 * kRows;
  for (int y = 0; good && y < kRows; ++y)
    good = text[y].size() == kColumns && lines[kRows + y].size() == 2 * kColumns;
  if (!good) {
    std::cerr << "screen-svg: " << argv[1] << " is no screen dump with colours (50 lines)\n";
    return 1;
  }

  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kColumns * kCellWidth << "\" height=\""
      << kRows * kCellHeight << "\" viewBox=\"0 0 " << kColumns * kCellWidth << ' ' << kRows * kCellHeight
      << "\" font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"16\">\n";
  for (int y = 0; y < kRows; ++y) {
    const std::string& colours = lines[kRows + y];
    // Each cell has two hex digits, background first. "9E" gives 9 & 7 = 1 for the background, the
    // blinking bit dropped, and 14 for the text.
    auto background = [&](int x) { return Hex(colours[2 * x]) & 7; };
    auto foreground = [&](int x) { return Hex(colours[2 * x + 1]); };
    // A run of cells of one background is one rectangle, a run of one foreground one text.
    for (int x = 0; x < kColumns;) {
      int end = x + 1;
      while (end < kColumns && background(end) == background(x)) ++end;
      svg << "<rect x=\"" << x * kCellWidth << "\" y=\"" << y * kCellHeight << "\" width=\""
          << (end - x) * kCellWidth << "\" height=\"" << kCellHeight << "\" fill=\"" << kPalette[background(x)]
          << "\"/>\n";
      x = end;
    }
    // SVG paints later elements over earlier ones, so a row's text has to follow its rectangles.
    for (int x = 0; x < kColumns;) {
      int end = x + 1;
      while (end < kColumns && foreground(end) == foreground(x)) ++end;
      std::string run;
      bool blank = true;
      for (int i = x; i < end; ++i) {
        run += Escaped(text[y][i]);
        blank = blank && (text[y][i] == " " || text[y][i] == "\xC2\xA0");
      }
      // A run of only spaces or no-break spaces needs no text element, as its background is
      // already drawn. Otherwise textLength holds the run to the grid whatever the font: 10 cells
      // take 90 units.
      if (!blank)
        svg << "<text x=\"" << x * kCellWidth << "\" y=\"" << y * kCellHeight + 13 << "\" textLength=\""
            << (end - x) * kCellWidth << "\" lengthAdjust=\"spacingAndGlyphs\" xml:space=\"preserve\" fill=\""
            << kPalette[foreground(x)] << "\">" << run << "</text>\n";
      x = end;
    }
  }
  svg << "</svg>\n";
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << svg.str();
  // Closing writes out what is still buffered, so the test below also catches a failure there.
  out.close();
  if (!out) {
    std::cerr << "screen-svg: " << argv[2] << " could not be written\n";
    return 1;
  }
  return 0;
}
