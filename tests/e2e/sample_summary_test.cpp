// --quiet and --report on the sample BBS: the one line and the JSON report are checked against
// the databases and the log the run wrote, and a run with --report shows what a plain run shows.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "index/index_record.h"
#include "support/sample_site.h"
#include "text/codec.h"

namespace timbrel {
namespace {

namespace fs = std::filesystem;
using testing::SampleSite;

// Compared with the whole stored description, so a text that merely contains these words does not
// count as missing.
constexpr std::string_view kNoDescription = ">> No Description found <<";

// The view borrows the string's bytes, so the string has to stay alive while records are decoded
// from it.
Bytes View(const std::string& bytes) { return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}; }

// Keeps decoded records beside the text they point into. Description returns a view into that
// text, valid while this object lives and its descriptions stay unchanged; DescEnd is exclusive.
struct Index {
  std::vector<IndexRecord> records;
  std::string descriptions;
  std::string_view Description(const IndexRecord& r) const {
    return std::string_view(descriptions).substr(static_cast<std::size_t>(r.DescStart),
                                                 static_cast<std::size_t>(r.DescEnd - r.DescStart));
  }
};

// Both names must belong to the same set, since the offsets in the records refer to that
// description file. The loop takes whole 23-byte records, so 50 bytes would give two records and
// leave the last 4 bytes unread.
Index ReadIndex(const SampleSite& site, const std::string& index, const std::string& descriptions) {
  Index i;
  const std::string bytes = site.bed.ReadFile(index);
  for (std::size_t k = 0; k + 23 <= bytes.size(); k += 23) i.records.push_back(IndexRecord::Decode(View(bytes).subspan(k, 23)));
  i.descriptions = site.bed.ReadFile(descriptions);
  return i;
}

// Counts placeholders in the records from "from" up to, but not including, from + count. Records
// are indexed without a bounds check, so the caller must keep the range inside the index.
std::size_t Missing(const Index& index, std::size_t from, std::size_t count) {
  std::size_t missing = 0;
  for (std::size_t k = from; k < from + count; ++k) missing += index.Description(index.records[k]) == kNoDescription;
  return missing;
}

TEST(SampleSummaryTest, TheQuietLineAndTheReportTellWhatTheRunWrote) {
  SampleSite site;
  const fs::path report = site.bed.root / "report.json";
  const auto run = site.Run({"-C", "-R", "--quiet", "--report", report.string()});
  ASSERT_EQ(run.level, 0) << run.output;

  const Index files = ReadIndex(site, "KEM/DATA/FILES.IDX", "KEM/DATA/FILES.DSC");
  const Index cd = ReadIndex(site, "KEM/CD/CDFILES.IDX", "KEM/CD/CDFILES.DSC");
  const std::size_t aliases = site.bed.ReadFile("KEM/ALIAS/MAGIC.IDX").size() / 100;
  const std::size_t missing = Missing(files, 0, files.records.size()) + Missing(cd, 0, cd.records.size());
  // The message starts after a 12-character prefix in each log line. "Alias File not found " is 21
  // characters long, so the alias text begins at 12 + 21 = 33. The length test keeps the first
  // substr within the line.
  std::vector<std::string> notFound;
  for (const std::string& line : site.bed.LogLines("KEM/LOG/TIMBREL.LOG"))
    if (line.size() > 12 && line.substr(12).starts_with("Alias File not found ")) notFound.push_back(line.substr(33));
  // Fatal because the quiet line below expects exactly one, and notFound[0] is read near the end.
  ASSERT_EQ(notFound.size(), 1u);

  // One line and nothing else, its figures counted from the databases the run wrote.
  const std::regex quiet("timbrel: ok, " + std::to_string(files.records.size() + cd.records.size()) +
                         " files in 36 areas, " + std::to_string(cd.records.size()) + " CD files, " +
                         std::to_string(aliases) + " aliases \\(1 not found\\), " + std::to_string(missing) +
                         " without description, [0-9]+\\.[0-9] s\n");
  // The pattern has to match the entire output, so an extra line before or after fails. The
  // elapsed time is matched by shape alone.
  EXPECT_TRUE(std::regex_match(run.output, quiet)) << run.output;
  // Fixed figures catch a run whose databases and summary agree but are both wrong. The 63 files
  // include the 16 on CD, which leaves 47 in the file index.
  EXPECT_EQ(run.output.substr(0, 52), "timbrel: ok, 63 files in 36 areas, 16 CD files, 7 al");

  const YAML::Node doc = YAML::LoadFile(report.string());
  EXPECT_EQ(doc["errorLevel"].as<int>(), 0);
  EXPECT_EQ(doc["failure"].as<std::string>(), "");
  EXPECT_TRUE(doc["options"]["compileCdIndex"].as<bool>());
  EXPECT_EQ(doc["options"]["configDirectory"].as<std::string>(), "C:\\KEM\\");

  // Every database the run put in place, with its size and records as they are on disk.
  const std::map<std::string, std::pair<std::string, std::size_t>> written = {
      {"ALIASFILE", {"KEM/ALIAS/MAGIC.IDX", 100}}, {"ALIASDESCBASE", {"KEM/ALIAS/MAGIC.DSC", 0}},
      {"PATHBASE", {"KEM/DATA/FILES.PTH", 128}},   {"DATABASE", {"KEM/DATA/FILES.IDX", 23}},
      {"DESCBASE", {"KEM/DATA/FILES.DSC", 0}},     {"CDPATHINDEX", {"KEM/CD/CDFILES.PTH", 169}},
      {"CDINDEX", {"KEM/CD/CDFILES.IDX", 23}},     {"CDDESCBASE", {"KEM/CD/CDFILES.DSC", 0}}};
  ASSERT_EQ(doc["databases"].size(), written.size());
  for (const YAML::Node& d : doc["databases"]) {
    // A setting outside the table makes at() throw and fails the test. A record size of 0 marks a
    // description database, which has no fixed records to count.
    const auto& [file, recordSize] = written.at(d["setting"].as<std::string>());
    const std::size_t size = site.bed.ReadFile(file).size();
    EXPECT_EQ(d["bytes"].as<std::size_t>(), size) << file;
    if (recordSize) {
      EXPECT_EQ(d["records"].as<std::size_t>(), size / recordSize) << file;
    }
  }

  // The areas in number order: each taken area's files are the next records of each index.
  std::size_t at[2] = {0, 0}, stored = 0;
  int taken = 0;
  for (const YAML::Node& a : doc["areas"]) {
    const auto n = a["stored"].as<std::size_t>(), onCd = a["cdStored"].as<std::size_t>();
    if (!a["taken"].as<bool>()) {
      EXPECT_EQ(n, 0u);
      continue;
    }
    ++taken;
    // The stored figure includes the CD files, so they are subtracted for the file index: 5 stored
    // with 2 on CD means the next 3 file records and the next 2 CD records.
    const std::size_t counts[2] = {n - onCd, onCd};
    std::size_t areaMissing = 0;
    for (int isCd = 0; isCd < 2; ++isCd) {
      const Index& index = isCd ? cd : files;
      // Must come before the call to Missing, which would otherwise read past the records if an
      // area claimed too many.
      ASSERT_LE(at[isCd] + counts[isCd], index.records.size());
      areaMissing += Missing(index, at[isCd], counts[isCd]);
      at[isCd] += counts[isCd];
    }
    EXPECT_EQ(a["descriptionsMissing"].as<std::size_t>(), areaMissing) << a["number"];
    stored += n;
  }
  // Both positions must end exactly at the end of their index, so no record is left that the areas
  // do not account for.
  EXPECT_EQ(at[0], files.records.size());
  EXPECT_EQ(at[1], cd.records.size());
  EXPECT_EQ(taken, 36);
  EXPECT_EQ(doc["files"]["stored"].as<std::size_t>(), stored);
  EXPECT_EQ(doc["files"]["descriptionsMissing"].as<std::size_t>(), missing);
  EXPECT_GT(doc["files"]["descriptionsDamaged"].as<int>(), 0);  // the sample has damaged ones
  std::size_t skipped = 0;
  for (const YAML::Node& a : doc["areas"])
    for (const char* reason : {"neverIndexed", "offline", "pathRefused"}) skipped += a["skipped"][reason].as<std::size_t>();
  EXPECT_GT(skipped, 0u);  // and files it leaves out
  EXPECT_EQ(doc["aliases"]["written"].as<std::size_t>(), aliases);
  ASSERT_EQ(doc["aliases"]["notFound"].size(), 1u);
  EXPECT_EQ(doc["aliases"]["notFound"][0].as<std::string>(), notFound[0]);
  EXPECT_EQ(doc["waits"].size(), 0u);
  // The report's temporary name must be gone once the run has ended.
  EXPECT_FALSE(fs::exists(report.string() + ".tmp"));
}

// Any number of databases may go to NUL: the report names each by its own setting.
TEST(SampleSummaryTest, DatabasesOfOneNameAreReportedEachByItsSetting) {
  SampleSite site;
  std::string config = site.bed.ReadFile("KEM/KEM.CFG");
  for (const std::string key : {"Database ", "DescBase ", "CDIndex "}) {
    const std::size_t at = config.find("\n" + key) + 1;
    config.replace(at, config.find('\r', at) - at, key + "NUL");
  }
  site.bed.WriteFile("KEM/KEM.CFG", config);
  const fs::path report = site.bed.root / "report.json";
  const auto run = site.Run({"-C", "-A-", "--report", report.string()});
  ASSERT_EQ(run.level, 0) << run.output;
  const YAML::Node doc = YAML::LoadFile(report.string());
  std::vector<std::string> settings;
  for (const YAML::Node& d : doc["databases"]) settings.push_back(d["setting"].as<std::string>() + " " + d["name"].as<std::string>());
  EXPECT_EQ(settings, (std::vector<std::string>{"PATHBASE C:\\KEM\\DATA\\FILES.PTH", "DATABASE NUL", "DESCBASE NUL"}));
  EXPECT_EQ(doc["databases"][1]["records"].as<int>(), 0);
}

TEST(SampleSummaryTest, AReportLeavesTheOutputAsItWasAndAStopIsReportedToo) {
  SampleSite site;
  const fs::path report = site.bed.root / "report.json";
  // Replaces each time of day, and each heap figure with the rest of its line, by fixed words, so
  // 12:34:56 becomes hh:mm:ss. All other text must still agree exactly.
  auto masked = [](std::string text) {  // the clock and the heap figures differ from run to run
    text = std::regex_replace(text, std::regex("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]"), "hh:mm:ss");
    return std::regex_replace(text, std::regex("(Used|\xE2\x96\xA0) [0-9]+.*"), "(memory)");
  };
  const auto plain = site.Run({"-C", "-R"});
  // Runs on the same site as the plain run, so the databases from that run are already in place
  // when this one starts.
  const auto reported = site.Run({"-C", "-R", "--report", report.string()});
  EXPECT_EQ(reported.level, 0);
  EXPECT_EQ(masked(reported.output), masked(plain.output));
  EXPECT_TRUE(fs::exists(report));

  // A KEM.CFG that is not there: the stop's own words, in the line and in the report.
  const auto stopped = site.RunIn("C:\\NONE", {"-C", "--quiet", "--report", report.string()});
  EXPECT_EQ(stopped.level, 2);
  EXPECT_EQ(stopped.Printed(), "timbrel: error level 2: Could not find KEM.CFG !\n");
  // The path is the one the successful run reported to, so level 2 here also shows that the
  // stopped run replaced the earlier report.
  const YAML::Node doc = YAML::LoadFile(report.string());
  EXPECT_EQ(doc["errorLevel"].as<int>(), 2);
  EXPECT_EQ(doc["failure"].as<std::string>(), "Could not find KEM.CFG !");
  EXPECT_EQ(doc["databases"].size(), 0u);

  EXPECT_EQ(site.Run({"--quiet"}).output, "timbrel: error level 1: no work given, the usage text was shown\n");
  EXPECT_EQ(site.Run({"-C", "--report"}).level, 1);  // the option without its file
}

// --quiet is silent after a clean run, as cron mails any output; --summary always has its line;
// a mistyped option is refused before the run reads or writes anything.
TEST(SampleSummaryTest, QuietOnlyWhenThereIsSomethingToTell) {
  SampleSite site;
  const std::string list = "-P" + site.kemDir + "PW.INC";
  const auto clean = site.Run({list, "--quiet"});
  EXPECT_EQ(clean.level, 0);
  EXPECT_EQ(clean.output, "");
  const auto summary = site.Run({list, "--summary"});
  EXPECT_TRUE(summary.output.starts_with("timbrel: ok, ")) << summary.output;
  // A missing alias file is worth telling.
  EXPECT_TRUE(site.Run({"-A", "--quiet"}).output.starts_with("timbrel: ok, 7 aliases (1 not found)"));

  fs::remove(site.bed.root / "KEM/LOG/TIMBREL.LOG");
  const auto refused = site.Run({"-C", "--chek"});
  EXPECT_EQ(refused.level, 1);
  EXPECT_EQ(refused.output, "timbrel: unknown option --chek (did you mean --check?)\n");
  EXPECT_FALSE(fs::exists(site.bed.root / "KEM/LOG/TIMBREL.LOG"));
  EXPECT_EQ(site.Run({"--dry-run", "-C"}).errors, "timbrel: unknown option --dry-run\n");
}

}  // namespace
}  // namespace timbrel
