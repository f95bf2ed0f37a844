// A machine for tests: a settable clock, scripted keys, an environment map, recorded delays
// and tones.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "platform/system.h"

namespace timbrel::testing {

class FakeSystem : public platform::System {
 public:
  platform::DateTime now{2026, 12, 22, 2, 9, 5, 3};
  std::deque<int> keys;                    // ReadKey gives these in order
  std::map<std::string, std::string> env;  // names as given; looked up without regard to case
  std::vector<int> delays;                 // every Delay() call
  std::vector<std::pair<int, int>> tones;
  std::optional<platform::DosQueries> dos;
  std::string hostName = "Linux 6.1.0-test";
  std::int64_t freeMemory = 600000;
  std::int64_t largestBlock = 500000;
  std::string programPath = "/opt/timbrel/timbrel";
  std::string workingDirectory = "/";
  // Called on every Delay(), e.g. to release a lock after some waits.
  std::function<void(int)> onDelay;
  int stopSignal = 0;  // a signal that asked the run to end

  platform::DateTime Now() override { return now; }
  void Delay(int ms) override {
    delays.push_back(ms);
    if (onDelay) onDelay(static_cast<int>(delays.size()));
  }
  int StopSignal() override { return stopSignal; }
  bool KeyPressed() override { return !keys.empty(); }
  int ReadKey() override {
    if (keys.empty()) return 0;
    int k = keys.front();
    keys.pop_front();
    return k;
  }
  std::optional<std::string> GetEnv(std::string_view name) override;
  void Tone(int hz, int ms) override { tones.emplace_back(hz, ms); }
  std::optional<platform::DosQueries> QueryDos() override { return dos; }
  std::string HostSystemName() override { return hostName; }
  std::int64_t FreeMemory() override { return freeMemory; }
  std::int64_t LargestFreeBlock() override { return largestBlock; }
  std::string ProgramHostPath() override { return programPath; }
  std::string HostWorkingDirectory() override { return workingDirectory; }
  void Diagnostic(std::string_view line) override { diagnostics.emplace_back(line); }

  std::vector<std::string> diagnostics;  // every line for standard error, in order
};

}  // namespace timbrel::testing
