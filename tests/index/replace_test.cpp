// Temporary names, the creation of outputs, the replacement of a database that the request
// server may hold, sets replaced whole or not at all, and the stops for names that cannot be
// written as given.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "frame/run_context.h"
#include "index/replace.h"
#include "index_site.h"
#include "platform/dos_error.h"
#include "platform/files.h"

namespace timbrel {
namespace {

using testing::Holder;
using testing::IndexSite;

// The base name is replaced by $EM; directory and extension stay. A bare drive gets a backslash,
// so C:FILES.IDX becomes C:\$EM.IDX. The two long rows both end at 67 characters: 3 + 64 leaves no
// room for $EM at all, and 3 + 60 + 1 + 3 leaves none for .IDX.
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
      // '/' separates like '\\'.
      {"C:/KEM/DATA/FILES.IDX", "C:/KEM/DATA/$EM.IDX"},
      {"C:\\KEM/FILES.IDX", "C:\\KEM/$EM.IDX"},
      {"C:/KEM.D/FILES", "C:/KEM.D/$EM"},
  };
  for (const auto& c : cases) EXPECT_EQ(TemporaryName(c.finalName), c.temporary) << c.finalName;
}

TEST(ListTemporaryName, KeepsTheListsWholeDirectory) {
  // With drive and backslashes the directory has 68 characters. TemporaryName would stop at 67,
  // but a list's temporary name keeps the directory whole and reaches 75 with $EP.INC.
  const std::string deep = "C:\\" + std::string(64, 'D') + "\\";
  const struct {
    std::string finalName, temporary;
  } cases[] = {
      {"C:\\KEM\\PW.LST", "C:\\KEM\\$EP.LST"},
      {"PW.LST", "$EP.LST"},
      {"C:/KEM/PW.LST", "C:/KEM/$EP.LST"},
      {deep + "PW.INC", deep + "$EP.INC"},
  };
  for (const auto& c : cases) EXPECT_EQ(ListTemporaryName(c.finalName, "$EP"), c.temporary) << c.finalName;
}

TEST(CreateOutput, EmptiesTheTemporaryFileAndHoldsItDenyAll) {
  IndexSite site;
  // Options and settings must be set before the first call of Pending, which builds its object
  // from them once and returns the same one afterwards.
  site.ctx().options.CompileIndices = true;
  site.bed.WriteFile("KEM/$EM.IDX", "stale contents");
  platform::RecordFile file;
  ASSERT_TRUE(site.Pending().Create(site.ctx(), file, "DATABASE"));
  EXPECT_EQ(site.Pending().CreatedTemporaries(), std::vector<std::string>{"C:\\KEM\\$EM.IDX"});
  EXPECT_EQ(file.FileSize(), 0);
  platform::SharedFile reader;
  // 5 is the DOS error for access denied: even a reader that denies nothing to others is kept out
  // until the output is closed. The same open then gives 0.
  EXPECT_EQ(reader.Open(*site.bed.files, "C:\\KEM\\$EM.IDX", platform::OpenMode::kReadDenyNone), 5);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(reader.Open(*site.bed.files, "C:\\KEM\\$EM.IDX", platform::OpenMode::kReadDenyNone), 0);
  reader.Close();
  // Removal deletes the file and also empties the list of created names.
  site.Pending().RemoveCreatedTemporaries(*site.bed.files);
  EXPECT_FALSE(site.bed.Exists("KEM/$EM.IDX"));
  EXPECT_TRUE(site.Pending().CreatedTemporaries().empty());
}

