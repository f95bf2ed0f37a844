// A damaged file base: each of EzyCom's files cut at random points or with random bytes
// written into the fields the program reads (a fixed seed). The run ends with the level given
// for that damage or completes; it never dies of a signal or hangs, a run that stops leaves the
// old file index, and every database left in place has records that fit its descriptions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "faults/fault_site.h"
#include "index/index_record.h"

namespace timbrel::faults {
namespace {

namespace fs = std::filesystem;

void Resize(const fs::path& file, std::uintmax_t size) { fs::resize_file(file, size); }

void Scribble(const fs::path& file, std::size_t from, std::size_t to, std::mt19937& rng) {
  std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
  to = std::min<std::size_t>(to, static_cast<std::size_t>(fs::file_size(file)));
  for (int i = 0; i < 16 && from < to; ++i) {
    io.seekp(static_cast<std::streamoff>(from + rng() % (to - from)));
    io.put(static_cast<char>(rng() % 256));
  }
}

// Index or alias records whose descriptions lie one after the other in their database.
struct Layout {
  std::string records, descriptions;
  std::size_t size, startAt, endAt;  // record size, offsets of DescStart and DescEnd
};
const Layout kLayouts[] = {
    {"KEM/DATA/FILES.IDX", "KEM/DATA/FILES.DSC", IndexRecord::kSize, 15, 19},
    {"KEM/CD/CDFILES.IDX", "KEM/CD/CDFILES.DSC", IndexRecord::kSize, 15, 19},
    {"KEM/ALIAS/MAGIC.IDX", "KEM/ALIAS/MAGIC.DSC", 100, 87, 91},
};

void ExpectConsistent(const Files& databases, const Layout& layout) {
  const std::string& records = databases.at(layout.records);
  ASSERT_EQ(records.size() % layout.size, 0u) << layout.records;
  const Bytes bytes(reinterpret_cast<const std::uint8_t*>(records.data()), records.size());
  std::int64_t next = 0;
  for (std::size_t at = 0; at < records.size(); at += layout.size) {
    ASSERT_EQ(GetI32(bytes, at + layout.startAt), next) << layout.records << " record " << at / layout.size;
    next = GetI32(bytes, at + layout.endAt);
  }
  EXPECT_EQ(next, static_cast<std::int64_t>(databases.at(layout.descriptions).size())) << layout.descriptions;
}

TEST(DamagedInputTest, ADamagedFileBaseEndsWithItsLevelOrCompletes) {
  FaultSite site({"README C:\\FILES\\P1\\F1V2.ZIP"});
  const fixture::Bbs base = GeneratedBase(6, 30, 50, 2);
  site.WriteBase(GeneratedBase(6, 30, 50, 1));
  ASSERT_EQ(site.Run({"-C", "-R"}).level, 0);
  const Files old = site.Databases();

  enum Damage { kCut, kScribble };
  const struct {
    std::string file;
    Damage damage;
    std::size_t from, to;  // the bytes scribbled on
    std::set<int> levels;  // what the run may end with
  } cases[] = {
      // A record file that ends before a record that is read: read error 100.
      {"EZY/CONFIG.EZY", kCut, 0, 0, {100}},
      {"EZY/CONSTANT.EZY", kCut, 0, 0, {100}},
      {"EZY/FILEPATH.EZY", kCut, 0, 0, {100}},
      {"EZY/FILES.EZY", kCut, 0, 0, {100}},
      // A partial file record is not read; a description cut short is reported and replaced.
      {"EZY/FILEBASE/AREA1/FLH00001.BBS", kCut, 0, 0, {0}},
      {"EZY/FILEBASE/AREA1/FLT00001.BBS", kCut, 0, 0, {0}},
      // The file base path: its files are then not found (1).
      {"EZY/CONFIG.EZY", kScribble, 513, 560, {0, 1}},
      // The version (1 at the gate), the number of areas (100 past the records' end) and flags.
      {"EZY/CONSTANT.EZY", kScribble, 0, 200, {0, 1, 100}},
      {"EZY/FILEPATH.EZY", kScribble, 0, 1u << 20, {0}},
      {"EZY/FILES.EZY", kScribble, 0, 1u << 20, {0}},
      {"EZY/FILEBASE/AREA1/FLH00001.BBS", kScribble, 0, 1u << 20, {0}},
      {"EZY/FILEBASE/AREA1/FLT00001.BBS", kScribble, 0, 1u << 20, {0}},
  };
  std::mt19937 rng(1994);
  for (const auto& c : cases) {
    for (int round = 0; round < 3; ++round) {
      site.WriteBase(base);
      site.PutDatabases(old);
      const fs::path file = site.root / c.file;
      if (c.damage == kCut) Resize(file, rng() % fs::file_size(file));
      else Scribble(file, c.from, c.to, rng);
      SCOPED_TRACE(c.file + (c.damage == kCut ? " cut, round " : " scribbled on, round ") + std::to_string(round));

      const Outcome outcome = site.Run({"-C", "-R"});
      ASSERT_TRUE(outcome.Exited()) << "signal " << outcome.signal << (outcome.hung ? ", hung" : "");
      EXPECT_TRUE(c.levels.contains(outcome.level)) << outcome.level << "\n" << outcome.output;
      const Files now = site.Databases();
      // The alias index, built before the file index, may be new when the file index stops.
      for (const Layout& layout : kLayouts) {
        const bool alias = layout.records.starts_with("KEM/ALIAS");
        if (outcome.level == 0 || alias) {
          ExpectConsistent(now, layout);
        } else {
          EXPECT_EQ(now.at(layout.records), old.at(layout.records)) << "a run that stopped changed it";
          EXPECT_EQ(now.at(layout.descriptions), old.at(layout.descriptions)) << "a run that stopped changed it";
        }
      }
    }
  }
}

// A KEM.CFG whose alias list is the log itself: with -DEBUG every alias read would add a log
// line that is an alias line too. The log is refused before anything is written to it, also on
// the first run, when neither is there yet and the run would read its own fresh log lines.
TEST(DamagedInputTest, AnAliasListThatIsTheLogIsRefused) {
  for (const bool firstRun : {false, true}) {
    SCOPED_TRACE(firstRun ? "first run" : "the log is there");
    FaultSite site;
    site.WriteBase(GeneratedBase(2, 5, 20, 1));
    std::ofstream(site.root / "KEM/KEM.CFG", std::ios::binary | std::ios::trunc)
        << "HomePath C:\\KEM\\\r\nLogFile C:\\KEM\\LOG\\TIMBREL.LOG\r\n"
           "AliasFile C:\\KEM\\ALIAS\\MAGIC.IDX\r\nAliasDescBase C:\\KEM\\ALIAS\\MAGIC.DSC\r\n"
           "AliasList C:\\KEM\\LOG\\TIMBREL.LOG\r\n";
    fs::remove(site.root / "KEM/LOG/TIMBREL.LOG");
    if (!firstRun)
      std::ofstream(site.root / "KEM/LOG/TIMBREL.LOG", std::ios::binary | std::ios::trunc)
          << "README C:\\FILES\\P1\\F0V1.ZIP\r\n";
    const Outcome outcome = site.Start({"-A", "-DEBUG"}).Wait(20);
    ASSERT_FALSE(outcome.hung) << "the alias list never ended";
    EXPECT_EQ(outcome.level, 1) << outcome.output;
    EXPECT_NE(outcome.output.find("LOGFILE is C:\\KEM\\LOG\\TIMBREL.LOG, a file the run reads"),
              std::string::npos)
        << outcome.output;
    if (firstRun) EXPECT_FALSE(fs::exists(site.root / "KEM/LOG/TIMBREL.LOG"));
    else EXPECT_LT(fs::file_size(site.root / "KEM/LOG/TIMBREL.LOG"), 4096u);
  }
}

// One alias list named a thousand times makes aliases without end, as duplicates stay: the
// heap runs out, and the stop says where it was.
TEST(DamagedInputTest, RunningOutOfMemorySaysWhatWasBeingRead) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
  std::vector<std::string> aliases;
  for (int i = 0; i < 20000; ++i)
    aliases.push_back("A" + std::to_string(i) + " C:\\FILES\\P1\\F" + std::to_string(i) + ".ZIP");
  FaultSite site(aliases);
  site.WriteBase(GeneratedBase(2, 5, 20, 1));
  std::string config = "HomePath C:\\KEM\\\r\nAliasFile C:\\KEM\\ALIAS\\MAGIC.IDX\r\n"
                       "AliasDescBase C:\\KEM\\ALIAS\\MAGIC.DSC\r\nLogFile C:\\KEM\\LOG\\TIMBREL.LOG\r\n";
  for (int i = 0; i < 1000; ++i) config += "AliasList C:\\KEM\\ALIAS.LST\r\n";
  std::ofstream(site.root / "KEM/KEM.CFG", std::ios::binary | std::ios::trunc) << config;
  Limits limits;
  limits.addressSpaceBytes = 384ull << 20;
  const Outcome outcome = site.Start({"-A"}, limits).Wait(60);
  ASSERT_TRUE(outcome.Exited()) << outcome.output;
  EXPECT_EQ(outcome.level, 203) << outcome.output;
  EXPECT_NE(outcome.output.find("Runtime error 203 at "), std::string::npos) << outcome.output;
  EXPECT_NE(outcome.output.find("timbrel: out of memory while reading the alias list C:\\KEM\\ALIAS.LST\n"),
            std::string::npos)
      << outcome.output;
}

}  // namespace
}  // namespace timbrel::faults
