// The run's inputs by host identity, and the test that an output is none of them.
#include "frame/read_files.h"

#include "frame/run_context.h"
#include "platform/dos_path.h"

namespace timbrel {

void NoteReadFile(RunContext& ctx, std::string_view name) {
  const std::optional<platform::HostIdentity> identity = ctx.files.Identity(name);
  if (!identity) return;
  ctx.readFiles.try_emplace(*identity, name);
}

std::string OutputRefusal(const RunContext& ctx, std::string_view setting, std::string_view name) {
  const std::string_view device = platform::DeviceName(name);
  if (device == "NUL") return {};  // whatever goes there vanishes
  if (!device.empty()) return std::string(setting) + " names the device " + std::string(device);
  const std::optional<platform::HostIdentity> identity = ctx.files.Identity(name);
  if (!identity) return {};
  const auto read = ctx.readFiles.find(*identity);
  if (read == ctx.readFiles.end()) return {};
  return std::string(setting) + " is " + read->second + ", a file the run reads";
}

}  // namespace timbrel
