// Names a stranger can give the BBS or the host: every JSON document stays valid UTF-8 and no
// such name reaches a terminal as a control byte.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/sample_site.h"
#include "text/strings.h"

namespace timbrel {
namespace {

using testing::SampleSite;

bool ValidUtf8(std::string_view text) {
  for (std::size_t at = 0, n = 0; at < text.size(); at += n)
    if ((n = Utf8Length(text.substr(at))) == 0) return false;
  return true;
}

// What a terminal could take as a command: a control code but the line end, DEL, a C1 control
// as UTF-8, or any byte of no UTF-8 character (a raw 0x9B is CSI to an 8-bit terminal).
bool HoldsControls(std::string_view text) {
  for (std::size_t at = 0, n = 0; at < text.size(); at += n) {
    n = Utf8Length(text.substr(at));
    const auto c = static_cast<unsigned char>(text[at]);
    if (n == 0 || (n == 1 && ((c < 0x20 && c != '\n') || c == 0x7F))) return true;
    if (n == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) return true;
  }
  return false;
}

TEST(HostileNamesTest, JsonStaysUtf8AndKemdumpShowsControlBytesAsGlyphs) {
  SampleSite site;
  // KEM.CFG in a directory whose host name holds a code page 437 byte (Ä), naming a database
  // whose name carries a terminal title sequence and a C1 CSI, with an alias line the run
  // warns of, quoting it.
  std::string config = site.bed.ReadFile("KEM/KEM.CFG");
  const std::string database = "Database        C:\\KEM\\DATA\\FILES.IDX";
  config.replace(config.find(database), database.size(), "Database        C:\\KEM\\DATA\\X\x1B]0;OWNED\x07\x9B" "2J.IDX");
  site.bed.WriteFile("KEM/K\x8EM/KEM.CFG", config + "Alias 9 X\x1B[2J\x9B\r\n");
  const std::string kemDir = "C:\\KEM\\K\x8EM";
  const std::string shownDir = "K\xC3\x84M";

  const auto check = site.RunIn(kemDir, {"--check", "--json", "-C"});
  EXPECT_TRUE(ValidUtf8(check.Printed())) << check.Printed();
  EXPECT_NE(check.Printed().find(shownDir + "/KEM.CFG\""), std::string::npos) << check.Printed();
  EXPECT_FALSE(HoldsControls(check.errors)) << check.errors;
  EXPECT_NE(check.errors.find("X\xE2\x86\x90[2J\xC2\xA2"), std::string::npos) << check.errors;
  EXPECT_NE(check.Printed().find("X\xE2\x86\x90]0;OWNED\xE2\x80\xA2\xC2\xA2" "2J.IDX"), std::string::npos) << check.Printed();

  // The database is not there yet beside its description database: a fault that names it.
  site.bed.WriteFile("KEM/DATA/FILES.DSC", "");
  const auto table = site.Kemdump({"check", kemDir});
  EXPECT_EQ(table.level, 1) << table.output;
  EXPECT_NE(table.errors.find("X\xE2\x86\x90]0;OWNED\xE2\x80\xA2\xC2\xA2" "2J.IDX is missing"), std::string::npos)
      << table.errors;
  EXPECT_FALSE(HoldsControls(table.errors)) << table.errors;
  const auto json = site.Kemdump({"--json", "check", kemDir});
  EXPECT_TRUE(ValidUtf8(json.Printed())) << json.Printed();
  EXPECT_NE(json.Printed().find(shownDir), std::string::npos);
  EXPECT_EQ(json.Printed().find('\x1B'), std::string::npos);

  // The run writes the database under that name; its report names the directory.
  const std::string report = site.bed.Host("report.json").string();
  EXPECT_FALSE(HoldsControls(site.RunIn(kemDir, {"-C", "--report", report}).errors));
  EXPECT_TRUE(ValidUtf8(site.bed.ReadFile("report.json")));
  EXPECT_NE(site.bed.ReadFile("report.json").find(shownDir), std::string::npos);

  const auto unreadable = site.Kemdump({"paths", site.bed.Host("NO\x1B[2J\x8E").string()});
  EXPECT_EQ(unreadable.level, 2);
  EXPECT_NE(unreadable.errors.find("NO\xE2\x86\x90[2J\xC3\x84"), std::string::npos) << unreadable.errors;
}

}  // namespace
}  // namespace timbrel
