// A strict JSON reader (RFC 8259, UTF-8 only, no lone surrogate) and the terminal rule.
#include "properties.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "text/strings.h"

namespace timbrel::fuzz {

namespace {

// Checks JSON by recursive descent over one string view, with at_ as the single cursor that every
// method moves forward. Document starts it and Value picks a method by the next character; Members
// calls Value again for nested content. A false result is final: the cursor is not put back, so a
// reader that has failed is of no further use. Text is decoded only when String is given somewhere
// to put it.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  bool Document() {
    Blanks();
    if (!Value(0)) return false;
    Blanks();
    // Anything left after the one value makes the document invalid. This is also what refuses
    // "01": Number stops after the 0 and the 1 remains.
    return at_ == s_.size();
  }

  bool String(std::string* value) {
    if (!Take('"')) return false;
    while (at_ < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      // Control characters must be escaped inside a string, so a raw line break or tab ends the
      // check here.
      if (c < 0x20) return false;
      if (c == '\\') {
        if (!Escape(value)) return false;
        continue;
      }
      const std::size_t n = Utf8Length(s_.substr(at_));
      // A length of 0 marks bytes that are not valid UTF-8; going on would also leave the cursor
      // standing still.
      if (n == 0) return false;
      if (value) value->append(s_.substr(at_, n));
      at_ += n;
    }
    return false;
  }

  bool AtEnd() const { return at_ == s_.size(); }

 private:
  bool Value(int depth) {
    // The outermost value has depth 0, so 65 nested arrays pass and a 66th is refused. The limit
    // keeps hostile nesting from exhausting the stack.
    if (depth > 64 || at_ >= s_.size()) return false;
    switch (s_[at_]) {
      case '{': return Members('}', depth, true);
      case '[': return Members(']', depth, false);
      case '"': return String(nullptr);
      case 't': return Word("true");
      case 'f': return Word("false");
      case 'n': return Word("null");
      default: return Number();
    }
  }

  bool Members(char close, int depth, bool object) {
    ++at_;
    Blanks();
    // An empty object or array can close only here. After a comma the loop demands another member,
    // so "[1,]" fails when Value meets the bracket.
    if (Take(close)) return true;
    for (;;) {
      if (object) {
        if (!String(nullptr)) return false;
        Blanks();
        if (!Take(':')) return false;
        Blanks();
      }
      if (!Value(depth + 1)) return false;
      Blanks();
      if (Take(close)) return true;
      if (!Take(',')) return false;
      Blanks();
    }
  }

  bool Escape(std::string* value) {
    ++at_;
    if (at_ >= s_.size()) return false;
    const char c = s_[at_++];
    // The two strings run in parallel: the character found at an index in the first stands for the
    // one at that index in the second, so n at index 5 gives a line feed.
    const std::string_view simple = "\"\\/bfnrt", meant = "\"\\/\b\f\n\r\t";
    if (const std::size_t i = simple.find(c); i != std::string_view::npos) {
      if (value) value->push_back(meant[i]);
      return true;
    }
    if (c != 'u') return false;
    unsigned u = 0;
    if (!Hex(u)) return false;
    // A low surrogate may only follow a high one, so one met first is refused.
    if (u >= 0xDC00 && u <= 0xDFFF) return false;
    if (u >= 0xD800 && u <= 0xDBFF) {
      unsigned low = 0;
      if (!Take('\\') || !Take('u') || !Hex(low) || low < 0xDC00 || low > 0xDFFF) return false;
      // Each half of the pair carries ten bits. For D83D DE00 that is 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
    }
    if (value) Append(*value, u);
    return true;
  }

  // Adds four digits onto u, which the caller must have set to 0.
  bool Hex(unsigned& u) {
    if (at_ + 4 > s_.size()) return false;
    for (int i = 0; i < 4; ++i) {
      const char c = s_[at_++];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      u = u * 16 + static_cast<unsigned>(d);
    }
    return true;
  }

  // Writes the code point as one to four UTF-8 bytes: the lead byte holds the top bits and each
  // byte after it six more. 0xE9, for example, becomes C3 A9.
  static void Append(std::string& out, unsigned u) {
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (u >> 18));
      out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }

  bool Number() {
    Take('-');
    // A leading 0 stands alone as the integer part; otherwise at least one digit is needed. A
    // character that starts no JSON value ends up here too and fails in Digits.
    if (Take('0')) {
    } else if (!Digits()) {
      return false;
    }
    if (Take('.') && !Digits()) return false;
    if (Take('e') || Take('E')) {
      // At most one sign is taken: the minus is tried only when there was no plus.
      if (!Take('+')) Take('-');
      if (!Digits()) return false;
    }
    return true;
  }

  bool Digits() {
    const std::size_t from = at_;
    while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
    return at_ > from;
  }

  bool Word(std::string_view word) {
    if (s_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool Take(char c) {
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  void Blanks() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
  }

  std::string_view s_;
  std::size_t at_ = 0;
};

}  // namespace

bool ValidJson(std::string_view document) { return Reader(document).Document(); }

bool JsonStringValue(std::string_view literal, std::string& value) {
  Reader reader(literal);
  // String appends, so old content must go first. After a false result, value may hold the part
  // decoded before the error.
  value.clear();
  return reader.String(&value) && reader.AtEnd();
}

bool TerminalSafe(std::string_view text) {
  for (std::size_t at = 0, n = 0; at < text.size(); at += n) {
    n = Utf8Length(text.substr(at));
    const auto c = static_cast<unsigned char>(text[at]);
    // Tested before the loop adds n, since a length of 0 would never move on.
    if (n == 0) return false;
    // CR and LF are the only control bytes let through; tab, ESC and DEL are refused.
    if (n == 1 && ((c < 0x20 && c != '\r' && c != '\n') || c == 0x7F)) return false;
    // U+0080 to U+009F are control characters as well, encoded as C2 80 to C2 9F. C2 9B, which
    // some terminals take as the start of a control sequence, is refused, while C2 A0 passes.
    if (n == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) return false;
  }
  return true;
}

void Require(bool holds, const char* what, std::string_view output) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %s\n--- output (%zu bytes) ---\n", what, output.size());
  // Shows at most 4000 bytes; the line above gives the full size. The abort that follows is what
  // makes the fuzzer record the input as a crash.
  std::fwrite(output.data(), 1, std::min<std::size_t>(output.size(), 4000), stderr);
  std::fprintf(stderr, "\n---\n");
  std::abort();
}

}  // namespace timbrel::fuzz
