// Buffered output with the code page 437 glyphs looked up in one table built at start.
#include "kemdump/output.h"

#include <array>
#include <charconv>

#include "platform/screen.h"
#include "run/json_writer.h"

namespace kemdump {

namespace {

// Collects table cells, numbers and JSON strings in one buffer and hands it to the stream once it
// holds 64 KiB or more. Code page 437 text goes byte by byte through a table of ready UTF-8 and
// JSON forms, so no character is converted twice. A table row is a series of Cell and Number calls
// closed by EndRow, which trims blanks back no further than rowStart_; Flush resets that mark
// together with the buffer.
struct Glyphs {
  std::array<std::string, 256> utf8;
  std::array<std::string, 256> json;
  Glyphs() {
    for (int c = 0; c < 256; ++c) {
      const char byte = static_cast<char>(c);
      utf8[c] = timbrel::platform::Cp437ToUtf8(std::string_view(&byte, 1));
      json[c] = utf8[c];
    }
    utf8['\r'] = "\r";
    json['\r'] = "\\r";
    json['"'] = "\\\"";
    json['\\'] = "\\\\";
  }
};

const Glyphs& Table() {
  static const Glyphs glyphs;
  return glyphs;
}

constexpr std::string_view kLineBreak = " \xE2\x86\xB5 ";  // U+21B5

}  // namespace

Out& Out::operator<<(std::int64_t n) {
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars has room.
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
}

void Out::Json(std::string_view cp437) {
  const Glyphs& g = Table();
  buffer_.push_back('"');
  // A char may be signed; the cast keeps bytes from 0x80 up from becoming negative indexes.
  for (char c : cp437) buffer_.append(g.json[static_cast<unsigned char>(c)]);
  buffer_.push_back('"');
  if (buffer_.size() >= kBlock) Flush();
}

void Out::JsonUtf8(std::string_view utf8) {
  timbrel::AppendJsonString(buffer_, utf8);
  if (buffer_.size() >= kBlock) Flush();
}

void Out::Cell(std::string_view cp437, int width) {
  const Glyphs& g = Table();
  int columns = 0;
  for (char c : cp437) {
    if (c == '\r') {
      buffer_.append(kLineBreak);
      columns += 3;
    } else {
      buffer_.append(g.utf8[static_cast<unsigned char>(c)]);
      ++columns;
    }
  }
  // With width 8, 5 glyphs get 3 + 2 blanks, while 10 glyphs are not cut and get just the 2.
  if (width > 0) buffer_.append(static_cast<std::size_t>(columns < width ? width - columns : 0) + 2, ' ');
}

void Out::Number(std::int64_t n, int width) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  const auto length = static_cast<int>(end - digits);
  if (length < width) buffer_.append(static_cast<std::size_t>(width - length), ' ');
  buffer_.append(digits, end);
  buffer_.append("  ");
}

void Out::EndRow() {
  while (buffer_.size() > rowStart_ && buffer_.back() == ' ') buffer_.pop_back();
  buffer_.push_back('\n');
  if (buffer_.size() >= kBlock) Flush();
  // Taken after the possible Flush, so the mark is 0 when the buffer has just been emptied.
  rowStart_ = buffer_.size();
}

void Out::Flush() {
  if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), stream_);
  std::fflush(stream_);
  buffer_.clear();
  rowStart_ = 0;
}

std::string Utf8(std::string_view cp437) {
  const Glyphs& g = Table();
  std::string out;
  for (char c : cp437) out += g.utf8[static_cast<unsigned char>(c)];
  return out;
}

}  // namespace kemdump
