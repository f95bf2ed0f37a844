// A whole run with -C -R -A -P -L -F on a fuzzed file base. The input's pieces are: options,
// FILEPATH.EZY, FILES.EZY, then the file record list and description file of up to three
// areas, used in turn by every area number. Options byte 0: bit 0 colour codes, bit 1
// EZYALLOWOFFLINE OFF, bit 2 an EZYDLSEC setting, bit 3 a path list, bit 4 the check first,
// bit 5 the run once more on one thread; byte 1 is MaxFileAreas (0: as many as FILEPATH.EZY
// and FILES.EZY both hold whole records).
// A run that ends normally must leave index, description and path databases that fit together.
// The check of the same switches and the run's report are valid JSON, nothing printed or put on
// standard error holds a control byte, and the run on one thread writes what the run on all of
// them wrote, byte for byte.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "bbs/bbs_system.h"
#include "index/alias_record.h"
#include "fuzz_site.h"
#include "index/index_record.h"
#include "platform/executor.h"
#include "platform/side_by_side.h"
#include "properties.h"
#include "run/check.h"
#include "run/run_sequence.h"
#include "run/run_summary.h"
#include "text/codec.h"

using namespace timbrel;

namespace {

constexpr std::size_t kAreaPairs = 3;
constexpr std::uint16_t kMostAreas = 12;

std::string HostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Bytes AsBytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// Records of recordSize whose descriptions lie one after the other in `descriptions`, each
// pointing at a path record that exists. A file stored under a path of the other kind than
// its area's keeps that path's number, so a number may stand for a record of either database.
void CheckIndex(const std::filesystem::path& root, const char* index, const char* descriptions,
                std::size_t recordSize) {
  const std::string records = HostFile(root / index);
  const std::string text = HostFile(root / descriptions);
  const std::size_t pathCount = std::max(HostFile(root / "KEM/DATA/FILES.PTH").size() / 128,
                                         HostFile(root / "KEM/CD/CDFILES.PTH").size() / 169);
  if (records.size() % recordSize != 0) std::abort();
  std::int64_t next = 0;
  for (std::size_t at = 0; at < records.size(); at += recordSize) {
    const Bytes record = AsBytes(records).subspan(at, recordSize);
    std::int32_t start = 0, end = 0;
    if (recordSize == IndexRecord::kSize) {
      const IndexRecord r = IndexRecord::Decode(record);
      if (r.PathNumber > pathCount) std::abort();
      start = r.DescStart, end = r.DescEnd;
    } else {
      const AliasEntry e = DecodeAliasRecord(record);
      start = e.DescStart, end = e.DescEnd;
    }
    if (start != next || end < start) std::abort();
    next = end;
  }
  if (next != static_cast<std::int64_t>(text.size())) std::abort();
}

std::string ConfigRecord() {
  std::array<std::uint8_t, BbsSystem::kConfigSize> record{};
  PutText(record, BbsSystem::kFileBasePathOffset, 256, PString<255>("C:\\EZY\\FILEBASE\\"));
  return std::string(reinterpret_cast<const char*>(record.data()), record.size());
}

std::string ConstantRecord(std::uint16_t maxFileAreas, bool colourCodes) {
  std::array<std::uint8_t, BbsSystem::kConstantSize> record{};
  PutText(record, BbsSystem::kVersionTextOffset, 256, PString<255>("1.10"));
  PutU16(record, BbsSystem::kMaxFileAreasOffset, maxFileAreas);
  PutU16(record, BbsSystem::kSystemFlagsOffset, colourCodes ? 0x200 : 0);
  return std::string(reinterpret_cast<const char*>(record.data()), record.size());
}

std::string KemConfig(std::uint8_t options) {
  std::string cfg =
      "HomePath        C:\\KEM\\\r\n"
      "LogFile         C:\\KEM\\LOG\\TIMBREL.LOG\r\n";
  cfg += fuzz::kDatabaseSettings;
  cfg +=
      "Alias 1 README  C:\\FILES\\UPLOAD\\README.TXT\r\n"
      "Alias 2 HELLO   C:\\FILES\\UPLOAD\\HELLO.ZIP\r\n";
  if (options & 2) cfg += "EzyAllowOffline OFF\r\n";
  if (options & 4) cfg += "EzyDlSec        10;20-30;>100\r\n";
  if (options & 8) cfg += "EzyList         C:\\KEM\\PATHS.LST\r\n";
  return cfg;
}

// Every file below the root with its bytes.
std::map<std::string, std::string> Tree(const std::filesystem::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file()) tree[entry.path().lexically_relative(root).string()] = HostFile(entry.path());
  return tree;
}

