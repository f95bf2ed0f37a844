// The program: builds the host machine and the drive map, reads the command line, runs the
// main sequence and turns the way it ended into the error level.
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "frame/run_context.h"
#include "frame/stop.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "run/check.h"
#include "run/end_report.h"
#include "run/help.h"
#include "run/installation_owner.h"
#include "run/output_routing.h"
#include "run/run_sequence.h"

namespace {

// The run-time's code for an exception nothing else handled.
constexpr int kUnhandledFailure = 217;

// The general failure report for a failure that escaped every stage; the stop it ends with.
template <typename F>
timbrel::Stop Report(F&& fail) {
  try {
    fail();
  } catch (const timbrel::Stop& stop) {
    return stop;
  }
  return {kUnhandledFailure, {}};
}

int Refuse(std::string_view refusal) {
  std::cerr << "timbrel: " << refusal << "\n";
  return 1;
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
  if (!line.refusal.empty()) return Refuse(line.refusal);
  timbrel::RunOptions options = timbrel::ResolveOnDrives(std::move(line), files);
  if (const std::string conflict = timbrel::OptionConflict(options); !conflict.empty()) return Refuse(conflict);
  // The host's own questions need no BBS.
  if (options.ShowHelp || options.ShowVersion) {
    std::cout << (options.ShowHelp ? timbrel::HelpText() : timbrel::VersionText()) << std::flush;
    return 0;
  }
  std::string dumpFile = system.GetEnv("TIMBREL_SCREEN_DUMP").value_or(std::string());
  if (const std::string refusal = timbrel::RefuseOutputFiles(options, dumpFile); !refusal.empty())
    return Refuse(refusal);

  timbrel::OutputRouting output(system, options, std::move(dumpFile));
  timbrel::RunContext ctx(system, files, output.Screen(), std::move(options));
  const timbrel::EndReport report(ctx);
  timbrel::Stop end{0, {}};
  try {
    timbrel::TakeInstallationOwner(ctx);
    if (ctx.options.CheckOnly) end.level = timbrel::RunCheck(ctx, output.Shown(), std::cout);
    else timbrel::RunTimbrel(ctx);
  } catch (const timbrel::Stop& stop) {
    end = stop;
  } catch (const std::bad_alloc&) {
    end = Report([&] { timbrel::OutOfMemory(ctx); });
  } catch (...) {
    end = Report([&] { timbrel::RuntimeFailure(ctx, kUnhandledFailure); });
  }
  output.Close(ctx);
  report.Tell(end);
  return end.level;
}
