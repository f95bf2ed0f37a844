// A fresh host directory for one test, removed with everything in it at the end.
#pragma once

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

namespace timbrel::testing {

// Names a directory under the system temp path from the process id and a random number, so tests
// running at once are unlikely to collide. Tests seed and inspect files by relative path, while
// DriveC turns the same directory into the C: root.
class HostDir {
 public:
  HostDir() {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() /
           ("timbrel-platform-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path);
  }
  ~HostDir() {
    // With an error_code a failed removal is dropped instead of thrown; an exception leaving a
    // destructor would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  // A copy's destructor would delete the directory while the original still used it.
  HostDir(const HostDir&) = delete;
  HostDir& operator=(const HostDir&) = delete;

  std::string operator/(std::string_view relative) const { return (path / relative).string(); }

  void Write(std::string_view relative, std::string_view bytes) const {
    const std::filesystem::path p = path / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  void MakeDir(std::string_view relative) const { std::filesystem::create_directories(path / relative); }
  std::string Read(std::string_view relative) const {
    std::ifstream in(path / relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(std::string_view relative) const { return std::filesystem::exists(path / relative); }

  std::filesystem::path path;
};

// Drive roots with only C: mapped, to `dir`.
inline std::array<std::string, 26> DriveC(const HostDir& dir) {
  std::array<std::string, 26> roots{};
  // Index 2; the other 25 roots stay empty strings.
  roots['C' - 'A'] = dir.path.string();
  return roots;
}

}  // namespace timbrel::testing
