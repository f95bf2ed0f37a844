// The program: builds the host machine, the drive map and the screen, runs the main sequence
// and turns the way it ended into the error level.
#include <unistd.h>

#include <exception>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "frame/cursor.h"
#include "frame/run_context.h"
#include "frame/stop.h"
#include "platform/file_system.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "run/help.h"
#include "run/run_sequence.h"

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
  timbrel::platform::Screen screen(::isatty(1) ? timbrel::platform::ScreenOutput::kTerminal
                                               : timbrel::platform::ScreenOutput::kPlain,
                                   &std::cout);
  const std::vector<std::string> args(argv + 1, argv + argc);
  timbrel::RunContext ctx(system, files, screen, timbrel::ParseCommandLine(args, &files));
  // The host's own questions need no BBS.
  if (ctx.options.ShowHelp || ctx.options.ShowVersion) {
    std::cout << (ctx.options.ShowHelp ? timbrel::HelpText() : timbrel::VersionText()) << std::flush;
    return 0;
  }

  int level = 0;
  try {
    timbrel::RunTimbrel(ctx);
  } catch (const timbrel::Stop& stop) {
    level = stop.level;
  } catch (const std::bad_alloc&) {
    level = Report([&] { timbrel::RuntimeFailure(ctx, 203); });
  } catch (...) {
    level = Report([&] { timbrel::RuntimeFailure(ctx, kUnhandledFailure); });
  }

  timbrel::RestoreHiddenCursor(ctx);
  screen.Close();
  if (auto dump = system.GetEnv("TIMBREL_SCREEN_DUMP"); dump && !dump->empty()) {
    std::ofstream out(*dump, std::ios::binary | std::ios::trunc);
    out << screen.Dump();
  }
  std::cout.flush();
  return level;
}