TEST(CreateOutput, MissingDirectoryIsARuntimeFailure) {
  IndexSite site;
  site.ctx().options.CompileIndices = true;
  site.config.settings.DATABASE = "C:\\NOWHERE\\FILES.IDX";
  platform::RecordFile file;
  EXPECT_EQ(site.bed.StopLevel([&] { site.Pending().Create(site.ctx(), file, "DATABASE"); }), 3);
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
    // IndexSite starts with debug mode on, so the last case has to turn it off to see both D
    // records go.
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

// The server reads the new database as it read the old one: owner, group and mode are kept; a
// new database takes its directory's group. Owners other than the run's need root.
TEST(ReplaceFile, KeepsTheOwnerGroupAndModeOfTheFileItReplaces) {
  const bool root = ::geteuid() == 0;
  const struct {
    const char* what;
    bool oldExists;
    mode_t oldMode, expected;
  } cases[] = {
      {"group-writable", true, 0664, 0664},
      {"owner only", true, 0600, 0600},
      {"set-id bits are not carried", true, 06755, 0755},
      {"new", false, 0, 0644},
  };
  // The umask belongs to the whole process, so it is set back after the loop. With 022 a new file
  // of mode 0666 ends as the expected 0644, whatever umask the tests were started with.
  const mode_t umask = ::umask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IndexSite site;
    site.Install();
    const std::string old = site.bed.Host("KEM/FILES.IDX").string();
    if (root) {
      // -1 leaves the owner alone. Group 65533 differs from the old file's 65534, so the check
      // below tells which of the two the new database took.
      ASSERT_EQ(::chown(site.bed.Host("KEM").c_str(), static_cast<uid_t>(-1), 65533), 0);
    }
    if (c.oldExists) {
      site.bed.WriteFile("KEM/FILES.IDX", "old");
      if (root) {
        ASSERT_EQ(::chown(old.c_str(), 65534, 65534), 0);
      }
      // The mode has to be set after the owner: on Linux a change of owner can clear the set-id
      // bits of an executable file. 06755 would then be 0755 before ReplaceFile ran, and the case
      // would test nothing.
      ASSERT_EQ(::chmod(old.c_str(), c.oldMode), 0);
    }
    site.bed.WriteFile("KEM/$EM.IDX", "new");
    ReplaceFile(site.ctx(), "C:\\KEM\\FILES.IDX");
    struct stat st {};
    ASSERT_EQ(::stat(old.c_str(), &st), 0);
    // The mask takes in the set-id bits, which 0777 would hide.
    EXPECT_EQ(st.st_mode & 07777, c.expected);
    if (root) {
      EXPECT_EQ(st.st_uid, c.oldExists ? 65534u : 0u);
      EXPECT_EQ(st.st_gid, c.oldExists ? 65534u : 65533u);
    }
  }
  ::umask(umask);
}

// The server holds the old C:\KEM\FILES.IDX; the finished temporary database waits beside it.
class HeldDatabase : public ::testing::Test {
 protected:
  // The old file must exist before the holder opens it, and Held must be true before a test
  // starts, or nothing would be locked and no wait would happen. Holder opens the file in a child
  // process, so the lock belongs to another process, as the server's does.
  void SetUp() override {
    site.Install();
    site.bed.WriteFile("KEM/FILES.IDX", "old");
    site.bed.WriteFile("KEM/$EM.IDX", "new");
    holder.emplace(*site.bed.files, "C:\\KEM\\FILES.IDX");
    ASSERT_TRUE(holder->Held());
  }
  IndexSite site;
  // Declared after site, so destroyed before it: the child process ends while the test bed still
  // exists.
  std::optional<Holder> holder;
};

TEST_F(HeldDatabase, WaitsWhileTheServerHoldsTheOldDatabase) {
  Holder& server = *holder;
  // The callback gets the number of the wait. Attempts 1 to 3 fail, each followed by a wait of
  // 500; the file is released in the third wait and attempt 4 succeeds. The Request number in the
  // log counts the waits, so it is 3.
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
  // Twelve attempts have eleven waits between them; after the last failure the run ends without
  // waiting again.
  EXPECT_EQ(site.bed.system.delays.size(), 11u);
  server.Release();
  // Both files survive the failure: the old database keeps its place and the new one its temporary
  // name.
  EXPECT_EQ(site.bed.ReadFile("KEM/FILES.IDX"), "old");
  EXPECT_EQ(site.bed.ReadFile("KEM/$EM.IDX"), "new");
  EXPECT_EQ(site.bed.system.tones.size(), 2u);
  EXPECT_TRUE(site.Shown("RuntimeError 5"));
}

