// The JSON writer of the report and the check.
#include "run/json_writer.h"

#include "platform/screen.h"
#include "text/strings.h"

namespace timbrel {

// Called ahead of a key, a scalar or an opening bracket. A value after its key stays on the key's
// line, so it only clears the flag; otherwise it writes the comma, unless it is the level's first,
// and a new line indented two blanks per open level.
void JsonWriter::Value() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (levels_.empty()) return;
  if (!levels_.back().first) out_ += ",";
  levels_.back().first = false;
  out_ += "\n" + std::string(2 * levels_.size(), ' ');
}

void JsonWriter::Open(char c) {
  Value();
  out_ += c;
  // Pushed after Value() has run, so the bracket takes the outer level's indent and its members
  // the deeper one.
  levels_.push_back({true, c == '{' ? '}' : ']'});
}

JsonWriter& JsonWriter::Object() {
  Open('{');
  return *this;
}

JsonWriter& JsonWriter::Array() {
  Open('[');
  return *this;
}

JsonWriter& JsonWriter::End() {
  // Needs an open level, as back() on an empty vector is undefined. An empty level closes on the
  // same line, giving {} or [].
  const Level level = levels_.back();
  levels_.pop_back();
  if (!level.first) out_ += "\n" + std::string(2 * levels_.size(), ' ');
  out_ += level.close;
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
  Value();
  // The key is written without escaping, so it must hold no quote, backslash or control code.
  out_ += "\"" + std::string(key) + "\": ";
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::Text(std::string_view cp437) {
  // A carriage return is a description's line break, written as \r, not as its glyph.
  std::string utf8;
  for (char c : cp437) utf8 += c == '\r' ? std::string(1, c) : platform::Cp437ToUtf8(std::string_view(&c, 1));
  return Utf8(utf8);
}

JsonWriter& JsonWriter::Utf8(std::string_view utf8) {
  Value();
  AppendJsonString(out_, utf8);
  return *this;
}

JsonWriter& JsonWriter::Number(std::int64_t n) {
  Value();
  out_ += std::to_string(n);
  return *this;
}

JsonWriter& JsonWriter::Seconds(std::int64_t milliseconds) {
  Value();
  out_ += SecondsText(milliseconds);
  return *this;
}

JsonWriter& JsonWriter::Bool(bool b) {
  Value();
  out_ += b ? "true" : "false";
  return *this;
}

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    const std::size_t length = Utf8Length(text.substr(at));
    unsigned control = 0x100;  // none
    if (length == 1 && (c < 0x20 || c == 0x7F)) control = c;
    if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0)
      control = static_cast<unsigned char>(text[at + 1]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (control != 0x100) {
      out += "\\u00";
      out += kHex[control >> 4];
      out += kHex[control & 0xF];
    } else if (length == 0) {
      out += platform::Cp437ToUtf8(text.substr(at, 1));
      // The length is 0 here, so the loop must step one byte by itself or it would never end.
      ++at;
      continue;
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  out += '"';
}

std::string SecondsText(std::int64_t milliseconds) {
  // Adding 50 rounds to the nearest tenth and carries into the seconds: 960 gives 10 tenths,
  // "1.0".
  const std::int64_t tenths = (milliseconds + 50) / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace timbrel
