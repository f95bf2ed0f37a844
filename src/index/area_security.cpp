// The area security check: which areas may enter the file index, by the path list, by the
// EZYDLSEC levels, or by EzyCom's masterlist flag, and the announcement of the method in force.
#include "index/area_security.h"

#include <algorithm>
#include <string>

#include "frame/log.h"
#include "frame/run_context.h"
#include "frame/screen_layout.h"
#include "platform/file_system.h"
#include "text/pstring.h"
#include "text/strings.h"
#include "text/words.h"

namespace timbrel {

namespace {

// Judges each area by one of three rules, ranked alike in AreaIncluded and AnnounceAreaSecurity: a
// loaded path list, then EZYDLSEC, then the area's own flag. Level lists are parsed anew for each
// question, while listed directories are sorted by hash once and then searched. The rest only
// warns, of CD-ROM drives that seem unmounted and of missing download directories. Those
// directories are looked up in blocks on the shared executor, and the calling thread waits for a
// block when it needs an answer from it.
constexpr std::uint16_t kHighestLevel = 65000;

// The cast keeps the low 16 bits, so a range end of 65537 counts as 1.
std::uint16_t Level(std::string_view word) { return static_cast<std::uint16_t>(TextToInt(word)); }

// Exactly two parts make a range: 10-20-30 has three and is read as a single value.
bool IsRange(std::string_view item) { return WordCount('-', item) == 2; }

// The levels one item admits, from lowest to highest; none when lowest is above highest. A
// level above 65000 counts as 65000, so a single item above it admits nothing.
struct LevelRange {
  // The defaults are an empty range, lowest above highest, which no level can satisfy.
  std::int32_t lowest = 1, highest = 0;
};

LevelRange Admitted(std::string_view item) {
  if (IsRange(item)) {
    std::uint16_t lower = Level(ExtractWord(1, 1, '-', item));
    std::uint16_t upper = Level(ExtractWord(2, 1, '-', item));
    // Level 0 is never admitted by a range: 0-100 means 1 to 100, and only a single item of value
    // 0 lets it in.
    if (lower == 0) lower = 1;
    // Only the upper end is capped, so 65100-65200 becomes 65100 to 65000 and admits nothing.
    upper = std::min(upper, kHighestLevel);
    return {lower, upper};
  }
  // Read at full width, not through Level, so a single 65537 is refused instead of wrapping to 1.
  const std::int32_t value = TextToInt(item);
  if (value < 0 || value > kHighestLevel) return {};
  return {value, value};
}

bool ItemMatches(std::string_view item, std::uint16_t level) {
  const LevelRange range = Admitted(item);
  return range.lowest <= level && level <= range.highest;
}

// Tests that the value fits 16 bits, so a word that passes is not changed by the cast in Level.
bool IsLevel(std::string_view word) {
  const std::int32_t value = TextToInt(word);
  return value >= 0 && value <= 0xFFFF;
}

// An item that is no level and no range of two levels is still read by the rule above, often
// to admit more or less than the sysop meant; the run goes on, but says what it admits.
void WarnOfMalformedItems(RunContext& ctx, std::string_view ezyDlSec) {
  const Text list(ezyDlSec);
  const std::uint8_t items = WordCount(';', list);
  // The counter is wider than the 8-bit count: at 255 items an 8-bit one would wrap to 0 and the
  // loop would not end.
  for (unsigned i = 1; i <= items; ++i) {
    const std::string item = ExtractWord(static_cast<std::uint8_t>(i), 1, ';', list);
    const bool wellFormed =
        IsRange(item) ? IsLevel(ExtractWord(1, 1, '-', item)) && IsLevel(ExtractWord(2, 1, '-', item))
                      : IsLevel(item);
    if (wellFormed) continue;
    // Asks the same function as the real check, so the warning cannot differ from what the item
    // admits.
    const LevelRange range = Admitted(item);
    const std::string admits =
        range.lowest > range.highest    ? "nothing"
        : range.lowest == range.highest ? NumberText(range.lowest)
                                        : NumberText(range.lowest) + " to " + NumberText(range.highest);
    Warn(ctx, "EZYDLSEC item " + item + " is no level or range; it admits " + admits);
  }
}

}  // namespace

bool SecurityListed(std::string_view ezyDlSec, std::uint16_t level) {
  // Capped like the upper end of a range, so an area at level 65535 is matched by the item 65000.
  level = std::min(level, kHighestLevel);
  const Text list(ezyDlSec);
  const std::uint8_t items = WordCount(';', list);
  for (unsigned i = 1; i <= items; ++i)
    if (ItemMatches(ExtractWord(static_cast<std::uint8_t>(i), 1, ';', list), level)) return true;
  return false;
}

ListedDirectories::ListedDirectories(const PathList& list) : list_(list) {
  sorted_.reserve(list.size());
  // Each hash keeps its entry's position in the list, since sorting loses that order and Contains
  // needs the text back.
  std::uint32_t i = 0;
  for (const PathListEntry& entry : list) sorted_.push_back({TextHash(entry.directory.View()), i++});
  std::sort(sorted_.begin(), sorted_.end(), [](const Listed& a, const Listed& b) { return a.hash < b.hash; });
}

bool ListedDirectories::Contains(std::string_view directory) const {
  // The backslash is added before hashing, as both the hash and the text must have the form the
  // list's entries have.
  const PString<127> wanted(AddBackslash(PString<127>(directory)));
  const std::uint32_t hash = TextHash(wanted.View());
  auto at = std::lower_bound(sorted_.begin(), sorted_.end(), hash,
                             [](const Listed& listed, std::uint32_t h) { return listed.hash < h; });
  // Different directories can share a hash, so every entry of the equal run is compared by its
  // text.
  for (; at != sorted_.end() && at->hash == hash; ++at)
    if (list_[at->entry].directory == wanted.View()) return true;
  return false;
}

// Sorts the whole list for a single question; a caller with many should keep one
// ListedDirectories.
bool PathListed(const PathList& list, std::string_view directory) {
  return ListedDirectories(list).Contains(directory);
}

bool AreaIncluded(const RunOptions& options, const ServerConfig& config, const ListedDirectories& listed,
                  const FilePathNode& node, const FileAreaRecord& area) {
  const FilePathKept& path = node.record;
  const bool cdRom = path.CdRom();
  // CD-ROM areas and the others are switched on separately, and a disabled kind is refused before
  // any security rule is asked.
  if (cdRom ? !options.CompileCdIndex : !options.CompileIndices) return false;
  // A loaded path list settles the matter: CD-ROM areas pass without a lookup, and neither the
  // level nor the flag is asked after it.
  if (config.PathListLoaded) return cdRom || listed.Contains(path.Path());
  if (config.settings.EzyDlSecGiven) return SecurityListed(config.settings.EZYDLSEC, path.Security());
  return area.MasterlistFlag();
}

void AnnounceAreaSecurity(RunContext& ctx, const ServerConfig& config) {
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
  // The number picks the row in both tables, so their order and this choice must follow the order
  // of tests in AreaIncluded.
  const std::size_t method = config.PathListLoaded ? 0 : config.settings.EzyDlSecGiven ? 1 : 2;
  // Malformed items matter only when the levels decide, so they are not reported under the other
  // methods.
  if (method == 1) WarnOfMalformedItems(ctx, config.settings.EZYDLSEC);
  auto announce = [&](const Announcement& a) {
    WriteMessage(ctx, colour::kSecurity, a.line);
    if (!a.warning.empty()) WriteLog(ctx, LogKind::kProblem, a.warning);
    WriteLog(ctx, LogKind::kSecurity, a.record);
  };
  if (ctx.options.CompileIndices) announce(kFileAreas[method]);
  if (ctx.options.CompileCdIndex) announce(kCdAreas[method]);
  ctx.screen.TextColor(colour::kNormal);
}

namespace {

// The directory of a path record as the host is asked for it: "C:\FILES\A", "D:\".
std::string DirectoryOf(std::string_view path) {
  std::string directory = AddBackslash(path);
  if (directory.size() > 3) directory.pop_back();
  return directory;
}

void WarnOfMissing(RunContext& ctx, std::uint16_t area, std::string_view path) {
  Warn(ctx, "area " + NumberText(area) + ": its download directory " + DirectoryOf(path) + " does not exist on the host");
}

}  // namespace

void WarnOfUnmountedCdDrives(RunContext& ctx, const FilePathList& filePaths) {
  std::string drives;  // each drive letter of a CD-ROM path, once
  for (const FilePathNode& node : filePaths.Nodes()) {
    const std::string_view path = node.record.PathView();
    if (!node.record.CdRom() || path.size() < 2 || path[1] != ':') continue;
    const char drive = UpperChar(path[0]);
    // A drive is noted before it is examined, so it is judged once and warned of at most once,
    // however many paths lie on it.
    if (drive < 'A' || drive > 'Z' || drives.find(drive) != std::string::npos) continue;
    drives += drive;
    const std::string& host = ctx.files.HostRoot(drive);
    if (host.empty()) continue;  // the unmapped drive is told where a file on it is opened
    const std::string where = std::string(1, drive) + ": " + host;
    if (platform::IsEmptyHostDirectory(host)) {
      Warn(ctx, where + " is empty: CD-ROM not mounted?");
      continue;
    }
    // A mount point that is not empty is enough; only a plain directory needs the search for one
    // of its paths below.
    if (platform::IsMountPoint(host)) continue;
    bool any = false;  // one is enough: at 65,000 areas a look at each took a twentieth of the run
    for (const FilePathNode& other : filePaths.Nodes())
      if (!any && other.record.CdRom() && !other.record.PathView().empty() && UpperChar(other.record.PathView()[0]) == drive)
        if (const std::string directory = DirectoryOf(other.record.PathView()); directory.size() <= 3 || ctx.files.Exists(directory))
          any = true;  // a path at the drive's root is the host directory itself
    if (!any) Warn(ctx, where + " is no mount point and holds none of its CD-ROM paths: CD-ROM not mounted?");
  }
}

DownloadDirectories::DownloadDirectories(RunContext& ctx, const FilePathList& filePaths)
    : ctx_(ctx), filePaths_(filePaths), nodes_(filePaths.Nodes()) {
  // The first looks start at construction, so they can run before the first area is asked about.
  AskUpTo(0);
}

void DownloadDirectories::AskUpTo(std::size_t look) {
  // Look n covers the paths from n * kPathsInLook on. The loop stops with kLooksAhead looks
  // submitted beyond the one wanted, or when the paths run out; the last look may be shorter.
  while (looks_.size() <= look + kLooksAhead && looks_.size() * kPathsInLook < nodes_.size()) {
    const std::size_t from = looks_.size() * kPathsInLook;
    Look& next = looks_.emplace_back(ctx_, std::span(nodes_).subspan(from, std::min(kPathsInLook, nodes_.size() - from)));
    platform::Executor::Shared().Submit(next);
  }
}

DownloadDirectories::~DownloadDirectories() {
  // A look still out would write to memory about to go, so each one not waited for is withdrawn
  // first.
  for (Look& look : looks_)
    if (!look.waited) platform::Executor::Shared().Withdraw(look);
}

// Runs on an executor thread and only records results; the warnings are left to WarnIfMissing, so
// they come in the order areas are asked about. The test must stay the same as in
// WarnOfMissingDownloadDirectory.
void DownloadDirectories::Look::Run() {
  missing.resize(nodes_.size());
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    const FilePathKept& path = nodes_[i].record;
    missing[i] = !path.CdRom() && !path.PathView().empty() && !ctx_.files.Exists(DirectoryOf(path.PathView()));
  }
}

void DownloadDirectories::WarnIfMissing(std::uint16_t area, const FilePathNode& node) {
  const std::size_t at = filePaths_.IndexOf(node);
  // An index equal to the size means the node is not one of the list's, so no look covers it and
  // the host is asked directly.
  if (at == nodes_.size()) return WarnOfMissingDownloadDirectory(ctx_, area, node);
  const std::size_t look = at / kPathsInLook;
  AskUpTo(look);
  Look& l = looks_[look];
  // Results may be read only after Finish, which is called once per look; later areas in the same
  // block use them at once.
  if (!l.waited) {
    l.waited = true;
    platform::Executor::Shared().Finish(l);
  }
  if (l.missing[at - look * kPathsInLook]) WarnOfMissing(ctx_, area, node.record.PathView());
}

void WarnOfMissingDownloadDirectory(RunContext& ctx, std::uint16_t area, const FilePathNode& node) {
  const std::string_view path = node.record.PathView();
  if (!node.record.CdRom() && !path.empty() && !ctx.files.Exists(DirectoryOf(path))) WarnOfMissing(ctx, area, path);
}

}  // namespace timbrel