TEST_F(HeldDatabase, ReleasedAtTheTwelfthAttemptIsReplaced) {
  Holder& server = *holder;
  site.bed.system.onDelay = [&](int waits) {
    // This is the last wait that can still help, because the twelfth attempt is the final one.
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
    // Level 2 is the DOS error for a file not found. The old database must outlive it, so the
    // missing temporary file has to be noticed before the old one is deleted.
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
  {  // a directory at the database's name is no lock: it fails with 5 at once
    IndexSite site;
    site.Install();
    site.bed.WriteFile("KEM/$EM.IDX", "new");
    // A directory gives the same 5 as a held file, so the number alone cannot decide whether
    // waiting makes sense.
    std::filesystem::create_directories(site.bed.Host("KEM/FILES.IDX"));
    EXPECT_EQ(site.bed.StopLevel([&] { ReplaceFile(site.ctx(), "C:\\KEM\\FILES.IDX"); }), 5);
    EXPECT_TRUE(site.bed.system.delays.empty());
    EXPECT_EQ(site.bed.ReadFile("KEM/$EM.IDX"), "new");
  }
}

TEST(ReplaceFile, LongNamesCountByTheirFirst79Characters) {
  IndexSite site;
  site.Install();
  const std::string dir = "KEM/" + std::string(50, 'D');
  // 7 + 50 + 1 + 21 = 79 characters, exactly the limit, so the ZZ appended below lies wholly
  // beyond it and must not count.
  const std::string kept = "C:\\KEM\\" + std::string(50, 'D') + "\\ABCDEFGHIJKLMNOPQ.IDX";
  ASSERT_EQ(kept.size(), 79u);
  std::filesystem::create_directories(site.bed.Host(dir));
  site.bed.WriteFile(dir + "/$EM.IDX", "new");
  ReplaceFile(site.ctx(), kept + "ZZ");
  // The name is what DOS stores for it.
  EXPECT_EQ(site.bed.ReadFile(dir + "/ABCDEFGH.IDX"), "new");
}

// A set stays in place only when every byte of it is the same, wherever in a large file the
// one that differs lies.
TEST(PendingDatabases, ASetIsKeptOnlyWhenAllOfItIsTheSame) {
  const std::string bytes(300 * 1024 + 7, 'x');
  // npos stands for no difference. The others change one byte at the start, well inside and at the
  // very end of 307207 bytes. The odd 7 bytes leave a partial block at the end, so a comparison
  // that stopped early or skipped that tail would be caught.
  for (const std::size_t differs : {std::string::npos, std::size_t{0}, std::size_t{200 * 1024}, bytes.size() - 1}) {
    SCOPED_TRACE(differs);
    IndexSite site;
    site.ctx().options.CompileAliasIndex = true;
    site.Install();
    std::string old = bytes;
    if (differs != std::string::npos) old[differs] = 'y';
    site.bed.WriteFile("KEM/ALIAS.AIX", old);
    site.bed.WriteFile("KEM/ALIAS.ADS", "descriptions");
    platform::RecordFile index, descriptions;
    ASSERT_TRUE(site.Pending().Create(site.ctx(), index, "ALIASFILE"));
    ASSERT_TRUE(site.Pending().Create(site.ctx(), descriptions, "ALIASDESCBASE"));
    ASSERT_EQ(index.WriteBytes(0, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())), dos::kOk);
    ASSERT_EQ(descriptions.WriteBytes(0, std::span(reinterpret_cast<const std::uint8_t*>("descriptions"), 12)), dos::kOk);
    ASSERT_EQ(index.Finish(), dos::kOk);
    ASSERT_EQ(descriptions.Finish(), dos::kOk);
    site.Pending().Replace(site.ctx(), OutputSet::kAliasIndex);
    // The contents are right whether the file was kept or replaced, so only the log record below
    // tells the two apart. EXPECT_TRUE keeps a failure from printing 300 KB of text.
    EXPECT_TRUE(site.bed.ReadFile("KEM/ALIAS.AIX") == bytes);
    EXPECT_EQ(site.Logged(". C:\\KEM\\ALIAS.AIX and the rest of its set unchanged, not replaced"),
              differs == std::string::npos);
  }
}

