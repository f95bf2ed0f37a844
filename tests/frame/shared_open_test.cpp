// Shared file opening with its wait for locked files, and the cursor.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <deque>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "frame/cursor.h"
#include "frame/log.h"
#include "frame/shared_open.h"
#include "platform/files.h"
#include "support/test_bed.h"

namespace timbrel {
namespace {

using platform::OpenMode;
using testing::TestBed;

// A screen row as code page 437 bytes, trailing blanks removed.
std::string Cp437Row(const platform::Screen& screen, int y) {
  std::string row;
  for (int x = 1; x <= platform::Screen::kColumns; ++x) row += static_cast<char>(screen.At(x, y).character);
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

TEST(FileExists, FilesDirectoriesAndWildcards) {
  TestBed bed;
  bed.WriteFile("KEM/KEM.CFG", "x");
  RunContext& ctx = *bed.ctx;
  EXPECT_TRUE(FileExists(ctx, "C:\\KEM\\KEM.CFG"));
  EXPECT_TRUE(FileExists(ctx, "c:\\kem\\kem.cfg"));
  EXPECT_TRUE(FileExists(ctx, "C:\\KEM"));
  EXPECT_TRUE(FileExists(ctx, "C:\\KEM\\*.CFG"));
  EXPECT_FALSE(FileExists(ctx, "C:\\KEM\\*.DAT"));
  EXPECT_FALSE(FileExists(ctx, "C:\\KEM\\MISSING"));
  EXPECT_FALSE(FileExists(ctx, "C:\\NODIR\\KEM.CFG"));
}

TEST(Cursor, SavedHiddenAndRestored) {
  TestBed bed;
  RunContext& ctx = *bed.ctx;
  bed.screen.SetCursorShape(6, 7);
  RestoreCursor(ctx);  // nothing saved yet
  EXPECT_EQ(bed.screen.CursorStart(), 0);
  EXPECT_EQ(bed.screen.CursorEnd(), 0);

  bed.screen.SetCursorShape(11, 12);
  SaveCursor(ctx);
  HideCursor(ctx);
  EXPECT_EQ(bed.screen.CursorStart(), 0x20);
  EXPECT_EQ(bed.screen.CursorEnd(), 0);
  RestoreCursor(ctx);
  EXPECT_EQ(bed.screen.CursorStart(), 11);
  EXPECT_EQ(bed.screen.CursorEnd(), 12);
}

class OpenSharedTest : public ::testing::Test {
 protected:
  void SetUp() override { bed.WriteFile("DATA/FILES.EZY", std::string(64, 'x')); }
  TestBed bed;
  platform::RecordFile file;
  const char* name = "c:\\data\\files.ezy";
};

TEST_F(OpenSharedTest, FreeFileOpensAtOnce) {
  EXPECT_TRUE(OpenShared(*bed.ctx, file, 16, OpenMode::kReadDenyNone, name));
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(file.WholeRecords(), 4);
  EXPECT_TRUE(bed.system.delays.empty());
}

TEST_F(OpenSharedTest, WaitsWhileLockedUntilFreeOrEsc) {
  struct Case {
    std::deque<int> keys;
    int releaseAfter;  // the lock is given up after this many waits; 0: never
    bool opened;
    int waits;
  } cases[] = {
      {{27}, 0, false, 1},
      {{0, 27}, 0, false, 1},      // an extended key: its second code is ESC
      {{'a', 27}, 0, false, 2},    // other keys are dropped
      {{0, 59, 27}, 0, false, 2},  // F1 is no ESC
      {{}, 3, true, 3},
      {{'x'}, 2, true, 2},
  };
  for (Case& c : cases) {
    platform::SharedFile holder;
    ASSERT_EQ(holder.Open(*bed.files, name, OpenMode::kReadWriteDenyAll), 0);
    bed.system.keys = c.keys;
    bed.system.delays.clear();
    bed.system.onDelay = [&](int waits) {
      if (waits == c.releaseAfter) holder.Close();
    };
    platform::RecordFile opened;
    EXPECT_EQ(OpenShared(*bed.ctx, opened, 1, OpenMode::kReadDenyNone, name), c.opened);
    EXPECT_EQ(opened.IsOpen(), c.opened);
    EXPECT_EQ(bed.system.delays, std::vector<int>(static_cast<std::size_t>(c.waits), 500));
    EXPECT_TRUE(bed.system.keys.empty());
    bed.system.onDelay = nullptr;
  }
  EXPECT_EQ(Cp437Row(bed.screen, 1), "");  // the wait shows nothing
}

// On a terminal the screen is drawn at a limited rate; what the stage wrote last must be on
// the terminal while the sysop waits for the file, however long that takes.
TEST_F(OpenSharedTest, TerminalShowsTheScreenDuringTheWait) {
  std::ostringstream shown;
  platform::Screen terminal(platform::ScreenOutput::kTerminal, &shown);
  RunContext ctx(bed.system, *bed.files, terminal, {});
  terminal.ClrScr();  // the model is on the terminal from here on
  terminal.Write("Reading FILES.EZY");
  platform::SharedFile holder;
  ASSERT_EQ(holder.Open(*bed.files, name, OpenMode::kReadWriteDenyAll), 0);
  std::string atFirstWait;
  bed.system.keys = {27};
  bed.system.onDelay = [&](int) { atFirstWait = shown.str(); };
  EXPECT_FALSE(OpenShared(ctx, file, 1, OpenMode::kReadDenyNone, name));
  EXPECT_NE(atFirstWait.find("Reading FILES.EZY"), std::string::npos);
}

// A host that refuses one file as its permissions would, whoever runs the test.
class RefusingFiles : public platform::ForwardingHostFiles {
 public:
  explicit RefusingFiles(std::string refused) : refused_(std::move(refused)) {}
  int Open(const std::string& path, int flags, mode_t mode, int& fd) override {
    return path == refused_ ? EACCES : ForwardingHostFiles::Open(path, flags, mode, fd);
  }

 private:
  std::string refused_;
};

// Only a sharing conflict is waited for: what no wait can end is the general failure report
// with 5 at once, and standard error names the file.
TEST_F(OpenSharedTest, ARefusalNoWaitCanEndFailsAtOnce) {
  std::filesystem::create_directories(bed.Host("DATA/AREA1"));
  const struct {
    const char* name;
    std::string refusedHost;  // what the host refuses to open, "" for none
    std::string diagnostic;
  } cases[] = {
      {"c:\\data\\area1", "",
       "timbrel: cannot open C:\\DATA\\AREA1 (" + bed.Host("DATA/AREA1").string() + "): it is a directory, not a file"},
      {name, bed.Host("DATA/FILES.EZY").string(),
       "timbrel: cannot open C:\\DATA\\FILES.EZY (" + bed.Host("DATA/FILES.EZY").string() + "): Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RefusingFiles host(c.refusedHost);
    std::array<std::string, 26> roots{};
    roots['C' - 'A'] = bed.root.string();
    platform::DosFileSystem files(roots, bed.root.string(), host);
    platform::Screen screen;
    RunContext ctx(bed.system, files, screen, {});
    bed.system.delays.clear();
    bed.system.diagnostics.clear();
    platform::RecordFile refused;
    EXPECT_EQ(bed.StopLevel([&] { OpenShared(ctx, refused, 1, OpenMode::kReadDenyNone, c.name); }), 5);
    EXPECT_TRUE(bed.system.delays.empty()) << "a refusal no wait can end was waited for";
    EXPECT_EQ(bed.system.diagnostics, std::vector<std::string>{c.diagnostic});
    EXPECT_TRUE(screen.RowText(1).starts_with("Runtime error 5 at ")) << screen.RowText(1);
  }
}

// The stop ends the log with its reason and tells the sysop where to look.
TEST_F(OpenSharedTest, MissingFileOrDirectoryStopsWithLevelOne) {
  struct Case {
    const char* name;
    const char* line;
    const char* advice;
  } cases[] = {
      {"c:\\data\\x.dat", "\xFE C:\\DATA\\X.DAT not found", "the file is missing"},
      {"c:\\nodir\\x.dat", "\xFE C:\\NODIR\\X.DAT not found", "the directory C:\\NODIR\\ does not exist"},
  };
  for (const Case& c : cases) {
    TestBed fresh;
    fresh.screen.SetCursorShape(6, 7);
    SaveCursor(*fresh.ctx);
    HideCursor(*fresh.ctx);
    fresh.WriteFile("DATA/OTHER.DAT", "");
    ASSERT_TRUE(OpenLog(*fresh.ctx, "C:\\KEM.LOG", "", 1));
    platform::RecordFile missing;
    EXPECT_EQ(fresh.StopLevel([&] { OpenShared(*fresh.ctx, missing, 1, OpenMode::kReadDenyNone, c.name); }), 1);
    EXPECT_EQ(Cp437Row(fresh.screen, 1), c.line);
    const std::string logged = fresh.LogLines("KEM.LOG").back();
    EXPECT_TRUE(logged.starts_with("! ") && logged.ends_with("Stopped: " + std::string(c.line + 2))) << logged;
    ASSERT_FALSE(fresh.system.diagnostics.empty());
    EXPECT_NE(fresh.system.diagnostics.back().find(c.advice), std::string::npos) << fresh.system.diagnostics.back();
    EXPECT_EQ(fresh.screen.CursorStart(), 6);  // the hidden cursor is given back
    EXPECT_TRUE(fresh.system.delays.empty());
  }
}

TEST_F(OpenSharedTest, NotFoundLeavesAVisibleCursorAlone) {
  bed.screen.SetCursorShape(3, 4);  // never hidden, nothing saved
  platform::RecordFile missing;
  EXPECT_EQ(bed.StopLevel([&] { OpenShared(*bed.ctx, missing, 1, OpenMode::kReadDenyNone, "C:\\NONE"); }), 1);
  EXPECT_EQ(bed.screen.CursorStart(), 3);
  EXPECT_EQ(bed.screen.CursorEnd(), 4);
}

// Another process holds the file exclusively for two seconds; the waits are real here.
TEST_F(OpenSharedTest, WaitsForAnotherProcessToLetGo) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::SharedFile holder;
    const char answer = holder.Open(*bed.files, name, OpenMode::kReadWriteDenyAll) == 0 ? 'L' : 'E';
    if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
    ::sleep(2);
    ::_exit(0);
  }
  ::close(ready[1]);
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(answer, 'L');

  bed.system.onDelay = [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(500)); };
  EXPECT_TRUE(OpenShared(*bed.ctx, file, 1, OpenMode::kReadWriteDenyAll, name));
  EXPECT_GE(bed.system.delays.size(), 4u);
  EXPECT_LE(bed.system.delays.size(), 5u);
  EXPECT_EQ(Cp437Row(bed.screen, 1), "");
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace timbrel
