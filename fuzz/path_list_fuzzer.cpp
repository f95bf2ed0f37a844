// A path list file: every line it yields is an upper-case directory ending in a backslash,
// and the security check finds it again.
#include <cstdlib>

#include "config/path_list.h"
#include "fuzz_site.h"
#include "index/area_security.h"

using namespace timbrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::FuzzSite site;
  site.Write("PATHS.LST", std::string_view(reinterpret_cast<const char*>(data), size));
  RunContext& ctx = site.Context({"C:\\"});
  PathList list;
  fuzz::UntilStop([&] { (void)ReadPathList(ctx, "C:\\PATHS.LST", list); });

  // One table for all the lookups, as a run makes it: a table for each would make an input's
  // work grow with the square of its lines.
  const ListedDirectories listed(list);
  for (const PathListEntry& entry : list) {
    const std::string_view dir = entry.directory;
    for (char c : dir)
      if (c >= 'a' && c <= 'z') std::abort();
    if (!dir.empty() && dir.back() != '\\') std::abort();
    if (!dir.empty() && !listed.Contains(dir)) std::abort();
  }
  return 0;
}
