// kemdump find, check and diff on the databases a run wrote for the sample BBS: every answer is
// compared with the bytes of those databases.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixture/fixture.h"
#include "index/alias_record.h"
#include "index/index_record.h"
#include "platform/screen.h"
#include "support/sample_site.h"
#include "text/codec.h"

namespace timbrel {
namespace {

namespace fs = std::filesystem;
using testing::SampleSite;

// Gives the decoders a byte view of the string without copying it, so the string must outlive the
// view. The callers below keep file contents in named variables before they slice records out of
// them.
Bytes View(const std::string& bytes) { return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}; }

// What kemdump shows for a stored text: code page 437 as UTF-8.
std::string U(std::string_view cp437) { return platform::Cp437ToUtf8(cp437); }
// Converts one byte at a time, which works because each code page 437 character is a single byte.
// A carriage return goes through unchanged instead of being handed to U, since code page 437 also
// has a printable glyph at that value and the expected text needs the control character.
std::string Description(std::string_view cp437) {
  std::string out;
  for (char c : cp437) out += c == '\r' ? std::string("\r") : U(std::string_view(&c, 1));
  return out;
}

// Each test gets its own fixture object and so its own site and fresh databases. The tests can
// therefore damage or replace database files without affecting one another.
class SampleKemdumpTest : public ::testing::Test {
 protected:
  // A fatal failure here makes the test framework skip the test body, so no test examines
  // databases that a failed run left behind.
  void SetUp() override { ASSERT_EQ(site.Run({"-C", "-R"}).level, 0); }
  SampleSite site;
};

// Decodes the databases independently and uses each answer's index name and record number to find
// the bytes it should have come from.
TEST_F(SampleKemdumpTest, FindAnswersFromTheDatabasesTheRunWrote) {
  const auto run = site.Kemdump({"--json", "find", site.kemDir, "*.ZIP", "NODE???.*", "pkzip"});
  ASSERT_EQ(run.level, 0) << run.output;
  const YAML::Node doc = YAML::Load(run.output);

  // Every .ZIP of both indexes and the one alias, nothing else.
  std::size_t expected = 1;
  for (const char* index : {"KEM/DATA/FILES.IDX", "KEM/CD/CDFILES.IDX"}) {
    const std::string bytes = site.bed.ReadFile(index);
    for (std::size_t k = 0; k < bytes.size() / IndexRecord::kSize; ++k)
      expected += IndexRecord::Decode(View(bytes).subspan(k * 23, 23)).FileName.View().ends_with(".ZIP");
  }
  ASSERT_EQ(doc["count"].as<std::size_t>(), expected);

  // One index with the description and path databases its records point into. An offset or path
  // number has meaning only within its own set, so the three must stay together. pathSize is the
  // stride between path records: 128 bytes for the file index and 169 for the CD index.
  struct Set {
    const char* index;
    std::string records, descriptions, paths;
    std::size_t pathSize;
  };
  const Set sets[] = {
      {"file", site.bed.ReadFile("KEM/DATA/FILES.IDX"), site.bed.ReadFile("KEM/DATA/FILES.DSC"),
       site.bed.ReadFile("KEM/DATA/FILES.PTH"), 128},
      {"cd", site.bed.ReadFile("KEM/CD/CDFILES.IDX"), site.bed.ReadFile("KEM/CD/CDFILES.DSC"),
       site.bed.ReadFile("KEM/CD/CDFILES.PTH"), 169},
  };
  // Shows that the alias branch ran. Without it, the loop would pass even if no answer came from
  // the alias index.
  bool alias = false;
  for (const YAML::Node& m : doc["records"]) {
    // The reported record number counts from zero within its own index. Record 2 of a file index
    // thus starts at byte 46, and record 2 of the alias index at byte 200.
    const auto k = m["record"].as<std::size_t>();
    if (m["index"].as<std::string>() == "alias") {
      const std::string bytes = site.bed.ReadFile("KEM/ALIAS/MAGIC.IDX");
      const AliasEntry entry = DecodeAliasRecord(View(bytes).subspan(k * 100, 100));
      EXPECT_EQ(m["name"].as<std::string>(), "PKZIP");
      EXPECT_EQ(m["name"].as<std::string>(), entry.AliasName.Str());
      EXPECT_EQ(m["directory"].as<std::string>(), entry.AliasPath.Str());
      // DescStart is the first byte and DescEnd the one after the last, so their difference is the
      // length: 40 and 65 give 25 bytes. The view into the file contents is used up within this
      // expression, because Description returns a string of its own.
      EXPECT_EQ(m["description"].as<std::string>(),
                Description(std::string_view(site.bed.ReadFile("KEM/ALIAS/MAGIC.DSC"))
                                .substr(static_cast<std::size_t>(entry.DescStart),
                                        static_cast<std::size_t>(entry.DescEnd - entry.DescStart))));
      alias = true;
      continue;
    }
    // Aliases have already left the loop through continue, so a name other than "file" is taken to
    // mean the CD index.
    const Set& set = m["index"].as<std::string>() == "file" ? sets[0] : sets[1];
    const IndexRecord r = IndexRecord::Decode(View(set.records).subspan(k * 23, 23));
    EXPECT_EQ(m["name"].as<std::string>(), r.FileName.Str());
    EXPECT_EQ(m["path"].as<std::uint16_t>(), r.PathNumber);
    // Path numbers count from one, unlike record numbers. Path 2 starts at byte 128 in the file
    // set and at byte 169 in the CD set; a number below one would have no record here.
    const auto path = View(set.paths).subspan((r.PathNumber - 1u) * set.pathSize, set.pathSize);
    // The directory is decoded with the same arguments for both sets, so the longer CD record
    // matters here only for where the next one starts.
    EXPECT_EQ(m["directory"].as<std::string>(), U(GetText<127>(path, 0, 128).View()));
    EXPECT_EQ(m["description"].as<std::string>(),
              Description(std::string_view(set.descriptions)
                              .substr(static_cast<std::size_t>(r.DescStart),
                                      static_cast<std::size_t>(r.DescEnd - r.DescStart))));
  }
  EXPECT_TRUE(alias);

  // The table puts the directory beside the path number; a name nobody has is exit 1.
  const auto table = site.Kemdump({"find", site.kemDir, "NODELIST.ZIP"});
  EXPECT_EQ(table.level, 0);
  EXPECT_NE(table.output.find("NODELIST.ZIP       1  C:\\FILES\\NODELIST\\"), std::string::npos) << table.output;
  EXPECT_EQ(site.Kemdump({"find", site.kemDir, "NOSUCH.*"}).level, 1);
}

// First holds the report on an intact set against the file sizes, then damages one file at a time
// and looks for the message that belongs to that damage.
TEST_F(SampleKemdumpTest, CheckPassesTheSetAndNamesEachFault) {
  const auto good = site.Kemdump({"--json", "check", site.kemDir});
  ASSERT_EQ(good.level, 0) << good.output;
  const YAML::Node doc = YAML::Load(good.output);
  EXPECT_EQ(doc["faultCount"].as<int>(), 0);
  const struct {
    const char* setting;
    const char* file;
    std::size_t recordSize;  // 0: a description database
  } expected[] = {{"DATABASE", "KEM/DATA/FILES.IDX", 23}, {"PATHBASE", "KEM/DATA/FILES.PTH", 128},
                  {"CDPATHINDEX", "KEM/CD/CDFILES.PTH", 169}, {"ALIASFILE", "KEM/ALIAS/MAGIC.IDX", 100},
                  {"ALIASDESCBASE", "KEM/ALIAS/MAGIC.DSC", 0}};
  for (const auto& e : expected) {
    // A setting absent from the report would otherwise skip every comparison inside the loop and
    // go unnoticed.
    bool seen = false;
    for (const YAML::Node& r : doc["records"]) {
      if (r["setting"].as<std::string>() != e.setting) continue;
      seen = true;
      const std::size_t size = site.bed.ReadFile(e.file).size();
      EXPECT_TRUE(r["present"].as<bool>());
      EXPECT_EQ(r["bytes"].as<std::size_t>(), size);
      if (e.recordSize) {
        EXPECT_EQ(r["records"].as<std::size_t>(), size / e.recordSize) << e.setting;
      }
    }
    EXPECT_TRUE(seen) << e.setting;
  }
  // This pins the order of the report too: the entry at position 7, counted from zero, must carry
  // the number of alias records.
  EXPECT_EQ(doc["records"][7]["records"].as<std::size_t>(), site.bed.ReadFile("KEM/ALIAS/MAGIC.IDX").size() / 100);

  const std::string index = site.bed.ReadFile("KEM/DATA/FILES.IDX");
  const std::string descriptions = site.bed.ReadFile("KEM/DATA/FILES.DSC");
  const std::string paths = site.bed.ReadFile("KEM/DATA/FILES.PTH");
  std::string farPath = index;
  // The expected message reads 99, so this byte is the low half of the number and the high half is
  // zero in the sample. The sample has fewer than 99 path records, which is what puts the number
  // out of range.
  farPath[13] = 99;  // record 0's path number
  // Each case changes a single file. Cutting one byte from the descriptions leaves the last
  // record's DescEnd beyond the file. Swapping the first two 23-byte index records keeps the size
  // and every record intact, so just the order of the descriptions gives it away. One extra byte
  // on the path database leaves a remainder of 1 after division by 128.
  const struct {
    const char* what;
    const char* file;
    std::string bytes;  // empty: the file is removed
    std::string fault;
  } cases[] = {
      {"a description database one byte short", "KEM/DATA/FILES.DSC", descriptions.substr(0, descriptions.size() - 1),
       "past the end of C:\\KEM\\DATA\\FILES.DSC"},
      {"trailing description bytes", "KEM/DATA/FILES.DSC", descriptions + "x",
       "DESCBASE C:\\KEM\\DATA\\FILES.DSC: " + std::to_string(descriptions.size() + 1) + " bytes, but the descriptions"},
      {"a path number outside PATHBASE", "KEM/DATA/FILES.IDX", farPath,
       "DATABASE C:\\KEM\\DATA\\FILES.IDX record 0: PathNumber 99 outside PATHBASE C:\\KEM\\DATA\\FILES.PTH (" +
           std::to_string(paths.size() / 128) + " records)"},
      {"descriptions out of their chain", "KEM/DATA/FILES.IDX", index.substr(23, 23) + index.substr(0, 23) + index.substr(46),
       "DATABASE C:\\KEM\\DATA\\FILES.IDX record 0: DescStart"},
      {"a partial record", "KEM/DATA/FILES.PTH", paths + "x", "is not a multiple of the 128-byte record"},
      {"a missing path database", "KEM/DATA/FILES.PTH", "", "PATHBASE C:\\KEM\\DATA\\FILES.PTH is missing beside DATABASE"},
  };
  for (const auto& c : cases) {
    const std::string before = site.bed.ReadFile(c.file);
    // An empty string stands for removal, so this table cannot describe a file that exists with no
    // bytes in it.
    if (c.bytes.empty()) fs::remove(site.bed.Host(c.file));
    else site.bed.WriteFile(c.file, c.bytes);
    const auto run = site.Kemdump({"check", site.kemDir});
    // The checks in this loop are non-fatal on purpose of control flow: a failing case still
    // reaches the line that restores its file.
    EXPECT_EQ(run.level, 1) << c.what << "\n" << run.output;
    EXPECT_NE(run.output.find(c.fault), std::string::npos) << c.what << "\n" << run.output;
    // Puts the original bytes back, recreating the file if it was removed. The cases share one
    // site, so damage left here would show up in the following cases as well.
    site.bed.WriteFile(c.file, before);
  }
}

TEST_F(SampleKemdumpTest, DiffTellsWhatChangedLastNight) {
  // Last night's set: a copy of the databases in C:\OLD with its own KEM.CFG.
  std::string config = site.bed.ReadFile("KEM/KEM.CFG");
  for (std::size_t at; (at = config.find("C:\\KEM\\DATA\\")) != std::string::npos;) config.replace(at, 11, "C:\\OLD\\");
  // The CD and alias settings are not rewritten, so both configurations still name the same files
  // for those and differences can come only from the file index set.
  site.bed.WriteFile("OLD/KEM.CFG", config);
  for (const char* f : {"FILES.IDX", "FILES.DSC", "FILES.PTH"})
    site.bed.WriteFile(std::string("OLD/") + f, site.bed.ReadFile(std::string("KEM/DATA/") + f));
  EXPECT_EQ(site.Kemdump({"diff", "C:\\OLD", site.kemDir}).level, 0);

  // Yesterday the last file was not there and the first lay in path 2.
  std::string old = site.bed.ReadFile("OLD/FILES.IDX");
  // Both records are decoded before the bytes change. The first keeps its present path number for
  // the later comparison, and the last would be gone after the resize.
  const IndexRecord first = IndexRecord::Decode(View(old).subspan(0, 23));
  const IndexRecord last = IndexRecord::Decode(View(old).subspan(old.size() - 23, 23));
  // Byte 13 holds the first record's path number, as in the check test. The sample's first file
  // must lie in a path other than 2, or this would change nothing.
  old[13] = 2;
  old.resize(old.size() - 23);
  site.bed.WriteFile("OLD/FILES.IDX", old);
  std::string descriptions = site.bed.ReadFile("OLD/FILES.DSC");
  // Cuts the removed record's text as well, so the older set stays consistent. With a last
  // description from 500 to 560, the file shrinks to 500 bytes, where the record before it ends.
  descriptions.resize(static_cast<std::size_t>(last.DescStart));
  site.bed.WriteFile("OLD/FILES.DSC", descriptions);

  const auto run = site.Kemdump({"--json", "diff", "C:\\OLD", site.kemDir});
  ASSERT_EQ(run.level, 1) << run.output;
  const YAML::Node doc = YAML::Load(run.output);
  ASSERT_EQ(doc["count"].as<int>(), 2) << run.output;
  const std::string paths = site.bed.ReadFile("KEM/DATA/FILES.PTH");
  // Turns a path number, counted from one, into its directory text: 2 reads bytes 128 to 255. It
  // serves the older set too, because that path database is an unaltered copy.
  auto directory = [&](int k) { return U(GetText<127>(View(paths).subspan((k - 1) * 128u, 128), 0, 128).View()); };
  // With the count fixed at two, the entries may come in either order; whatever is not "changed"
  // has to be the added file.
  for (const YAML::Node& c : doc["records"]) {
    if (c["change"].as<std::string>() == "changed") {
      EXPECT_EQ(c["name"].as<std::string>(), first.FileName.Str());
      EXPECT_EQ(c["old"]["directory"].as<std::string>(), directory(2));
      EXPECT_EQ(c["new"]["directory"].as<std::string>(), directory(first.PathNumber));
    } else {
      EXPECT_EQ(c["change"].as<std::string>(), "added");
      EXPECT_EQ(c["name"].as<std::string>(), last.FileName.Str());
      EXPECT_EQ(c["new"]["directory"].as<std::string>(), directory(last.PathNumber));
    }
  }

  // Two database files alone: names and path numbers.
  const auto files = site.Kemdump({"diff", site.bed.Host("OLD/FILES.IDX").string(),
                                   site.bed.Host("KEM/DATA/FILES.IDX").string()});
  EXPECT_EQ(files.level, 1);
  // The older state of a changed record is listed under "was", so the moved file is looked for
  // there and the new one under "added".
  EXPECT_NE(files.output.find("was     file   " + first.FileName.Str()), std::string::npos) << files.output;
  EXPECT_NE(files.output.find("added   file   " + last.FileName.Str()), std::string::npos) << files.output;
}

}  // namespace
}  // namespace timbrel
