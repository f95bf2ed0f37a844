/*
 * Sets up a temporary directory as drive C: with a run context on it, and gives tests the means to
 * put files there and to read back files, screen rows and logs. Code under test runs either in
 * this process on the bed's context, or as a child process through RunBinary, which collects its
 * two output streams and its exit level. The bed owns the directory and deletes it when it is
 * destroyed.
 */
#include "support/test_bed.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace timbrel::testing {

namespace fs = std::filesystem;

// Of two names that differ only in case, the first in map order wins. A variable set to an empty
// text is still returned, unlike a missing one.
std::optional<std::string> FakeSystem::GetEnv(std::string_view name) {
  for (const auto& [key, value] : env) {
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
          // The casts are needed because toupper is undefined for negative char values.
          return std::toupper(static_cast<unsigned char>(a)) ==
                 std::toupper(static_cast<unsigned char>(b));
        }))
      return value;
  }
  return std::nullopt;
}

TestBed::TestBed(std::vector<std::string> args, std::string_view cwd) {
  std::random_device rd;
  // Process id and random number together keep test processes running side by side, and several
  // beds in one process, out of each other's directories.
  root = fs::temp_directory_path() / ("timbrel-test-" + std::to_string(::getpid()) + "-" +
                                      std::to_string(rd()));
  fs::create_directories(root);
  fs::path working = root;
  if (!cwd.empty()) {
    working = root / std::string(cwd);
    fs::create_directories(working);
  }
  system.workingDirectory = working.string();
  std::array<std::string, 26> roots{};
  // Index 2 of the 26 letters; no other drive is given a directory.
  roots['C' - 'A'] = root.string();
  files = std::make_unique<platform::DosFileSystem>(roots, working.string());
  // Built last, because it takes the file system made just before.
  ctx = std::make_unique<RunContext>(system, *files, screen, ParseCommandLine(args).options);
}

TestBed::~TestBed() {
  // Left to member destruction, the context would go only after its directory had been deleted.
  ctx.reset();
  std::error_code ec;
  // The error_code form does not throw for a failed removal; an exception leaving a destructor
  // would end the whole test program.
  fs::remove_all(root, ec);
}

fs::path TestBed::Host(std::string_view relative) const { return root / std::string(relative); }

void TestBed::WriteFile(std::string_view relative, std::string_view bytes) const {
  fs::path p = Host(relative);
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TestBed::WriteFile(std::string_view relative, const std::vector<std::uint8_t>& bytes) const {
  WriteFile(relative, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A missing file reads as an empty text, just like an empty one; Exists tells them apart.
std::string TestBed::ReadFile(std::string_view relative) const {
  std::ifstream in(Host(relative), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TestBed::Exists(std::string_view relative) const { return fs::exists(Host(relative)); }

static std::string TrimTrailing(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Columns from..to (1-based) of a UTF-8 screen row, trailing blanks removed.
static std::string Columns(const std::string& row, int from, int to) {
  // Counts characters, not bytes: the first byte gives the length, so a frame character starting
  // with 0xE2 takes three bytes but one column.
  std::string out;
  int column = 0;
  for (std::size_t i = 0; i < row.size();) {
    std::size_t len = 1;
    const auto c = static_cast<unsigned char>(row[i]);
    if (c >= 0xF0) len = 4; else if (c >= 0xE0) len = 3; else if (c >= 0xC0) len = 2;
    ++column;
    if (column >= from && column <= to) out += row.substr(i, len);
    i += len;
  }
  return TrimTrailing(out);
}

std::vector<std::string> TestBed::MessageRows() const {
  std::vector<std::string> rows;
  // Screen rows 10 to 23 are the 14 message rows, so index 0 is the window's first. Columns 3 to
  // 78 leave out two on either side.
  for (int y = 10; y <= 23; ++y) rows.push_back(Columns(screen.RowText(y), 3, 78));
  return rows;
}

std::string TestBed::StatusRow() const { return Columns(screen.RowText(5), 3, 78); }

// A CR LF ends a line and does not start another: "a", CR LF gives one line, and a second CR LF
// adds an empty one. Text after the last CR LF is kept as a line.
std::vector<std::string> TestBed::LogLines(std::string_view relative) const {
  std::string text = ReadFile(relative);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The child gets the write ends of two pipes as its stdout and stderr, and the parent reads both
// until they end. If a pipe cannot be made, the result keeps its level of -1.
ProcessResult RunBinary(const std::vector<std::string>& args,
                        const std::vector<std::pair<std::string, std::string>>& env,
                        const fs::path& workingDirectory, const std::string& binary) {
  int outFds[2], errFds[2];
  if (::pipe(outFds) != 0) return {};
  if (::pipe(errFds) != 0) {
    ::close(outFds[0]);
    ::close(outFds[1]);
    return {};
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(outFds[1], 1);
    ::dup2(errFds[1], 2);
    for (int fd : {outFds[0], outFds[1], errFds[0], errFds[1]}) ::close(fd);
    // _exit leaves without running the exit handlers or flushing the buffers copied from the test
    // process.
    if (::chdir(workingDirectory.c_str()) != 0) ::_exit(127);
    // The test's own environment decides, not the machine's.
    for (const char* name : {"EZY", "TASK", "TIMBREL_SCREEN_DUMP"}) ::unsetenv(name);
    for (char c = 'A'; c <= 'Z'; ++c) ::unsetenv((std::string("TIMBREL_DRIVE_") + c).c_str());
    // Set after the clearing, so a caller can still supply the names removed above.
    for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> argv;
    std::string program = binary;
    argv.push_back(program.data());
    // execv wants writable strings and a null pointer at the end; the copies must not change once
    // their addresses are taken.
    std::vector<std::string> copies = args;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(outFds[1]);
  ::close(errFds[1]);
  ProcessResult result;
  // Both pipes are watched together: reading one to its end first could leave the child blocked on
  // the other once that is full, and neither side would go on.
  struct pollfd streams[2] = {{outFds[0], POLLIN, 0}, {errFds[0], POLLIN, 0}};
  std::string* into[2] = {&result.output, &result.errors};
  for (int open = 2; open > 0;) {
    if (::poll(streams, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(streams[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      ::close(streams[i].fd);
      // poll skips negative descriptors, so an ended stream is not looked at again.
      streams[i].fd = -1;
      --open;
    }
  }
  // Joined only now, so stdout comes first in full and Printed() can cut stderr off by its length.
  result.output += result.errors;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A death by signal becomes 128 plus its number, as in a shell: signal 9 gives 137.
  result.level = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace timbrel::testing
