// A run context on a temporary directory mapped as drive C:, with a fake machine and a screen
// that is only a model. Each test gets a fresh one.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/run_context.h"
#include "frame/stop.h"
#include "support/fake_system.h"

namespace timbrel::testing {

class TestBed {
 public:
  // The temporary directory is drive C:; the current directory is C:\ unless cwd is given
  // (a DOS directory below C:\, e.g. "BBS").
  explicit TestBed(std::vector<std::string> args = {}, std::string_view cwd = "");
  ~TestBed();

  std::filesystem::path root;  // host directory of drive C:
  FakeSystem system;
  std::unique_ptr<platform::DosFileSystem> files;
  platform::Screen screen;
  std::unique_ptr<RunContext> ctx;

  // Host path of a DOS-ish relative name below the root ("EZY/CONFIG.EZY").
  std::filesystem::path Host(std::string_view relative) const;
  void WriteFile(std::string_view relative, std::string_view bytes) const;
  void WriteFile(std::string_view relative, const std::vector<std::uint8_t>& bytes) const;
  std::string ReadFile(std::string_view relative) const;
  bool Exists(std::string_view relative) const;

  // Runs f and returns the Stop it ended with, or one of level -1 when it returned.
  template <typename F>
  Stop Stopped(F&& f) {
    try {
      f();
    } catch (const Stop& stop) {
      return stop;
    }
    return {-1, {}};
  }
  template <typename F>
  int StopLevel(F&& f) {
    return Stopped(std::forward<F>(f)).level;
  }

  // The Messages window rows 1 to 14, trailing blanks removed.
  std::vector<std::string> MessageRows() const;
  std::string StatusRow() const;
  // The log file's lines (CR LF split), for a log at `relative`.
  std::vector<std::string> LogLines(std::string_view relative) const;
};

// Runs the built binary (the program unless another is named) with arguments and
// environment, stdout not a terminal.
struct ProcessResult {
  int level = -1;
  std::string output;  // stdout, then stderr
  std::string errors;  // stderr alone
  std::string Printed() const { return output.substr(0, output.size() - errors.size()); }  // stdout alone
};
ProcessResult RunBinary(const std::vector<std::string>& args,
                        const std::vector<std::pair<std::string, std::string>>& env,
                        const std::filesystem::path& workingDirectory,
                        const std::string& binary = TIMBREL_BINARY);

}  // namespace timbrel::testing