void Plant(fuzz::FuzzSite& site, const std::vector<std::string_view>& pieces, std::uint8_t options, std::uint16_t areas) {
  site.Clear();
  site.Write("EZY/CONFIG.EZY", ConfigRecord());
  site.Write("EZY/CONSTANT.EZY", ConstantRecord(areas, (options & 1) != 0));
  site.Write("EZY/FILEPATH.EZY", pieces[1]);
  site.Write("EZY/FILES.EZY", pieces[2]);
  for (std::uint16_t i = 1; i <= areas; ++i) {
    const std::size_t pair = (i - 1u) % kAreaPairs;
    BbsSystem bbs;
    std::copy_n(ConfigRecord().begin(), BbsSystem::kConfigSize, bbs.ConfigRecord.begin());
    for (const AreaFile kind : {AreaFile::kHeaders, AreaFile::kDescriptions}) {
      std::string name = AreaFileName(bbs, i, kind).substr(3);  // below C:\, with / between
      std::replace(name.begin(), name.end(), '\\', '/');
      site.Write(name, pieces[3 + 2 * pair + (kind == AreaFile::kHeaders ? 0u : 1u)]);
    }
  }
  site.Write("KEM/KEM.CFG", KemConfig(options));
  site.Write("KEM/PATHS.LST", "C:\\FILES\\UPLOAD\\\r\nC:\\FILES\\MORE\\*.*\r\n");
  site.Write("FILES/UPLOAD/README.TXT", "readme");
  site.Write("FILES/UPLOAD/HELLO.ZIP", "zip");
  for (const char* dir : {"KEM/DATA", "KEM/CD", "KEM/ALIAS", "KEM/LOG"})
    std::filesystem::create_directories(site.root / dir);
}

const std::vector<std::string> kSwitches = {"-C", "-R", "-PC:\\KEM\\PASSWORD.INC", "-LC:\\KEM\\PATHS.CHK", "-F", "-DEBUG"};

struct Outcome {
  bool completed = false;
  std::string shown, errors;
  std::map<std::string, std::string> files;
};

Outcome Run(fuzz::FuzzSite& site, bool report) {
  Outcome o;
  std::ostringstream shown;
  std::vector<std::string> args{"C:\\KEM"};
  args.insert(args.end(), kSwitches.begin(), kSwitches.end());
  RunContext& ctx = site.Context(args, &shown);
  ctx.statistics.keepAreas = report;
  Stop end{0, {}};
  try {
    RunTimbrel(ctx);
    o.completed = true;
  } catch (const Stop& stop) {
    end = stop;
  }
  ctx.screen.Close();
  o.shown = shown.str();
  o.errors = site.Diagnostics();
  fuzz::Require(fuzz::TerminalSafe(o.shown), "the run's plain lines", o.shown);
  const std::string quiet = QuietLine(ctx, end, 0);
  fuzz::Require(fuzz::TerminalSafe(quiet), "the quiet line", quiet);
  if (report) {
    const std::string json = RunReport(ctx, end, 0);
    fuzz::Require(fuzz::ValidJson(json), "the report", json);
  }
  o.files = Tree(site.root);
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::FuzzSite site;
  const auto pieces = fuzz::Pieces(data, size, 3 + 2 * kAreaPairs);
  const std::uint8_t options = pieces[0].size() > 0 ? static_cast<std::uint8_t>(pieces[0][0]) : 0;
  const std::uint8_t areasByte = pieces[0].size() > 1 ? static_cast<std::uint8_t>(pieces[0][1]) : 0;
  const std::string_view filePaths = pieces[1], fileAreas = pieces[2];
  const auto whole = static_cast<std::uint16_t>(std::min(filePaths.size() / 256, fileAreas.size() / 128));
  const auto areas = static_cast<std::uint16_t>(
      std::min<std::uint16_t>(areasByte == 0 ? whole : areasByte, kMostAreas));

  // The check first, on the same file base: it writes nothing.
  Plant(site, pieces, options, areas);
  if (options & 0x10) {
    std::ostringstream shown, document;
    std::vector<std::string> args{"C:\\KEM", "--check", "--json"};
    args.insert(args.end(), kSwitches.begin(), kSwitches.end());
    RunContext& ctx = site.Context(args, &shown);
    fuzz::UntilStop([&] { RunCheck(ctx, shown, document); });
    fuzz::Require(fuzz::ValidJson(document.str()), "the check's document", document.str());
  }

  const Outcome threaded = Run(site, true);
  if (threaded.completed) {
    CheckIndex(site.root, "KEM/DATA/FILES.IDX", "KEM/DATA/FILES.DSC", IndexRecord::kSize);
    CheckIndex(site.root, "KEM/CD/CDFILES.IDX", "KEM/CD/CDFILES.DSC", IndexRecord::kSize);
    CheckIndex(site.root, "KEM/ALIAS/MAGIC.IDX", "KEM/ALIAS/MAGIC.DSC", kAliasRecordSize);
  }

  if ((options & 0x20) == 0) return 0;
  Plant(site, pieces, options, areas);
  platform::LimitThreads(1);
  const Outcome alone = Run(site, false);
  platform::LimitThreads(0);
  fuzz::Require(alone.completed == threaded.completed && alone.shown == threaded.shown && alone.errors == threaded.errors,
                "one thread shows what all show", alone.shown + "\n--- against ---\n" + threaded.shown);
  for (const auto& [name, bytes] : threaded.files) {
    const auto it = alone.files.find(name);
    fuzz::Require(it != alone.files.end() && it->second == bytes, "one thread writes what all write", name);
  }
  fuzz::Require(alone.files.size() == threaded.files.size(), "one thread writes the same files", "");
  return 0;
}
