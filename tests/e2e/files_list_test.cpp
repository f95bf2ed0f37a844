// The callers' file list of --files-list and --files-html: what the index holds and nothing
// else, the text byte for byte, the page's index and escaping, and a list that cannot be
// written leaving the run's work alone.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fixture/fixture.h"
#include "support/test_bed.h"

namespace timbrel {
namespace {

using testing::TestBed;

// Sets up a BBS with one open area and one closed to callers, runs the program on it and checks
// the file lists it writes as text and as an HTML page. The constructor writes the whole
// installation into the bed, so a test only has to call Run and read the results back from there.
// Size, date, name and description of the sample files are chosen so that each shows up in the
// expected text. The later tests cover a list that cannot be written and a run that builds no file
// index.
struct ListSite {
  ListSite() {
    const fixture::DriveMap drives{{{'C', bed.root}}};
    fixture::Bbs bbs;
    bbs.fileBasePath = "C:\\EZY\\FILEBASE\\";
    bbs.paths = {fixture::Path{"C:\\FILES\\UP\\", "", 10, "", false, false, false},
                 fixture::Path{"C:\\FILES\\SYSOP\\", "", 10, "", false, false, false}};
    // The only file really on disk, and so the one that gets a date in the lists. Its two-line
    // description tests the continuation line.
    fixture::File readme{"README.TXT", 1200, 0, 0, "What\r\nthis", {}, {}, true};
    // Name and description hold the characters HTML must escape, and \x82 is é in code page 437.
    // The text list keeps that byte, the page has it as UTF-8. The two listed files make 1200 +
    // 51234 = 52434 bytes, the 51 KB of the last line.
    fixture::File tools{"T&<OOLS>.ZIP", 51234, 0, 0, "Caf\x82 <b>&</b>", {}, {}, false};
    fixture::File secret{"SECRET.ZIP", 10, 0, 0, "kept out", {}, {}, false};
    // The third value, false for the second area, is what keeps SECRET.ZIP out of the lists.
    bbs.areas = {fixture::Area{"Uploads", 1, true, {readme, tools}},
                 fixture::Area{"Sysop only", 2, false, {secret}}};
    fixture::WriteBbs(bbs, "C:\\EZY", drives);
    fixture::KemConfig kem;
    kem.lines = {"HomePath C:\\KEM\\",
                 "LogFile C:\\KEM\\TIMBREL.LOG",
                 "Database C:\\KEM\\FILES.IDX",
                 "DescBase C:\\KEM\\FILES.DSC",
                 "PathBase C:\\KEM\\FILES.PTH",
                 "CDIndex C:\\KEM\\CD.IDX",
                 "CDDescBase C:\\KEM\\CD.DSC",
                 "CDPathIndex C:\\KEM\\CD.PTH",
                 "AliasFile C:\\KEM\\MAGIC.IDX",
                 "AliasDescBase C:\\KEM\\MAGIC.DSC",
                 "Alias 1 README C:\\FILES\\UP\\README.TXT"};
    fixture::WriteKemConfig(kem, "C:\\KEM", drives);
    using namespace std::chrono;
    // Must follow WriteBbs, which creates the file; setting the time of a missing file throws. A
    // fixed time makes the expected date, 07-13-26, the same on every day the test runs.
    std::filesystem::last_write_time(
        bed.Host("FILES/UP/README.TXT"),
        file_clock::from_sys(sys_seconds{sys_days{year{2026} / July / 13}} + hours{12}));
  }

  testing::ProcessResult Run(std::vector<std::string> args) const {
    args.insert(args.begin(), "C:\\KEM");
    // TZ is fixed so that the host's time zone cannot move the file's date.
    return testing::RunBinary(args, {{"TIMBREL_DRIVE_C", bed.root.string()}, {"EZY", "C:\\EZY"}, {"TZ", "UTC"}},
                              bed.root);
  }

