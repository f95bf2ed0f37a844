#include "run/output_routing.h"

#include <cstring>
#include <iostream>
#include <optional>
#include <utility>

#include "frame/cursor.h"
#include "platform/host_files.h"

namespace timbrel {

namespace {

// --quiet and --summary print their line, --check its document, which gives the stages' words:
// the screen must keep off standard output.
bool KeptAside(const RunOptions& o) { return o.Quiet || o.Summary || o.CheckOnly; }

// A terminal too small for the frame, or one that cannot place the cursor, gets plain lines.
platform::ScreenOutput ScreenOutputFor(platform::System& system, const RunOptions& options) {
  const std::optional<std::string> term = system.GetEnv("TERM");
  const bool terminal = !KeptAside(options) && platform::TerminalCanShowScreen(1, term ? term->c_str() : nullptr);
  return terminal ? platform::ScreenOutput::kTerminal : platform::ScreenOutput::kPlain;
}

}  // namespace

std::string RefuseOutputFiles(const RunOptions& options, const std::string& dumpFile) {
  for (const auto& [what, path] : {std::pair<std::string, std::string>{"--report", options.ReportFile},
                                   {"TIMBREL_SCREEN_DUMP", dumpFile}}) {
    const std::string refusal = path.empty() ? std::string() : platform::NoFileAt(path);
    if (!refusal.empty()) return what + " " + path + " " + refusal + ", not a file";
  }
  return {};
}

OutputRouting::OutputRouting(platform::System& system, const RunOptions& options, std::string dumpFile)
    : output_(KeptAside(options) ? static_cast<std::ostream*>(&shown_) : &std::cout),
      screen_(ScreenOutputFor(system, options), output_),
      dumpFile_(std::move(dumpFile)) {
  if (const std::optional<std::string> noColor = system.GetEnv("NO_COLOR"); noColor && !noColor->empty())
    screen_.SetMonochrome(true);
  if (screen_.Output() == platform::ScreenOutput::kTerminal) platform::WatchTerminalSize();
}

void OutputRouting::Close(RunContext& ctx) {
  RestoreHiddenCursor(ctx);
  screen_.Close();
  output_->flush();
  if (dumpFile_.empty()) return;
  if (const int e = platform::ReplaceHostFile(platform::RealHostFiles(), dumpFile_, screen_.Dump() + screen_.ColourDump());
      e != 0)
    std::cerr << "timbrel: the screen dump " << dumpFile_ << " could not be written: " << std::strerror(e) << "\n";
}

}  // namespace timbrel
