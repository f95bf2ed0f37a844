// What a run changed for the callers: files and aliases added, removed and changed against the
// databases in place, by area, in the summary line and the report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture/fixture.h"
#include "support/test_bed.h"

namespace timbrel {
namespace {

using testing::TestBed;

// Builds a small BBS with two file areas and a KEM.CFG in a temporary directory that stands for
// drive C:, runs the real program on it and checks the counts of changes it prints and reports.
// Write must come before Run, and may be called again between runs: the databases the last run
// left in the bed are what the next run is compared with. ChangesOf then cuts the counts out of
// the JSON report in a form that can be compared as text.
struct ChangeSite {
  void Write(const std::vector<fixture::File>& uploads, const std::vector<fixture::File>& games,
             const std::string& aliasFile) {
    const fixture::DriveMap drives{{{'C', bed.root}}};
    fixture::Bbs bbs;
    bbs.fileBasePath = "C:\\EZY\\FILEBASE\\";
    bbs.paths = {fixture::Path{"C:\\FILES\\UP\\", "", 10, "", false, false, false},
                 fixture::Path{"C:\\FILES\\GAMES\\", "", 10, "", false, false, false}};
    bbs.areas = {fixture::Area{"Uploads", 1, true, uploads}, fixture::Area{"Games", 2, true, games}};
    fixture::WriteBbs(bbs, "C:\\EZY", drives);
    fixture::KemConfig kem;
    kem.lines = {"HomePath C:\\KEM\\", "LogFile C:\\KEM\\TIMBREL.LOG", "Database C:\\KEM\\FILES.IDX",
                 "DescBase C:\\KEM\\FILES.DSC", "PathBase C:\\KEM\\FILES.PTH", "AliasFile C:\\KEM\\MAGIC.IDX",
                 "AliasDescBase C:\\KEM\\MAGIC.DSC", "Alias 1 INFO " + aliasFile};
    fixture::WriteKemConfig(kem, "C:\\KEM", drives);
  }

  // The KEM.CFG directory goes in front of the switches, so callers pass switches only.
  testing::ProcessResult Run(std::vector<std::string> args) const {
    args.insert(args.begin(), "C:\\KEM");
    return testing::RunBinary(args, {{"TIMBREL_DRIVE_C", bed.root.string()}, {"EZY", "C:\\EZY"}}, bed.root);
  }

  TestBed bed;
};

// The report's "changes" object on one line, as `"key": value, ...`.
std::string ChangesOf(const std::string& report) {
  // The object is cut out by its neighbour: it ends where the "aliases" key begins, so the two
  // keys must stay in this order. A report without "changes" makes substr throw, which fails the
  // test.
  const std::size_t from = report.find("\"changes\""), to = report.find("\"aliases\"", from);
  std::string flat;
  bool blank = false;
  for (const char c : report.substr(from, to - from)) {
    if (c == '\n' || c == ' ') {
      blank = true;
      continue;
    }
    // A run of blanks becomes one space, written only when the next character arrives, so trailing
    // blanks vanish. None is kept just inside a brace or bracket: `{`, newline, `"a": 1`, newline,
    // `}` gives `{"a": 1}`.
    if (blank && !flat.empty() && flat.back() != '{' && flat.back() != '[' && c != '}' && c != ']') flat += ' ';
    blank = false;
    flat += c;
  }
  return flat;
}

fixture::File F(std::string name, std::string description, bool onDisk = false) {
  return {std::move(name), 1000, 0, 0, std::move(description), {}, {}, onDisk};
}

TEST(ChangesTest, CountsByAreaAgainstTheDatabasesInPlace) {
  ChangeSite site;
  // Three uploads, one game and the alias INFO make the five additions expected below.
  site.Write({F("A.ZIP", "first", true), F("B.ZIP", "second"), F("C.ZIP", "third")}, {F("G.ZIP", "a game")},
             "C:\\FILES\\UP\\A.ZIP");
  testing::ProcessResult first = site.Run({"-C", "--summary"});
  ASSERT_EQ(first.level, 0) << first.output;
  // Nothing was in place: every file and the alias are new.
  EXPECT_NE(first.Printed().find(", +5 -0 ~0 files, "), std::string::npos) << first.Printed();

  // B's description changes, C goes, D comes; the games stay; the alias gets another file.
  site.Write({F("A.ZIP", "first", true), F("B.ZIP", "second, fixed"), F("D.ZIP", "fourth", true)},
             {F("G.ZIP", "a game")}, "C:\\FILES\\UP\\D.ZIP");
  const std::string report = (site.bed.root / "report.json").string();
  testing::ProcessResult second = site.Run({"-C", "--summary", "--report", report});
  ASSERT_EQ(second.level, 0) << second.output;
  // One added is D.ZIP, one removed is C.ZIP, and the two changed are B.ZIP and the alias INFO.
  EXPECT_NE(second.Printed().find(", +1 -1 ~2 files, "), std::string::npos) << second.Printed();
  const std::string json = ChangesOf(site.bed.ReadFile("report.json"));
  EXPECT_NE(json.find(R"({"number": 1, "name": "Uploads", "added": 1, "removed": 1, "changed": 1})"), std::string::npos)
      << json;
  // Aliases belong to no file area, so their changes are counted under number 0 with an empty
  // name.
  EXPECT_NE(json.find(R"({"number": 0, "name": "", "added": 0, "removed": 0, "changed": 1})"), std::string::npos);
  EXPECT_EQ(json.find(R"("name": "Games")"), std::string::npos) << "an area without changes is not listed";
  // Each entry is searched for on its own, so their order in the list is not checked.
  for (const char* listed : {R"("change": "changed", "index": "alias", "area": 0, "name": "INFO")",
                             R"("change": "changed", "index": "file", "area": 1, "name": "B.ZIP")",
                             R"("change": "removed", "index": "file", "area": 1, "name": "C.ZIP")",
                             R"("change": "added", "index": "file", "area": 1, "name": "D.ZIP")"})
    EXPECT_NE(json.find(listed), std::string::npos) << listed << "\n" << json;

  // The same base again: nothing changed.
  testing::ProcessResult again = site.Run({"-C", "--report", report});
  ASSERT_EQ(again.level, 0);
  // The whole object is compared, so an extra or missing key fails too. The comma at the end is
  // the one before "aliases", where ChangesOf cuts.
  EXPECT_EQ(ChangesOf(site.bed.ReadFile("report.json")),
            R"("changes": {"counted": true, "added": 0, "removed": 0, "changed": 0, "areas": [], "listed": [], )"
            R"("unlisted": 0},)");
}

}  // namespace
}  // namespace timbrel
