// The area security check: which areas may enter the file index, by the path list, by the
// EZYDLSEC levels, or by EzyCom's masterlist flag, and the announcement of the method in force.
#include "index/area_security.h"

#include <algorithm>
#include <string>

#include "frame/log.h"
#include "frame/run_context.h"
#include "frame/screen_layout.h"
#include "text/pstring.h"
#include "text/strings.h"
#include "text/words.h"

namespace timbrel {

namespace {

constexpr std::uint16_t kHighestLevel = 65000;

std::uint16_t Level(std::string_view word) { return static_cast<std::uint16_t>(TextToInt(word)); }

bool ItemMatches(std::string_view item, std::uint16_t level) {
  if (WordCount('-', item) == 2) {
    std::uint16_t lower = Level(ExtractWord(1, 1, '-', item));
    std::uint16_t upper = Level(ExtractWord(2, 1, '-', item));
    if (lower == 0) lower = 1;
    upper = std::min(upper, kHighestLevel);
    return lower <= level && level <= upper;
  }
  return TextToInt(item) == level;
}

}  // namespace

bool SecurityListed(std::string_view ezyDlSec, std::uint16_t level) {
  level = std::min(level, kHighestLevel);
  const Text list(ezyDlSec);
  const std::uint8_t items = WordCount(';', list);
  for (unsigned i = 1; i <= items; ++i)
    if (ItemMatches(ExtractWord(static_cast<std::uint8_t>(i), 1, ';', list), level)) return true;
  return false;
}

ListedDirectories::ListedDirectories(const PathList& list) {
  sorted_.reserve(list.size());
  for (const PathListEntry& entry : list) sorted_.push_back(entry.directory.View());
  std::sort(sorted_.begin(), sorted_.end());
}

bool ListedDirectories::Contains(std::string_view directory) const {
  const PString<127> wanted(AddBackslash(PString<127>(directory)));
  return std::binary_search(sorted_.begin(), sorted_.end(), wanted.View());
}

bool PathListed(const PathList& list, std::string_view directory) {
  return ListedDirectories(list).Contains(directory);
}

bool AreaIncluded(const RunContext& ctx, const ListedDirectories& listed, const FilePathNode& node,
                  const FileAreaRecord& area) {
  const FilePathRecord& path = node.record;
  const bool cdRom = path.CdRom();
  if (cdRom ? !ctx.options.CompileCdIndex : !ctx.options.CompileIndices) return false;
  if (ctx.PathListLoaded) return cdRom || listed.Contains(path.Path());
  if (ctx.settings.EzyDlSecGiven) return SecurityListed(ctx.settings.EZYDLSEC, path.Security());
  return area.MasterlistFlag();
}

void AnnounceAreaSecurity(RunContext& ctx) {
  // Rows by the method in force: the path list, the EZYDLSEC levels, the masterlist flag.
  struct Announcement {
    std::string_view line, warning, record;
  };
  static constexpr Announcement kFileAreas[] = {
      {"Checking File-Areas Security with Path List", "",
       "Checking File-Areas Security with Path List"},
      {"Checking File-Area Security with Ezycom.FilePath.Security", "",
       "Checking File-Area Security with Ezycom.FilePath.Security"},
      {"Checking File-Area Security with Ezycom.Files.MasterlistFlag",
       "No EZYLIST <Path\\File> or EZYDLSEC <sec> was set in KEM.CFG.",
       "Checking File-Area Security with Ezycom.Files.MasterlistFlag"},
  };
  static constexpr Announcement kCdAreas[] = {
      {"Checking CD-Areas Security with Path List", "", "All CD-Areas will addet"},
      {"Checking CD-Area Security with Ezycom.FilePath.Security", "",
       "Checking CD-Area Security with Ezycom.FilePath.Security"},
      {"Checking CD-Area Security with Ezycom.Files.MasterlistFlag",
       "No EZYDLSEC <sec> was set in KEM.CFG.",
       "Checking CD-Area Security with Ezycom.Files.MasterlistFlag"},
  };
  const std::size_t method = ctx.PathListLoaded ? 0 : ctx.settings.EzyDlSecGiven ? 1 : 2;
  auto announce = [&](const Announcement& a) {
    WriteMessage(ctx, colour::kSecurity, a.line);
    if (!a.warning.empty()) WriteLog(ctx, '!', a.warning);
    WriteLog(ctx, 'S', a.record);
  };
  if (ctx.options.CompileIndices) announce(kFileAreas[method]);
  if (ctx.options.CompileCdIndex) announce(kCdAreas[method]);
  ctx.screen.TextColor(colour::kNormal);
}

}  // namespace timbrel
