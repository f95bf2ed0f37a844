// A JSON document written member by member, two blanks of indent per level; texts from the
// BBS and KEM.CFG (code page 437) are converted to UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace timbrel {

class JsonWriter {
 public:
  JsonWriter& Object();  // opens {
  JsonWriter& Array();   // opens [
  JsonWriter& End();     // closes the innermost
  JsonWriter& Key(std::string_view key);
  JsonWriter& Text(std::string_view cp437);
  JsonWriter& Utf8(std::string_view utf8);  // as AppendJsonString writes it
  JsonWriter& Number(std::int64_t n);
  JsonWriter& Seconds(std::int64_t milliseconds);  // one decimal
  JsonWriter& Bool(bool b);
  // The document, ended by a line end.
  std::string Str() const { return out_ + "\n"; }

 private:
  void Value();  // the separator and indent before a value
  void Open(char c);
  std::string out_;
  struct Level {
    bool first;  // no member written yet
    char close;
  };
  std::vector<Level> levels_;
  bool afterKey_ = false;
};

// text as a JSON string, quotes included, valid UTF-8 whatever the bytes: each well-formed
// UTF-8 character is kept, a control code (C1 and DEL too) escaped, and every byte of no
// well-formed character (a host name in code page 437, say) written as its code page 437 glyph.
void AppendJsonString(std::string& out, std::string_view text);

// One decimal of a duration: 1234 gives "1.2".
std::string SecondsText(std::int64_t milliseconds);

}  // namespace timbrel
