// FILEPATH.EZY in memory: every record in use, numbered within its kind (hard disk or CD-ROM),
// found again by its record number without a walk along the list.
#include "bbs/file_path_list.h"

#include <algorithm>
#include <string>

#include "bbs/bbs_system.h"
#include "frame/exits.h"
#include "frame/log.h"
#include "frame/run_context.h"
#include "frame/screen_layout.h"
#include "frame/shared_open.h"
#include "frame/stop.h"
#include "platform/files.h"
#include "text/strings.h"

namespace timbrel {

namespace {

// A record is in use when its path has more than two characters, as its length byte tells: the
// count before the load looks at that byte alone.
bool InUse(std::uint8_t pathLength) { return pathLength > 2; }
bool InUse(const FilePathRecord& stored) { return InUse(stored.bytes[0]); }

// The records in use among the first `records`, counted before the load so that the nodes are
// allocated once: growing them would hold the old and the new block at once. The count stops
// where the file ends, and at a read that fails: the load then meets that end in its place.
struct InUseCount {
  std::size_t records = 0;
  std::uint16_t last = 0;  // record number, from 1; 0 for none
};
InUseCount RecordsInUse(platform::RecordFile& file, std::uint16_t records) {
  const std::int64_t inFile = std::max<std::int64_t>(file.WholeRecords(), 0);
  const auto counted = static_cast<std::uint16_t>(std::min<std::int64_t>(records, inFile));
  InUseCount count;
  std::uint8_t pathLength = 0;
  for (std::uint16_t r = 1; r <= counted; ++r) {
    if (file.ReadBytes(std::int64_t{r - 1} * FilePathRecord::kSize, {&pathLength, 1}) != 0) break;
    if (!InUse(pathLength)) continue;
    ++count.records;
    count.last = r;
  }
  return count;
}

}  // namespace

const FilePathNode& FilePathList::FindFilePath(std::uint16_t recordNumber) const {
  static const FilePathNode kNone{};
  if (recordNumber >= byRecord_.size() || byRecord_[recordNumber] == kNoNode) return kNone;
  return nodes_[byRecord_[recordNumber]];
}

void FilePathList::Append(std::uint16_t pathNumber, std::uint16_t recordNumber, const FilePathRecord& record) {
  if (recordNumber >= byRecord_.size()) byRecord_.resize(recordNumber + 1u, kNoNode);
  // The first node of a record number is the one that is found.
  if (byRecord_[recordNumber] == kNoNode) byRecord_[recordNumber] = static_cast<std::uint16_t>(nodes_.size());

  const std::string_view path = record.PathView();
  const std::string_view label = record.CdRom() ? record.PathLabelView() : std::string_view();
  const auto* const password = reinterpret_cast<const char*>(record.bytes.data()) + FilePathKept::kPasswordFrom;
  const bool hasPassword = std::any_of(password, password + FilePathKept::kPasswordSize, [](char c) { return c != 0; });
  const std::uint16_t security = record.Security();
  const auto sizes = static_cast<std::uint8_t>(path.size() | (hasPassword ? FilePathKept::kPasswordKept : 0));
  const std::array<char, FilePathKept::kPathAt> head{static_cast<char>(record.PathFlags()),
                                                    static_cast<char>(security & 0xFF), static_cast<char>(security >> 8),
                                                    static_cast<char>(sizes)};
  const char labelSize = static_cast<char>(label.size());
  FilePathNode& node = nodes_.emplace_back();
  node.PathNumber = pathNumber;
  node.RecordNumber = recordNumber;
  node.record.text_ = texts_.At(texts_.Keep({std::string_view(head.data(), head.size()), path,
                                             record.CdRom() ? std::string_view(&labelSize, 1) : std::string_view(), label,
                                             hasPassword ? std::string_view(password, FilePathKept::kPasswordSize)
                                                         : std::string_view()}));
}

void FilePathList::Reserve(std::size_t nodes, std::uint16_t lastRecord) {
  nodes_.reserve(nodes);
  byRecord_.reserve(lastRecord + 1u);
}

void FilePathList::Clear() {
  nodes_.clear();
  byRecord_.clear();
  texts_.Clear();
  FilePathCount = 0;
  CdPathCount = 0;
}

FilePathList LoadFilePathList(RunContext& ctx, const BbsSystem& bbs) {
  const std::string name = bbs.SystemPath.Str() + "FILEPATH.EZY";
  const Reading reading(ctx, name);
  platform::RecordFile file;
  if (!OpenShared(ctx, file, FilePathRecord::kSize, platform::OpenMode::kReadDenyNone, name))
    ExitWithError(ctx, 2);
  const std::string message = "Reading Ezy FilePathRecord " + name;
  WriteMessage(ctx, colour::kNormal, message);
  ShowStatus(ctx, "Reading Ezy FilePathRecord ...");
  WriteLog(ctx, LogKind::kProgress, message);

  FilePathList list;
  auto showCounters = [&] {
    ShowCounter(ctx, kPathCounterWindow, 1, list.FilePathCount);
    ShowCounter(ctx, kPathCounterWindow, 2, list.CdPathCount);
  };
  showCounters();  // a file base without records still shows its two zeros
  const std::uint16_t records = bbs.MaxFileAreas();
  const InUseCount inUse = RecordsInUse(file, records);
  list.Reserve(inUse.records, inUse.last);
  FilePathRecord stored;  // each read fills it whole
  for (std::uint32_t r = 1; r <= records; ++r) {
    Check(ctx, file.Read(r - 1, stored.bytes));
    if (InUse(stored)) {
      std::uint16_t& count = stored.CdRom() ? list.CdPathCount : list.FilePathCount;
      list.Append(++count, static_cast<std::uint16_t>(r), stored);
    }
    showCounters();
  }
  Check(ctx, file.Close());

  if (ctx.options.DebugMode) {
    WriteLog(ctx, LogKind::kProgress, "Reading " + NumberText(list.FilePathCount) + " FilePaths into Memory");
    WriteLog(ctx, LogKind::kProgress, "Reading " + NumberText(list.CdPathCount) + " CD-Paths into Memory");
  }
  ShowStatus(ctx, "");
  return list;
}

}  // namespace timbrel
