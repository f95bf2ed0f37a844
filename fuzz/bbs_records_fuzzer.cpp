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
    const BbsSystem bbs = LoadBbsSystem(ctx);
    AreaFileName(bbs, 1, AreaFile::kHeaders);
    AreaFileName(bbs, bbs.MaxFileAreas(), AreaFile::kDescriptions);
    TaskFileName(ctx, bbs, "CONFIG");
    LoadFilePathList(ctx, bbs);
  });
  return 0;
}
