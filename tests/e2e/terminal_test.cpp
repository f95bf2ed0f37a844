// The program in a real terminal: run on the sample BBS inside an 80 x 25 tmux pane, what the
// terminal shows at the end must be the screen the program holds (its screen dump).
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <chrono>
#include <thread>

#include "fixture/fixture.h"
#include "platform/file_system.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto id = std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}());
    socket = "timbrel-terminal-" + id;
    root = fs::temp_directory_path() / ("timbrel-terminal-" + id);
    fs::create_directories(root);
  }
  void TearDown() override {
    if (started) std::system(("tmux -L " + socket + " kill-server >/dev/null 2>&1").c_str());
    fs::remove_all(root);
  }
  // A run started as root names on standard error the user it took; below the frame that line
  // would scroll the pane by a row.
  std::string StandardErrorAside() const { return " 2>" + ShellQuoted((root / "stderr.txt").string()); }
  // Runs a tmux command line on the test's own server.
  int Tmux(const std::string& args) { return std::system(("tmux -u -L " + socket + " " + args).c_str()); }

  std::string socket;
  fs::path root;
  bool started = false;
};

TEST_F(TerminalTest, TheTerminalShowsTheProgramsScreen) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";

  fs::path bbs = root / "bbs";
  auto installation = timbrel::fixture::LoadSiteDescription(fs::path(TIMBREL_SOURCE_DIR) / "sample" / "sample-bbs.yaml");
  auto drives = timbrel::fixture::MapDrives(installation, bbs);
  timbrel::fixture::WriteInstallation(installation, drives);

  fs::path dump = root / "screen.txt", level = root / "level.txt", conf = root / "tmux.conf";
  std::ofstream(conf) << "set -g status off\n";
  std::string env = "env -i TERM=xterm PATH=/usr/bin:/bin HOME=" + ShellQuoted(root.string()) +
                    " EZY=" + ShellQuoted(installation.systemDir) + " TIMBREL_SCREEN_DUMP=" + ShellQuoted(dump.string());
  for (const auto& [letter, host] : drives.drives)
    env += std::string(" TIMBREL_DRIVE_") + letter + "=" + ShellQuoted(host.string());
  std::string run = "cd " + ShellQuoted(bbs.string()) + " && " + env + " " + ShellQuoted(TIMBREL_BINARY) + " " +
                    ShellQuoted(installation.kemDir) + " -C -R -A '-PC:\\KEM\\REQPWD.INC' '-LC:\\KEM\\REQPATH.LST' -F" +
                    StandardErrorAside() + "; echo $? >" + ShellQuoted(level.string()) + "; tmux -L " + socket + " wait-for -S done; sleep 60";

  started = true;
  ASSERT_EQ(Tmux("-f " + ShellQuoted(conf.string()) + " new-session -d -x 80 -y 25 " + ShellQuoted(run)), 0);
  ASSERT_EQ(std::system(("timeout 30 tmux -L " + socket + " wait-for done").c_str()), 0) << "the program did not end";
  fs::path pane = root / "pane.txt";
  ASSERT_EQ(Tmux("capture-pane -p >" + ShellQuoted(pane.string())), 0);

  EXPECT_EQ(ReadFile(level), "0\n");
  auto shown = Lines(ReadFile(pane)), held = Lines(ReadFile(dump));
  ASSERT_EQ(held.size(), 50u) << ReadFile(dump);  // the text, then the colours
  ASSERT_GE(shown.size(), 24u);
  for (std::size_t row = 0; row < 24; ++row) EXPECT_EQ(shown[row], held[row]) << "row " << row + 1;
  EXPECT_NE(held[23].find("\xE2\x95\x9A"), std::string::npos);  // the frame's bottom-left corner
}

