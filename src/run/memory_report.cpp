// The memory report at the end of a run (taken before the lists are given back, so that
// Used counts them; the alias list went when the alias index was done), then the release of
// the three lists.
#include "run/memory_report.h"

#include <cstdint>
#include <string>

#include "frame/log.h"
#include "frame/run_context.h"
#include "frame/screen_layout.h"
#include "text/strings.h"

namespace timbrel {

namespace {

template <typename List>
void Release(List& list) {
  list = List{};
}

}  // namespace

void MemoryReport(RunContext& ctx, ServerConfig& config, FilePathList& filePaths) {
  // Both figures are signed 32-bit, and so is their difference.
  const auto endMemory = static_cast<std::int32_t>(ctx.system.FreeMemory());
  const auto used = static_cast<std::int32_t>(std::int64_t{ctx.StartMemory} - endMemory);
  const std::string text = "Used " + NumberText(used) + " bytes, " +
                           NumberText(ctx.system.LargestFreeBlock()) + " bytes memory remaining";
  WriteLog(ctx, LogKind::kResult, text);
  WriteMessage(ctx, colour::kNormal, text);

  // Given back whatever the flags say; the flags keep telling what was loaded.
  Release(config.pathList);
  Release(config.aliasList);
  filePaths.Clear();
}

}  // namespace timbrel
