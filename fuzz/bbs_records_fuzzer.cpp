// EzyCom's own records as the program finds them: CONFIG.EZY, CONSTANT.EZY and FILEPATH.EZY
// (the first three pieces), and a task number text for -N (the fourth).
#include "bbs/bbs_system.h"
#include "bbs/file_path_list.h"
#include "fuzz_site.h"

using namespace timbrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::FuzzSite site;
  site.Clear();
  const auto pieces = fuzz::Pieces(data, size, 4);
  site.Write("EZY/CONFIG.EZY", pieces[0]);
  site.Write("EZY/CONSTANT.EZY", pieces[1]);
  site.Write("EZY/FILEPATH.EZY", pieces[2]);
  const std::string_view task = pieces[3].substr(0, 16);

  RunContext& ctx = site.Context({"C:\\KEM", "-N" + std::string(task)});
  fuzz::UntilStop([&] {
    LoadBbsSystem(ctx);
    AreaFileName(ctx.bbs, 1, 1);
    AreaFileName(ctx.bbs, ctx.bbs.MaxFileAreas(), 2);
    TaskFileName(ctx, "CONFIG");
    LoadFilePathList(ctx);
  });
  return 0;
}
