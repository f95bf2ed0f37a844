// kemdump's output: one buffer written to stdout in large blocks, code page 437 shown as UTF-8
// in table cells and JSON strings, so that a million records print in well under a second.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kemdump {

class Out {
 public:
  explicit Out(std::FILE* stream = stdout) : stream_(stream) {}
  ~Out() { Flush(); }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  Out& operator<<(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kBlock) Flush();
    return *this;
  }
  Out& operator<<(char c) {
    buffer_.push_back(c);
    return *this;
  }
  Out& operator<<(std::int64_t n);
  Out& operator<<(int n) { return *this << static_cast<std::int64_t>(n); }
  Out& operator<<(std::uint32_t n) { return *this << static_cast<std::int64_t>(n); }
  Out& operator<<(std::uint16_t n) { return *this << static_cast<std::int64_t>(n); }
  Out& operator<<(std::size_t n) { return *this << static_cast<std::int64_t>(n); }

  // A code page 437 text as a JSON string, a carriage return written as \r.
  void Json(std::string_view cp437);
  // A UTF-8 text as a JSON string; bytes of no UTF-8 character show as code page 437 glyphs.
  void JsonUtf8(std::string_view utf8);
  // A code page 437 text in a table column of `width` glyphs (0: the last, free column); a
  // carriage return, the line break of a description, shows as " ↵ ".
  void Cell(std::string_view cp437, int width);
  void Number(std::int64_t n, int width);  // right-aligned
  void EndRow();                           // trailing blanks removed, then a line end

  void Flush();

 private:
  static constexpr std::size_t kBlock = 1 << 16;
  std::FILE* stream_;
  std::string buffer_;
  std::size_t rowStart_ = 0;
};

// Code page 437 to UTF-8, a carriage return kept as it is.
std::string Utf8(std::string_view cp437);

}  // namespace kemdump
