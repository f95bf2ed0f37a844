// An input that no wait can free (a directory, a named pipe or a device where a file must be
// read, or a file the host's permissions refuse) ends the run at once: the general failure
// report with 5, a line on standard error that names the file, and nothing replaced.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "faults/fault_site.h"

namespace timbrel::faults {
namespace {

namespace fs = std::filesystem;

TEST(RefusedInputsTest, ANameThatIsNoReadableFileFailsAtOnceNamingIt) {
  const struct {
    std::string name;  // below the root
    std::string dosName;
    char kind;  // 'd' directory, 'p' named pipe, 'c' a link to a device, 'u' unreadable
  } cases[] = {
      {"EZY/CONSTANT.EZY", "C:\\EZY\\CONSTANT.EZY", 'd'},
      {"EZY/CONFIG.EZY", "C:\\EZY\\CONFIG.EZY", 'c'},
      {"EZY/FILES.EZY", "C:\\EZY\\FILES.EZY", 'd'},
      {"EZY/FILEPATH.EZY", "C:\\EZY\\FILEPATH.EZY", 'c'},
      {"EZY/FILEBASE/AREA1/FLH00001.BBS", "C:\\EZY\\FILEBASE\\AREA1\\FLH00001.BBS", 'p'},
      {"EZY/FILEBASE/AREA1/FLT00001.BBS", "C:\\EZY\\FILEBASE\\AREA1\\FLT00001.BBS", 'u'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The superuser reads whatever the permissions say: there is nothing to refuse it.
    if (c.kind == 'u' && ::geteuid() == 0) continue;
    FaultSite site;
    site.WriteBase(GeneratedBase(3, 4, 20, 1));
    ASSERT_EQ(site.Run({"-C", "-R", "-A-"}).level, 0);
    const Files old = site.Databases();
    const fs::path path = site.root / c.name;
    if (c.kind != 'u') fs::remove(path);
    if (c.kind == 'd') fs::create_directory(path);
    if (c.kind == 'p') {
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    }
    if (c.kind == 'c') fs::create_symlink("/dev/zero", path);
    if (c.kind == 'u') {
      ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    }

    const Outcome outcome = site.Start({"-C", "-R", "-A-"}).Wait(20);
    ASSERT_FALSE(outcome.hung) << "the run waited for a file no one holds";
    EXPECT_EQ(outcome.level, 5) << outcome.output;
    EXPECT_NE(outcome.output.find("Runtime error 5 at "), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("timbrel: cannot open " + c.dosName + " ("), std::string::npos) << outcome.output;
    EXPECT_TRUE(site.Databases() == old) << "a database was replaced";
  }
}

}  // namespace
}  // namespace timbrel::faults
