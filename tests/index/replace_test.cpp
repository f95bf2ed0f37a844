// Temporary names, the creation of outputs, the replacement of a database that the request
// server may hold, and the stop for outputs that would share a temporary file.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "frame/run_context.h"
#include "index/replace.h"
#include "index_site.h"
#include "platform/files.h"

namespace timbrel {
namespace {

using testing::Holder;
using testing::IndexSite;

TEST(TemporaryName, KeepsDirectoryAndExtension) {
  const struct {
    std::string finalName, temporary;
  } cases[] = {
      {"C:\\KEM\\FILES.IDX", "C:\\KEM\\$EM.IDX"},
      {"FILES.IDX", "$EM.IDX"},
      {"C:\\KEM\\FILES", "C:\\KEM\\$EM"},
      {"C:FILES.IDX", "C:\\$EM.IDX"},
      {"C:\\KEM\\CD.IDX", "C:\\KEM\\$EM.IDX"},
      {"C:\\KEM.D\\FILES", "C:\\KEM.D\\$EM"},
      // Only the first 79 characters count: the extension beyond them is lost.
      {"C:\\" + std::string(72, 'D') + "\\F.IDX", "C:\\" + std::string(64, 'D')},
      {"C:\\" + std::string(60, 'D') + "\\LONGNAME.IDX", "C:\\" + std::string(60, 'D') + "\\$EM"},
  };
  for (const auto& c : cases) EXPECT_EQ(TemporaryName(c.finalName), c.temporary) << c.finalName;
  EXPECT_EQ(TemporaryName("C:\\KEM\\PW.LST", "$EP"), "C:\\KEM\\$EP.LST");
}

TEST(CreateOutput, EmptiesTheTemporaryFileAndHoldsItDenyAll) {
  IndexSite site;
  site.bed.WriteFile("KEM/$EM.IDX", "stale contents");
  platform::RecordFile file;
  ASSERT_TRUE(CreateOutput(site.ctx(), file, "C:\\KEM\\FILES.IDX", 23));
  EXPECT_EQ(file.FileSize(), 0);
  platform::SharedFile reader;
  EXPECT_EQ(reader.Open(*site.bed.files, "C:\\KEM\\$EM.IDX", platform::OpenMode::kReadDenyNone), 5);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(reader.Open(*site.bed.files, "C:\\KEM\\$EM.IDX", platform::OpenMode::kReadDenyNone), 0);
}

TEST(CreateOutput, MissingDirectoryIsARuntimeFailure) {
  IndexSite site;
  platform::RecordFile file;
  EXPECT_EQ(site.bed.StopLevel([&] { CreateOutput(site.ctx(), file, "C:\\NOWHERE\\FILES.IDX", 23); }), 3);
}

struct ReplaceCase {
  const char* what;
  bool oldExists;
  bool debug;
  std::vector<std::string> log;
};

TEST(ReplaceFile, PutsTheNewDatabaseInPlace) {
  const ReplaceCase cases[] = {
      {"first run", false, true, {"D Rename C:\\KEM\\$EM.IDX to C:\\KEM\\FILES.IDX"}},
      {"old database",
       true,
       true,
       {"D Delete C:\\KEM\\FILES.IDX - Request: 0", "D Rename C:\\KEM\\$EM.IDX to C:\\KEM\\FILES.IDX"}},
      {"no debug", true, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IndexSite site;
    site.Install();
    site.ctx().options.DebugMode = c.debug;
    if (c.oldExists) site.bed.WriteFile("KEM/FILES.IDX", "old");
    site.bed.WriteFile("KEM/$EM.IDX", "new");
    ReplaceFile(site.ctx(), "C:\\KEM\\FILES.IDX");
    EXPECT_EQ(site.bed.ReadFile("KEM/FILES.IDX"), "new");
    EXPECT_FALSE(site.bed.Exists("KEM/$EM.IDX"));
    EXPECT_EQ(site.Log(), c.log);
    EXPECT_TRUE(site.bed.system.delays.empty());
  }
}

// The server holds the old C:\KEM\FILES.IDX; the finished temporary database waits beside it.
class HeldDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    site.Install();
    site.bed.WriteFile("KEM/FILES.IDX", "old");
    site.bed.WriteFile("KEM/$EM.IDX", "new");
    holder.emplace(*site.bed.files, "C:\\KEM\\FILES.IDX");
    ASSERT_TRUE(holder->Held());
  }
  IndexSite site;
  std::optional<Holder> holder;
};

TEST_F(HeldDatabase, WaitsWhileTheServerHoldsTheOldDatabase) {
  Holder& server = *holder;
  site.bed.system.onDelay = [&](int waits) {
    if (waits == 3) server.Release();
  };
  ReplaceFile(site.ctx(), "C:\\KEM\\FILES.IDX");
  EXPECT_EQ(site.bed.system.delays, (std::vector<int>{500, 500, 500}));
  EXPECT_EQ(site.bed.ReadFile("KEM/FILES.IDX"), "new");
  EXPECT_TRUE(site.Logged("D Delete C:\\KEM\\FILES.IDX - Request: 3"));
}

TEST_F(HeldDatabase, GivesUpOnADatabaseHeldForGood) {
  Holder& server = *holder;
  EXPECT_EQ(site.bed.StopLevel([&] { ReplaceFile(site.ctx(), "C:\\KEM\\FILES.IDX"); }), 5);
  EXPECT_EQ(site.bed.system.delays.size(), 11u);
  server.Release();
  EXPECT_EQ(site.bed.ReadFile("KEM/FILES.IDX"), "old");
  EXPECT_EQ(site.bed.ReadFile("KEM/$EM.IDX"), "new");
  EXPECT_EQ(site.bed.system.tones.size(), 2u);
  EXPECT_TRUE(site.Shown("RuntimeError 5"));
}

TEST_F(HeldDatabase, ReleasedAtTheTwelfthAttemptIsReplaced) {
  Holder& server = *holder;
  site.bed.system.onDelay = [&](int waits) {
    if (waits == 11) server.Release();
  };
  ReplaceFile(site.ctx(), "C:\\KEM\\FILES.IDX");
  EXPECT_EQ(site.bed.ReadFile("KEM/FILES.IDX"), "new");
  EXPECT_TRUE(site.Logged("D Delete C:\\KEM\\FILES.IDX - Request: 11"));
}

TEST(ReplaceFile, FailuresEndTheRun) {
  {  // the temporary file is missing: nothing is renamed
    IndexSite site;
    site.Install();
    site.bed.WriteFile("KEM/FILES.IDX", "old");
    EXPECT_EQ(site.bed.StopLevel([&] { ReplaceFile(site.ctx(), "C:\\KEM\\FILES.IDX"); }), 2);
    EXPECT_EQ(site.bed.ReadFile("KEM/FILES.IDX"), "old");
  }
  {  // the database's directory is missing: the opening test fails with 3 at once
    IndexSite site;
    site.Install();
    EXPECT_EQ(site.bed.StopLevel([&] { ReplaceFile(site.ctx(), "C:\\NOWHERE\\FILES.IDX"); }), 3);
    EXPECT_TRUE(site.bed.system.delays.empty());
    EXPECT_TRUE(site.Shown("RuntimeError 3"));
  }
}

TEST(ReplaceFile, LongNamesCountByTheirFirst79Characters) {
  IndexSite site;
  site.Install();
  const std::string dir = "KEM/" + std::string(50, 'D');
  const std::string kept = "C:\\KEM\\" + std::string(50, 'D') + "\\ABCDEFGHIJKLMNOPQ.IDX";
  ASSERT_EQ(kept.size(), 79u);
  std::filesystem::create_directories(site.bed.Host(dir));
  site.bed.WriteFile(dir + "/$EM.IDX", "new");
  ReplaceFile(site.ctx(), kept + "ZZ");
  EXPECT_EQ(site.bed.ReadFile(dir + "/ABCDEFGHIJKLMNOPQ.IDX"), "new");
}

TEST(CheckTemporaryNames, StopsBeforeAnyOutputWhenTwoShareOne) {
  IndexSite site;
  site.Install();
  const PendingOutput apart[] = {{"DATABASE", TemporaryName("C:\\KEM\\FILES.IDX")},
                                 {"DESCBASE", TemporaryName("C:\\KEM\\FILES.DSC")}};
  CheckTemporaryNames(site.ctx(), apart);
  EXPECT_TRUE(site.Messages().empty());

  // Relative and lower-case spellings name the same file.
  const PendingOutput together[] = {{"DATABASE", TemporaryName("C:\\KEM\\FILES.IDX")},
                                    {"DESCBASE", TemporaryName("C:\\KEM\\FILES.DSC")},
                                    {"CDINDEX", TemporaryName("c:\\kem\\cd.idx")}};
  EXPECT_EQ(site.bed.StopLevel([&] { CheckTemporaryNames(site.ctx(), together); }), 1);
  const std::string text = "DATABASE and CDINDEX share the temporary file C:\\KEM\\$EM.IDX";
  EXPECT_EQ(site.Messages(), (std::vector<std::string>{text, "Exiting with Error 1"}));
  EXPECT_TRUE(site.Logged("! " + text));
  EXPECT_FALSE(site.bed.Exists("KEM/$EM.IDX"));
}

}  // namespace
}  // namespace timbrel
