// JSON strings from any bytes: what a parser reads back is what the text says, and the document
// is valid UTF-8 whatever the BBS or the host hold.
#include "run/json_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace timbrel {
namespace {

TEST(JsonStringTest, EveryByteGivesValidUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"a\rb\nc\x01\x1B\x7F", R"("a\rb\nc\u0001\u001b\u007f")"},
      {"\xC2\x9B" "2J", R"("\u009b2J")"},                           // a C1 control as UTF-8
      {"/srv/K\xC3\x84M", "\"/srv/K\xC3\x84M\""},                     // UTF-8 kept
      {"/srv/K\x8EM/\x9B", "\"/srv/K\xC3\x84M/\xC2\xA2\""},           // code page 437 bytes as glyphs
      {"\xE2\x82\"", "\"\xCE\x93\xC3\xA9\\\"\""},                    // a cut character before a quote
  };
  for (const auto& [text, json] : cases) {
    std::string out;
    AppendJsonString(out, text);
    EXPECT_EQ(out, json) << text;
  }
}

TEST(JsonStringTest, CodePage437TextsKeepTheirLineBreaks) {
  JsonWriter json;
  json.Object().Key("name").Text("K\x8EM\x1B\r").Key("host").Utf8("/srv/K\x8EM").End();
  EXPECT_EQ(json.Str(), "{\n  \"name\": \"K\xC3\x84M\xE2\x86\x90\\r\",\n  \"host\": \"/srv/K\xC3\x84M\"\n}\n");
}

}  // namespace
}  // namespace timbrel
