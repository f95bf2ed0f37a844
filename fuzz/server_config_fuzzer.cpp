// KEM.CFG as the sysop may have written it, with the path list and alias list it may name
// (C:\KEM\PATHS.LST, C:\KEM\ALIAS.LST), read for a run with every switch. What it shows on
// the screen holds no control byte of theirs.
#include <sstream>

#include "bbs/bbs_system.h"
#include "config/server_config.h"
#include "fuzz_site.h"
#include "properties.h"

using namespace timbrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::FuzzSite site;
  site.Clear();
  const auto pieces = fuzz::Pieces(data, size, 3);
  site.Write("KEM/KEM.CFG", pieces[0]);
  site.Write("KEM/PATHS.LST", pieces[1]);
  site.Write("KEM/ALIAS.LST", pieces[2]);

  std::ostringstream shown;
  RunContext& ctx = site.Context({"C:\\KEM", "-C", "-R", "-DEBUG"}, &shown);
  ctx.options.DebugMode = true;
  ctx.options.CompileIndices = ctx.options.CompileAliasIndex = ctx.options.CompileCdIndex = true;
  fuzz::UntilStop([&] { ReadServerConfig(ctx, BbsSystem{}); });
  ctx.screen.Close();
  fuzz::Require(fuzz::TerminalSafe(shown.str()), "the plain lines", shown.str());
  return 0;
}
