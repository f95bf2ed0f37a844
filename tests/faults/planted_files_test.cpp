// Whatever lies at a temporary name before a run (a link planted there, a stale file of an
// earlier run) is replaced, never written through; a temporary file that another run holds
// still stops the run.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "faults/fault_site.h"

namespace timbrel::faults {
namespace {

namespace fs = std::filesystem;

// The lookup does not follow links, so a link is reported as a link and not as its target. A path
// that cannot be looked up gives 0, which S_ISREG rejects.
mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST(PlantedFilesTest, ALinkOrAStaleFileAtATemporaryNameIsReplaced) {
  const bool linkAtList[] = {true, false};
  for (const bool link : linkAtList) {
    SCOPED_TRACE(link ? "a link at $EP.INC" : "a stale $EP.INC of mode 0644");
    FaultSite site;
    site.WriteBase(GeneratedBase(4, 5, 20, 1));
    const fs::path victim = site.root / "victim", listVictim = site.root / "list-victim";
    WriteHost(victim, "not the program's");
    WriteHost(listVictim, "not the program's either");
    ASSERT_EQ(::symlink(victim.c_str(), (site.root / "KEM/DATA/$EM.IDX").c_str()), 0);
    const fs::path list = site.root / "KEM/$EP.INC";
    if (link) {
      ASSERT_EQ(::symlink(listVictim.c_str(), list.c_str()), 0);
    } else {
      WriteHost(list, "stale passwords");
      ASSERT_EQ(::chmod(list.c_str(), 0644), 0);
    }

    const mode_t umask = ::umask(0);  // the child's: the list is 0600 all the same
    const Outcome outcome = site.Run({"-C", "-R", "-A-", "-PC:\\KEM\\REQPWD.INC"});
    ::umask(umask);
    EXPECT_EQ(outcome.level, 0) << outcome.output;
    EXPECT_EQ(ReadHost(victim), "not the program's");
    EXPECT_EQ(ReadHost(listVictim), "not the program's either");
    EXPECT_TRUE(S_ISREG(ModeOf(site.root / "KEM/DATA/FILES.IDX")));
    EXPECT_GT(fs::file_size(site.root / "KEM/DATA/FILES.IDX"), 0u);
    const mode_t mode = ModeOf(site.root / "KEM/REQPWD.INC");
    EXPECT_TRUE(S_ISREG(mode));
    EXPECT_EQ(mode & 0777, 0640u);  // the owner and the directory's group, nobody else
    EXPECT_NE(ReadHost(site.root / "KEM/REQPWD.INC").find("RequestPassword"), std::string::npos);
  }
}

TEST(PlantedFilesTest, ATemporaryFileAnotherRunHoldsStopsTheRun) {
  FaultSite site;
  site.WriteBase(GeneratedBase(4, 5, 20, 1));
  ASSERT_EQ(site.Run({"-C", "-R", "-A-"}).level, 0);
  const Files old = site.Databases();
  site.WriteBase(GeneratedBase(4, 5, 20, 2));
  WriteHost(site.root / "KEM/DATA/$EM.IDX", "another run's index");
  const platform::SharedFile held = site.Hold("C:\\KEM\\DATA\\$EM.IDX");

  const Outcome outcome = site.Run({"-C", "-R", "-A-"});
  EXPECT_EQ(outcome.level, 5) << outcome.output;
  EXPECT_NE(outcome.output.find("Runtime error 5 at "), std::string::npos) << outcome.output;
  // The held file must be neither truncated nor removed by the run that stopped.
  EXPECT_EQ(ReadHost(site.root / "KEM/DATA/$EM.IDX"), "another run's index");
  EXPECT_TRUE(site.Databases() == old);
}

// A linked output directory is followed only as the kernel's protected links would: when the
// run's user owns the link, or the link's owner owns the directory that holds it.
TEST(PlantedFilesTest, AnOutputDirectoryBehindAStrangersLinkIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "a link of another owner needs root to make";
  const struct {
    uid_t linkOwner;
    int level;
  } cases[] = {{::geteuid(), 0}, {54321, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("a link of uid " + std::to_string(c.linkOwner));
    FaultSite site;
    site.WriteBase(GeneratedBase(4, 5, 20, 1));
    const fs::path elsewhere = site.root / "elsewhere";
    fs::rename(site.root / "KEM/DATA", elsewhere);
    ASSERT_EQ(::symlink(elsewhere.c_str(), (site.root / "KEM/DATA").c_str()), 0);
    ASSERT_EQ(::lchown((site.root / "KEM/DATA").c_str(), c.linkOwner, c.linkOwner), 0);

    const Outcome outcome = site.Run({"-C", "-R", "-A-"});
    EXPECT_EQ(outcome.level, c.level) << outcome.output;
    EXPECT_EQ(fs::exists(elsewhere / "FILES.IDX"), c.level == 0);
    if (c.level != 0) {
      EXPECT_NE(outcome.output.find("symbolic link"), std::string::npos) << outcome.output;
    }
  }
}

}  // namespace
}  // namespace timbrel::faults