// Names that cannot be written as given stop the run with level 1 before any output exists.
TEST(PendingDatabases, NamesThatCannotBeWrittenAsGivenStopTheRun) {
  // Each configure changes one thing in a setup that is otherwise in order. Names are compared by
  // the file they lead to: c:\kem\..\kem\cd.idx and K:\CD.IDX both lie in the host's KEM
  // directory, and the message uses the C: spelling. Of the two cut keys only DESCBASE, which
  // names an output, is reported.
  const struct {
    const char* what;
    std::function<void(RunOptions&, ServerSettings&)> configure;
    std::vector<std::string> texts;  // empty: the run goes on
  } cases[] = {
      {"apart", [](RunOptions&, ServerSettings&) {}, {}},
      {"relative and lower-case spellings",
       [](RunOptions&, ServerSettings& s) { s.CDINDEX = "c:\\kem\\..\\kem\\cd.idx"; },
       {"DATABASE and CDINDEX share the temporary file C:\\KEM\\$EM.IDX"}},
      {"two drives on one host directory",
       [](RunOptions&, ServerSettings& s) { s.CDINDEX = "K:\\CD.IDX"; },
       {"DATABASE and CDINDEX share the temporary file C:\\KEM\\$EM.IDX"}},
      {"a list and a database on one file",
       [](RunOptions& o, ServerSettings&) { o.PasswordListFile = "K:\\FILES.PTH"; },
       {"PATHBASE and -P share the file C:\\KEM\\FILES.PTH"}},
      {"-P and -L on one file",
       [](RunOptions& o, ServerSettings&) { o.PathCheckListFile = "C:\\KEM\\PW.INC"; },
       {"-P and -L share the file C:\\KEM\\PW.INC"}},
      {"a cut setting",
       [](RunOptions&, ServerSettings& s) { s.CutKeys = {"DESCBASE", "HOMEPATH"}; },
       {"DESCBASE in KEM.CFG is longer than 67 characters"}},
      {"a cut list name",
       [](RunOptions& o, ServerSettings&) { o.CutSwitches = {"-L"}; },
       {"-L file name is longer than 79 characters"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IndexSite site;
    // Slot 0 is drive A, so C is slot 2 and K slot 10. K: points into the directory that C:\KEM
    // also names, which gives one file two DOS names.
    std::array<std::string, 26> drives{};
    drives['C' - 'A'] = site.bed.root.string();
    drives['K' - 'A'] = (site.bed.root / "KEM").string();
    *site.bed.files = platform::DosFileSystem(drives, site.bed.root.string());
    RunOptions& o = site.ctx().options;
    o.CompileIndices = o.CompileCdIndex = o.CreatePasswordList = o.CreatePathCheckList = true;
    o.PasswordListFile = "C:\\KEM\\PW.INC";
    o.PathCheckListFile = "C:\\KEM\\PATHS.LST";
    site.config.settings.CDINDEX = "C:\\KEM\\CD.CIX";
    c.configure(site.ctx().options, site.config.settings);
    site.Install();
    const int level = site.bed.StopLevel([&] { site.Pending(); });
    if (c.texts.empty()) {
      EXPECT_EQ(level, -1);
      EXPECT_TRUE(site.Messages().empty());
      continue;
    }
    EXPECT_EQ(level, 1);
    std::vector<std::string> shown = c.texts;
    // The window must hold the expected texts and this line and nothing more, so a clash reported
    // twice would fail.
    shown.push_back("Exiting with Error 1");
    EXPECT_EQ(site.Messages(), shown);
    for (const std::string& text : c.texts) EXPECT_TRUE(site.Logged("! " + text)) << text;
    EXPECT_TRUE(std::filesystem::is_empty(site.bed.Host("KEM")) ||
                !std::filesystem::exists(site.bed.Host("KEM/$EM.IDX")));
    EXPECT_FALSE(site.bed.Exists("KEM/PW.INC"));
  }
}

// Links planted at two temporary names are taken away, never followed: one target behind both
// is no reason to stop.
TEST(PendingDatabases, LinksAtTwoTemporaryNamesShareNothing) {
  IndexSite site;
  RunOptions& o = site.ctx().options;
  o.CompileIndices = o.CompileCdIndex = true;
  // CDINDEX gets a directory of its own, so the two temporary paths differ although both end in
  // $EM.IDX. Only the links below lead them to one file, and a comparison that followed the links
  // would stop the run.
  site.config.settings.CDINDEX = "C:\\KEM\\CD\\CD.IDX";
  site.Install();
  std::filesystem::create_directories(site.bed.Host("KEM/CD"));
  site.bed.WriteFile("TARGET", "kept");
  std::filesystem::create_symlink(site.bed.Host("TARGET"), site.bed.Host("KEM/$EM.IDX"));
  std::filesystem::create_symlink(site.bed.Host("TARGET"), site.bed.Host("KEM/CD/$EM.IDX"));
  EXPECT_EQ(site.bed.StopLevel([&] { site.Pending(); }), -1);
  EXPECT_TRUE(site.Messages().empty());
}

// The two sets of databases the server reads together, each with one of its old databases
// in the server's hands: the set goes into place whole or not at all.
struct SetCase {
  const char* what;
  OutputSet set;
  std::vector<std::string> databases;  // below C:\KEM, in the order they are replaced
  // Not the first of its set: FILES.DSC is third of six and ALIAS.ADS second of two. A replacement
  // that went one by one would already have changed a database when it met the lock.
  std::string held;
};

// GoogleTest builds the test names from this, so the text may hold only letters, digits and
// underscores and must differ from set to set.
std::string SetName(const ::testing::TestParamInfo<SetCase>& set) { return set.param.what; }

class HeldSet : public ::testing::TestWithParam<SetCase> {
 protected:
  void SetUp() override {
    RunOptions& o = site.ctx().options;
    o.CompileIndices = o.CompileCdIndex = o.CompileAliasIndex = true;
    site.Install();
    for (const std::string& name : GetParam().databases) {
      site.bed.WriteFile("KEM/" + name, "old " + name);
      // A bare name gives a bare temporary name, $EM.PTH for FILES.PTH. The extensions within a
      // set differ, so its temporary files do not collide.
      site.bed.WriteFile("KEM/" + TemporaryName(name), "new " + name);
    }
    holder.emplace(*site.bed.files, "C:\\KEM\\" + GetParam().held);
    ASSERT_TRUE(holder->Held());
  }

  // Each database old or new, in the set's order.
  std::vector<std::string> Contents() const {
    std::vector<std::string> contents;
    for (const std::string& name : GetParam().databases) contents.push_back(site.bed.ReadFile("KEM/" + name));
    return contents;
  }
  // What Contents must equal when the set has one age, such as "old ALIAS.AIX", "old ALIAS.ADS". A
  // set that was replaced in part equals neither All("old") nor All("new").
  std::vector<std::string> All(const std::string& age) const {
    std::vector<std::string> contents;
    for (const std::string& name : GetParam().databases) contents.push_back(age + " " + name);
    return contents;
  }

  IndexSite site;
  std::optional<Holder> holder;
};

TEST_P(HeldSet, HeldForGoodNothingOfTheSetIsReplaced) {
  EXPECT_EQ(site.bed.StopLevel([&] { site.Pending().Replace(site.ctx(), GetParam().set); }), 5);
  EXPECT_EQ(site.bed.system.delays.size(), 11u);
  holder->Release();
  EXPECT_EQ(Contents(), All("old"));
  EXPECT_TRUE(site.Logged("! Could not Delete C:\\KEM\\" + GetParam().held));
  EXPECT_TRUE(site.Shown("RuntimeError 5"));
  // No rename may be recorded, not even for the databases that come before the held one.
  for (const auto& line : site.Log()) EXPECT_EQ(line.find("D Rename"), std::string::npos) << line;
}

TEST_P(HeldSet, HeldForThreeWaitsTheWholeSetIsReplaced) {
  site.bed.system.onDelay = [&](int waits) {
    if (waits == 3) holder->Release();
  };
  site.Pending().Replace(site.ctx(), GetParam().set);
  EXPECT_EQ(site.bed.system.delays, (std::vector<int>{500, 500, 500}));
  EXPECT_EQ(Contents(), All("new"));
  // The records in the set's order, written once the set is in place.
  std::vector<std::string> expected;
  // Each database gives a pair of records, and only the held one counts waits: in the alias set
  // ALIAS.AIX shows Request: 0 and ALIAS.ADS Request: 3.
  for (const std::string& name : GetParam().databases) {
    const std::string target = "C:\\KEM\\" + name;
    expected.push_back("D Delete " + target + " - Request: " + (name == GetParam().held ? "3" : "0"));
    expected.push_back("D Rename " + TemporaryName(target) + " to " + target);
  }
  EXPECT_EQ(site.Log(), expected);
}

// A database the run may not delete holds the set up as a failed deletion does.
TEST_P(HeldSet, AReadOnlyDatabaseHoldsUpTheSet) {
  holder->Release();
  // The holder is released first, so only the missing write permission can be the cause. The run
  // ends with 5 as for a lock, but at once, since waiting would not change the permission.
  std::filesystem::permissions(site.bed.Host("KEM/" + GetParam().held), std::filesystem::perms::owner_read);
  EXPECT_EQ(site.bed.StopLevel([&] { site.Pending().Replace(site.ctx(), GetParam().set); }), 5);
  EXPECT_TRUE(site.bed.system.delays.empty());
  EXPECT_EQ(Contents(), All("old"));
  EXPECT_TRUE(site.Logged("! Could not Delete C:\\KEM\\" + GetParam().held));
}

INSTANTIATE_TEST_SUITE_P(
    Sets, HeldSet,
    ::testing::Values(SetCase{"FileIndex", OutputSet::kFileIndex,
                              {"FILES.PTH", "FILES.IDX", "FILES.DSC", "CD.CPT", "CD.CIX", "CD.CDS"},
                              "FILES.DSC"},
                      SetCase{"Alias", OutputSet::kAliasIndex, {"ALIAS.AIX", "ALIAS.ADS"}, "ALIAS.ADS"}),
    SetName);

}  // namespace
}  // namespace timbrel
