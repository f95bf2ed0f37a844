// The program in a real terminal: run on the sample BBS inside an 80 x 25 tmux pane, what the
// terminal shows at the end must be the screen the program holds (its screen dump).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fixture/fixture.h"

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
  // Runs a tmux command line on the test's own server.
  int Tmux(const std::string& args) { return std::system(("tmux -u -L " + socket + " " + args).c_str()); }

  std::string socket;
  fs::path root;
  bool started = false;
};

TEST_F(TerminalTest, TheTerminalShowsTheProgramsScreen) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";

  fs::path bbs = root / "bbs";
  auto installation = timbrel::fixture::ReadDescription(fs::path(TIMBREL_SOURCE_DIR) / "sample" / "sample-bbs.yaml");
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
                    "; echo $? >" + ShellQuoted(level.string()) + "; tmux -L " + socket + " wait-for -S done; sleep 60";

  started = true;
  ASSERT_EQ(Tmux("-f " + ShellQuoted(conf.string()) + " new-session -d -x 80 -y 25 " + ShellQuoted(run)), 0);
  ASSERT_EQ(std::system(("timeout 30 tmux -L " + socket + " wait-for done").c_str()), 0) << "the program did not end";
  fs::path pane = root / "pane.txt";
  ASSERT_EQ(Tmux("capture-pane -p >" + ShellQuoted(pane.string())), 0);

  EXPECT_EQ(ReadFile(level), "0\n");
  auto shown = Lines(ReadFile(pane)), held = Lines(ReadFile(dump));
  ASSERT_EQ(held.size(), 25u) << ReadFile(dump);
  ASSERT_GE(shown.size(), 24u);
  for (std::size_t row = 0; row < 24; ++row) EXPECT_EQ(shown[row], held[row]) << "row " << row + 1;
  EXPECT_NE(held[23].find("\xE2\x95\x9A"), std::string::npos);  // the frame's bottom-left corner
}

}  // namespace