  TestBed bed;
};

TEST(FilesListTest, ListsWhatTheIndexHoldsAsTextAndPage) {
  ListSite site;
  const std::string text = (site.bed.root / "ALL.TXT").string(), page = (site.bed.root / "all.html").string();
  // One switch takes its file as the next argument and the other after '=', so both spellings are
  // covered.
  const testing::ProcessResult result = site.Run({"-C", "--files-list", text, "--files-html=" + page});
  ASSERT_EQ(result.level, 0) << result.output;

  // The area the security check keeps out is not in either list.
  EXPECT_EQ(site.bed.ReadFile("ALL.TXT"),
            "Files available by request\r\n"
            "==========================\r\n"
            "\r\n"
            "Area 1  Uploads\r\n"
            "---------------\r\n"
            "README.TXT        1200  07-13-26  What\r\n"
            "                                  his\r\n"
            "T&<OOLS>.ZIP     51234  --------  Caf\x82 <b>&</b>\r\n"
            "\r\n"
            "Magic names\r\n"
            "-----------\r\n"
            "README        C:\\FILES\\UP\\README.TXT\r\n"
            "\r\n"
            "2 files, 51 KB in 1 area; 1 magic name\r\n");

  const std::string html = site.bed.ReadFile("all.html");
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n")) << html;
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
  // The number in brackets is the area's count of files, and the link must match the id of the
  // section checked next.
  EXPECT_NE(html.find("<li><a href=\"#area1\">1 Uploads</a> (2)</li>"), std::string::npos) << html;
  EXPECT_NE(html.find("<section id=\"area1\">"), std::string::npos);
  // The date cell is empty for a file that is not on disk, where the text list has dashes.
  EXPECT_NE(html.find("<td class=\"name\">T&amp;&lt;OOLS&gt;.ZIP</td><td class=\"size\">51234</td><td "
                      "class=\"date\"></td><td class=\"desc\">Caf\xC3\xA9 &lt;b&gt;&amp;&lt;/b&gt;</td>"),
            std::string::npos)
      << html;
  // The page writes the year first, unlike the text list, and breaks the description at the same
  // place.
  EXPECT_NE(html.find("<td class=\"date\">2026-07-13</td><td class=\"desc\">What\nhis</td>"), std::string::npos);
  EXPECT_NE(html.find("<td class=\"name\">README</td><td class=\"name\">C:\\FILES\\UP\\README.TXT</td>"),
            std::string::npos);
  // Searches the whole page, so the closed area's file may not appear in the index or in a link
  // either.
  EXPECT_EQ(html.find("SECRET"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_TRUE(html.ends_with("</body>\n</html>\n"));
  // Only the lists themselves are left: no temporary beside them.
  for (const auto& entry : std::filesystem::directory_iterator(site.bed.root))
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST(FilesListTest, ListThatCannotBeWrittenLeavesTheRunsWork) {
  ListSite site;
  // The directory "missing" is never created, so opening the list fails while everything else in
  // the run can succeed.
  const testing::ProcessResult result =
      site.Run({"-C", "--files-list", (site.bed.root / "missing" / "ALL.TXT").string()});
  // A failed list is reported on standard error but does not change the exit level, and the index
  // built by -C stays.
  EXPECT_EQ(result.level, 0) << result.output;
  EXPECT_NE(result.errors.find("the file list " + (site.bed.root / "missing" / "ALL.TXT").string() +
                               " could not be written: No such file or directory"),
            std::string::npos)
      << result.errors;
  EXPECT_TRUE(site.bed.Exists("KEM/FILES.IDX"));
}

TEST(FilesListTest, NeedsARunThatBuildsTheIndex) {
  ListSite site;
  const testing::ProcessResult result = site.Run({"-A", "--files-list", (site.bed.root / "ALL.TXT").string()});
  EXPECT_EQ(result.level, 1);
  EXPECT_NE(result.errors.find("--files-list lists the file index: give -C or -R with it"), std::string::npos)
      << result.errors;
  // Neither the alias database that -A asks for nor the list exists: the switches are refused
  // before any of the run's work is done.
  EXPECT_FALSE(site.bed.Exists("KEM/MAGIC.IDX"));
  EXPECT_FALSE(site.bed.Exists("ALL.TXT"));
}

}  // namespace
}  // namespace timbrel
