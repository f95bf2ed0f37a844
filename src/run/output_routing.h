// Where what a run shows goes: drawn on the terminal, printed as plain lines, or kept aside
// when the host prints its own; and the last screen dumped for TIMBREL_SCREEN_DUMP.
#pragma once

#include <ostream>
#include <sstream>
#include <string>

#include "frame/run_options.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace timbrel {

struct RunContext;

// The refusal, before anything is read, of a --report or screen dump name that is a pipe, a
// device or a directory: it would hang the run at its end or be lost. Empty when neither is.
std::string RefuseOutputFiles(const RunOptions& options, const std::string& dumpFile);

class OutputRouting {
 public:
  OutputRouting(platform::System& system, const RunOptions& options, std::string dumpFile);

  platform::Screen& Screen() { return screen_; }
  // What the run showed, when it was kept aside.
  const std::ostringstream& Shown() const { return shown_; }

  // The end of the screen: the cursor given back, the last lines out, and the dump written.
  void Close(RunContext& ctx);

 private:
  std::ostringstream shown_;
  std::ostream* output_;
  platform::Screen screen_;
  std::string dumpFile_;
};

}  // namespace timbrel
