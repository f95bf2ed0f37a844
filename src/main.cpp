// The program: builds the host machine, the drive map and the screen, runs the main sequence
// and turns the way it ended into the error level.
#include <unistd.h>

#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "frame/cursor.h"
#include "frame/run_context.h"
#include "frame/stop.h"
#include "platform/file_system.h"
#include "platform/host_files.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "run/check.h"
#include "run/help.h"
#include "run/installation_owner.h"
#include "run/run_sequence.h"
#include "run/run_summary.h"

namespace {

// The run-time's code for an exception nothing else handled.
constexpr int kUnhandledFailure = 217;

// The general failure report for a failure that escaped every stage; the level it gives.
template <typename F>
int Report(F&& fail) {
  try {
    fail();
  } catch (const timbrel::Stop& stop) {
    return stop.level;
  }
  return kUnhandledFailure;
}

}  // namespace

int main(int argc, char** argv) {
  timbrel::platform::HostSystem system;
  timbrel::platform::DosFileSystem files = timbrel::platform::DosFileSystem::FromEnvironment(
      [&system](std::string_view name) { return system.GetEnv(name); },
      system.HostWorkingDirectory());
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Refused before anything is read: a mistyped option must not run for real.
  timbrel::CommandLine line = timbrel::ParseCommandLine(args);
  if (!line.refusal.empty()) {
    std::cerr << "timbrel: " << line.refusal << "\n";
    return 1;
  }
  timbrel::RunOptions options = timbrel::ResolveOnDrives(std::move(line), files);
  if (const std::string conflict = timbrel::OptionConflict(options); !conflict.empty()) {
    std::cerr << "timbrel: " << conflict << "\n";
    return 1;
  }
  // The host's own questions need no BBS.
  if (options.ShowHelp || options.ShowVersion) {
    std::cout << (options.ShowHelp ? timbrel::HelpText() : timbrel::VersionText()) << std::flush;
    return 0;
  }

  // A report or screen dump whose name is a pipe, a device or a directory would hang the run
  // at its end or be lost: refused before anything is read.
  const std::string dumpFile = system.GetEnv("TIMBREL_SCREEN_DUMP").value_or(std::string());
  for (const auto& [what, path] : {std::pair<std::string, std::string>{"--report", options.ReportFile},
                                   {"TIMBREL_SCREEN_DUMP", dumpFile}}) {
    const std::string refusal = path.empty() ? std::string() : timbrel::platform::NoFileAt(path);
    if (refusal.empty()) continue;
    std::cerr << "timbrel: " << what << " " << path << " " << refusal << ", not a file\n";
    return 1;
  }

  // What the run shows is kept off stdout when the host prints its own: --quiet and --summary
  // their line, --check its document, which gives the stages' words.
  const bool aside = options.Quiet || options.Summary || options.CheckOnly;
  // A terminal too small for the frame, or one that cannot place the cursor, gets plain lines.
  const std::optional<std::string> term = system.GetEnv("TERM");
  const bool terminal =
      ::isatty(1) && !aside && timbrel::platform::TerminalCanShowScreen(1, term ? term->c_str() : nullptr);
  std::ostringstream shown;
  std::ostream* output = aside ? static_cast<std::ostream*>(&shown) : &std::cout;
  timbrel::platform::Screen screen(terminal ? timbrel::platform::ScreenOutput::kTerminal
                                            : timbrel::platform::ScreenOutput::kPlain,
                                   output);
  if (const std::optional<std::string> noColor = system.GetEnv("NO_COLOR"); noColor && !noColor->empty())
    screen.SetMonochrome(true);
  if (terminal) timbrel::platform::WatchTerminalSize();
  timbrel::RunContext ctx(system, files, screen, std::move(options));
  ctx.statistics.keepAreas = !ctx.options.ReportFile.empty();

  const std::int64_t start = system.Milliseconds();
  int level = 0;
  try {
    timbrel::TakeInstallationOwner(ctx);
    if (ctx.options.CheckOnly) level = timbrel::RunCheck(ctx, shown, std::cout);
    else timbrel::RunTimbrel(ctx);
  } catch (const timbrel::Stop& stop) {
    level = stop.level;
  } catch (const std::bad_alloc&) {
    level = Report([&] { timbrel::OutOfMemory(ctx); });
  } catch (...) {
    level = Report([&] { timbrel::RuntimeFailure(ctx, kUnhandledFailure); });
  }

  timbrel::RestoreHiddenCursor(ctx);
  screen.Close();
  output->flush();
  if (!dumpFile.empty()) {
    if (const int e = timbrel::platform::ReplaceHostFile(timbrel::platform::RealHostFiles(), dumpFile,
                                                         screen.Dump() + screen.ColourDump());
        e != 0)
      std::cerr << "timbrel: the screen dump " << dumpFile << " could not be written: " << std::strerror(e) << "\n";
  }
  const std::int64_t elapsed = system.Milliseconds() - start;
  // The check's own document is all it prints.
  if (ctx.options.CheckOnly) {
    std::cout.flush();
    return level;
  }
  // Quiet is silent when there is nothing to tell, as cron mails whatever is printed.
  if (ctx.options.Summary || (ctx.options.Quiet && !timbrel::AllWentWell(ctx, level)))
    std::cout << timbrel::QuietLine(ctx, level, elapsed) << "\n";
  if (!ctx.options.ReportFile.empty()) {
    const std::string report = timbrel::RunReport(ctx, level, elapsed);
    if (const int e = timbrel::platform::ReplaceHostFile(timbrel::platform::RealHostFiles(), ctx.options.ReportFile, report);
        e != 0)
      std::cerr << "timbrel: the report " << ctx.options.ReportFile << " could not be written: " << std::strerror(e)
                << "\n";
  }
  std::cout.flush();
  return level;
}
