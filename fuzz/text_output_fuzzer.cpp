// Where any bytes become text for a person or a parser: code page 437 and host bytes as UTF-8,
// JSON strings from both writers, kemdump's table cells, and the screen drawn plain and on a
// terminal. None of it may carry a control byte of the input, and every JSON string must read
// back as the text it was made from.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "kemdump/output.h"
#include "platform/screen.h"
#include "properties.h"
#include "run/json_writer.h"
#include "text/strings.h"

using namespace timbrel;
using fuzz::Require;

namespace {

// Utf8Length answering 0 marks a malformed sequence, and it has to end the walk: a step of 0 would
// never advance. Empty text counts as well formed.
bool WellFormed(std::string_view text) {
  for (std::size_t at = 0, n = 0; at < text.size(); at += n)
    if ((n = Utf8Length(text.substr(at))) == 0) return false;
  return true;
}

std::size_t CodePoints(std::string_view utf8) {
  std::size_t count = 0;
  // Continuation bytes (10xxxxxx) are skipped, so E2 96 88 counts once, for its E2. The count
  // means something only for well-formed text.
  for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// What a terminal shows of the program's own drawing: its CSI sequences taken out.
std::string WithoutOwnSequences(std::string_view drawn) {
  std::string rest;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    // Only a complete sequence goes: ESC, [, digits, semicolons or question marks, then a letter,
    // so ESC[2;3Hok leaves ok. A broken one keeps its ESC, which TerminalSafe then refuses.
    if (drawn[i] == '\x1b' && i + 1 < drawn.size() && drawn[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < drawn.size() && ((drawn[j] >= '0' && drawn[j] <= '9') || drawn[j] == ';' || drawn[j] == '?')) ++j;
      if (j < drawn.size() && ((drawn[j] >= 'A' && drawn[j] <= 'Z') || (drawn[j] >= 'a' && drawn[j] <= 'z'))) {
        // Stops on the final letter; the loop's own step passes it.
        i = j;
        continue;
      }
    }
    rest += drawn[i];
  }
  return rest;
}

std::string KemdumpOut(const auto& write) {
  char* buffer = nullptr;
  std::size_t length = 0;
  std::FILE* stream = ::open_memstream(&buffer, &length);
  if (stream == nullptr) std::abort();
  {
    // The inner scope ends the Out while its stream is still open. The text is taken only after
    // fclose, which brings buffer and length up to date; the buffer is then ours to free.
    kemdump::Out out(stream);
    write(out);
  }
  std::fclose(stream);
  std::string text(buffer, length);
  std::free(buffer);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string glyphs = platform::Cp437ToUtf8(input);
  // TerminalSafe lets CR and LF through, so they are ruled out separately here.
  Require(fuzz::TerminalSafe(glyphs) && glyphs.find_first_of("\r\n") == std::string::npos, "CP437 glyphs only", glyphs);
  Require(CodePoints(glyphs) == input.size(), "one glyph per byte", glyphs);
  const std::string host = platform::HostToUtf8(input);
  Require(fuzz::TerminalSafe(host) && host.find_first_of("\r\n") == std::string::npos, "host bytes shown safely", host);
  Require(platform::HostToUtf8(host) == host, "host text shown again unchanged", host);
  if (fuzz::TerminalSafe(input) && input.find_first_of("\r\n") == std::string::npos)
    Require(host == input, "printable UTF-8 kept", host);

  std::string literal;
  AppendJsonString(literal, input);
  std::string value;
  Require(fuzz::JsonStringValue(literal, value), "a JSON string", literal);
  // Malformed input cannot come back byte for byte from a UTF-8 value, so for it only the
  // literal's validity is required.
  if (WellFormed(input)) Require(value == input, "UTF-8 reads back as it was", literal);

  JsonWriter json;
  json.Object().Key("text").Text(input).Key("host").Utf8(input).Key("n").Number(static_cast<std::int64_t>(size));
  // The first End closes the array, the second the object.
  json.Key("s").Seconds(static_cast<std::int64_t>(size) * 77).Key("list").Array().Text(input).Bool(size % 2 == 0).End().End();
  Require(fuzz::ValidJson(json.Str()), "the writer's document", json.Str());

  const std::string dumped = KemdumpOut([&](kemdump::Out& out) {
    out << "{\"a\": ";
    out.Json(input);
    out << ", \"b\": ";
    out.JsonUtf8(input);
    out << "}\n";
  });
  Require(fuzz::ValidJson(dumped), "kemdump's JSON", dumped);
  const std::string cells = KemdumpOut([&](kemdump::Out& out) {
    out.Cell(input, 13);
    out.Cell(input, 0);
    out.EndRow();
  });
  // LF stays allowed in a table; only CR is ruled out on top of TerminalSafe.
  Require(fuzz::TerminalSafe(cells) && cells.find('\r') == std::string::npos, "kemdump's table", cells);

  std::ostringstream plain, drawn;
  {
    platform::Screen lines(platform::ScreenOutput::kPlain, &plain);
    platform::Screen terminal(platform::ScreenOutput::kTerminal, &drawn);
    for (platform::Screen* screen : {&lines, &terminal}) {
      screen->Window(2, 3, 79, 20);
      screen->WriteLine(input);
      // The cut may fall inside a multibyte character: 5 bytes are split into 2 here and 3 in the
      // later WriteLine.
      screen->Write(input.substr(0, size / 2));
      screen->StartPlainLine();
      screen->PlainNote(input);
      screen->WriteLine(input.substr(size / 2));
      screen->Flush();
    }
    Require(fuzz::TerminalSafe(lines.Dump()), "the screen's dump", lines.Dump());
  }
  // Both screens are gone by now, so anything written as they close is checked too.
  Require(fuzz::TerminalSafe(plain.str()), "plain lines", plain.str());
  Require(fuzz::TerminalSafe(WithoutOwnSequences(drawn.str())), "the terminal's drawing", drawn.str());
  return 0;
}