// The sample BBS in a tmux pane of the given size, run with `env` added, the level written to
// a file when it ends; the pane then stays as the program left it.
class SampleInPane : public TerminalTest {
 protected:
  void Start(int columns, int rows, const std::string& extraEnv, const std::string& switches = "-C -R") {
    bbs = root / "bbs";
    installation = timbrel::fixture::LoadSiteDescription(fs::path(TIMBREL_SOURCE_DIR) / "sample" / "sample-bbs.yaml");
    drives = timbrel::fixture::MapDrives(installation, bbs);
    timbrel::fixture::WriteInstallation(installation, drives);
    fs::path conf = root / "tmux.conf";
    std::ofstream(conf) << "set -g status off\n";
    std::string env = "env -i PATH=/usr/bin:/bin HOME=" + ShellQuoted(root.string()) +
                      " EZY=" + ShellQuoted(installation.systemDir) + " " + extraEnv;
    for (const auto& [letter, host] : drives.drives)
      env += std::string(" TIMBREL_DRIVE_") + letter + "=" + ShellQuoted(host.string());
    level = root / "level.txt";
    std::string run = "cd " + ShellQuoted(bbs.string()) + " && " + env + " " + ShellQuoted(TIMBREL_BINARY) + " " +
                      ShellQuoted(installation.kemDir) + " " + switches + StandardErrorAside() + "; echo $? >" + ShellQuoted(level.string()) +
                      "; tmux -L " + socket + " wait-for -S done; sleep 60";
    started = true;
    ASSERT_EQ(Tmux("-f " + ShellQuoted(conf.string()) + " new-session -d -x " + std::to_string(columns) + " -y " +
                   std::to_string(rows) + " " + ShellQuoted(run)),
              0);
  }
  bool WaitDone() { return std::system(("timeout 30 tmux -L " + socket + " wait-for done").c_str()) == 0; }
  std::string Capture(const std::string& flags = "") {
    fs::path pane = root / "pane.txt";
    Tmux("capture-pane -p " + flags + " >" + ShellQuoted(pane.string()));
    return ReadFile(pane);
  }
  std::string CursorRow() {
    fs::path at = root / "cursor.txt";
    Tmux("display -p '#{cursor_y}' >" + ShellQuoted(at.string()));
    return ReadFile(at);
  }
  // Another program's hold on FILEPATH.EZY: the run waits for it until it is closed.
  timbrel::platform::SharedFile HoldFilePaths() {
    std::array<std::string, 26> roots{};
    for (const auto& [letter, host] : drives.drives) roots[static_cast<std::size_t>(letter - 'A')] = host.string();
    files = std::make_unique<timbrel::platform::DosFileSystem>(roots, "/");
    timbrel::platform::SharedFile hold;
    EXPECT_EQ(hold.Open(*files, installation.systemDir + "FILEPATH.EZY",
                        timbrel::platform::OpenMode::kReadWriteDenyAll),
              0);
    return hold;
  }
  static void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  fs::path bbs, level;
  timbrel::fixture::Installation installation;
  timbrel::fixture::DriveMap drives;
  std::unique_ptr<timbrel::platform::DosFileSystem> files;
};

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// Arrow and function keys during a wait are extended keys and ignored; a lone ESC gives up,
// and the shell's prompt comes below the frame.
TEST_F(SampleInPane, OnlyALoneEscGivesUpAWait) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Start(80, 25, "TERM=xterm");
  timbrel::platform::SharedFile hold = HoldFilePaths();
  Pause(1500);
  Tmux("send-keys Up F1 PageDown Left");
  Pause(1500);
  EXPECT_FALSE(fs::exists(level)) << "a key that is no ESC ended the wait";
  Tmux("send-keys Escape");
  ASSERT_TRUE(WaitDone()) << "the program did not end";
  EXPECT_EQ(ReadFile(level), "2\n");
  EXPECT_EQ(CursorRow(), "24\n") << Capture();  // row 25: below the frame
}

// Ctrl-C during a wait ends the run with 130, the cursor below the frame.
TEST_F(SampleInPane, CtrlCEndsTheRunBelowTheFrame) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Start(80, 25, "TERM=xterm");
  timbrel::platform::SharedFile hold = HoldFilePaths();
  Pause(1500);
  Tmux("send-keys C-c");
  ASSERT_TRUE(WaitDone()) << "the program did not end";
  EXPECT_EQ(ReadFile(level), "130\n");
  EXPECT_EQ(CursorRow(), "24\n") << Capture();
  const std::string pane = Capture();
  EXPECT_NE(pane.find("\xE2\x95\x9A"), std::string::npos) << pane;  // the frame stays
}

// A terminal smaller than 80 x 25, or TERM=dumb, gets the plain lines of a pipe; NO_COLOR draws
// the frame without colours.
TEST_F(SampleInPane, SmallOrDumbTerminalsGetPlainLines) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const struct {
    int columns, rows;
    const char* env;
  } cases[] = {{70, 20, "TERM=xterm"}, {80, 25, "TERM=dumb"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env + std::string(" ") + std::to_string(c.columns) + "x" + std::to_string(c.rows));
    Start(c.columns, c.rows, c.env);
    ASSERT_TRUE(WaitDone()) << "the program did not end";
    EXPECT_EQ(ReadFile(level), "0\n");
    const std::string pane = Capture();
    EXPECT_EQ(pane.find("\xE2\x95\x94"), std::string::npos) << pane;  // no frame corner
    EXPECT_NE(pane.find("\nUsed "), std::string::npos) << pane;     // the memory report's line
    Tmux("kill-server >/dev/null 2>&1");
    fs::remove_all(root / "bbs");
    fs::remove(level);
  }
}

TEST_F(SampleInPane, NoColorDrawsWithoutColours) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Start(80, 25, "TERM=xterm NO_COLOR=1");
  ASSERT_TRUE(WaitDone()) << "the program did not end";
  EXPECT_EQ(ReadFile(level), "0\n");
  const std::string pane = Capture("-e");
  EXPECT_NE(pane.find("\xE2\x95\x94"), std::string::npos) << pane;  // the frame is drawn
  for (const char* colour : {"\x1b[3", "\x1b[9", ";3", ";9"})
    EXPECT_EQ(pane.find(colour), std::string::npos) << "a colour sequence " << colour + 1;
}

}  // namespace
