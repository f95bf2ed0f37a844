// What every fuzz target shares: drive C: on a directory of this process, a machine that
// never really waits and gives up every wait at once, and a fresh run context for each input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame/run_context.h"
#include "frame/stop.h"
#include "platform/file_system.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "pieces.h"

namespace timbrel::fuzz {

// A fixed clock, no delays, ESC always waiting (so a wait for a locked file ends at once),
// EZY set to C:\EZY.
class FuzzMachine : public platform::System {
 public:
  std::string workingDirectory;

  platform::DateTime Now() override { return {2026, 12, 22, 2, 9, 5, 3}; }
  void Delay(int) override {}
  bool KeyPressed() override { return true; }
  int ReadKey() override { return 27; }
  std::optional<std::string> GetEnv(std::string_view name) override;
  void Tone(int, int) override {}
  std::optional<platform::DosQueries> QueryDos() override { return std::nullopt; }
  std::string HostSystemName() override { return "Linux fuzz"; }
  std::int64_t FreeMemory() override { return 600000; }
  std::int64_t LargestFreeBlock() override { return 500000; }
  std::string ProgramHostPath() override { return "/opt/timbrel/timbrel"; }
  std::string HostWorkingDirectory() override { return workingDirectory; }
  // Standard error's lines as the run hands them over, before the host shows them as glyphs.
  void Diagnostic(std::string_view line) override { diagnostics.append(line).append("\n"); }
  std::string diagnostics;
};

class FuzzSite {
 public:
  FuzzSite();
  ~FuzzSite();
  FuzzSite(const FuzzSite&) = delete;
  FuzzSite& operator=(const FuzzSite&) = delete;

  // Empties drive C: so that nothing of one input reaches the next.
  void Clear();
  // A file below drive C: ("EZY/FILES.EZY"), its directories created.
  void Write(std::string_view relative, std::string_view bytes) const;
  // A new context on drive C:, current directory C:\, with a screen that is only a model or,
  // with `plain`, one that prints its lines there; standard error starts empty.
  RunContext& Context(std::vector<std::string> args = {}, std::ostream* plain = nullptr);
  const std::string& Diagnostics() const { return machine_.diagnostics; }

  std::filesystem::path root;

 private:
  FuzzMachine machine_;
  std::unique_ptr<platform::DosFileSystem> files_;
  std::unique_ptr<platform::Screen> screen_;
  std::unique_ptr<RunContext> ctx_;
};

// Runs f; a Stop is one of the program's ordinary ends, anything else escapes to the fuzzer.
template <typename F>
void UntilStop(F&& f) {
  try {
    f();
  } catch (const Stop&) {
  }
}

}  // namespace timbrel::fuzz
