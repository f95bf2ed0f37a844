// The file index and CD index: one pass over FILES.EZY and each admitted area's file records,
// an index record and a description per stored file, then the six databases put in place.
#include "index/file_index.h"

#include <string>
#include <vector>

#include "bbs/bbs_system.h"
#include "bbs/file_records.h"
#include "frame/exits.h"
#include "frame/log.h"
#include "frame/run_context.h"
#include "frame/screen_layout.h"
#include "frame/stop.h"
#include "index/area_reader.h"
#include "index/area_security.h"
#include "index/changes.h"
#include "index/description.h"
#include "index/files_list.h"
#include "index/index_record.h"
#include "index/replace.h"
#include "index/tuning.h"
#include "platform/files.h"
#include "text/strings.h"

namespace timbrel {

namespace {

// The text cut or padded with blanks to exactly `width` characters.
std::string Fixed(std::string_view text, std::size_t width) {
  std::string result(text.substr(0, width));
  result.resize(width, ' ');
  return result;
}

// part * 100 / whole with one decimal, so at least 3 wide; the half rounds up.
std::string Percentage(std::int64_t part, std::int64_t whole) {
  const std::int64_t tenths = (part * 2000 + whole) / (2 * whole);
  return NumberText(tenths / 10) + "." + NumberText(tenths % 10);
}

struct IndexOutput {
  std::string_view descriptionSetting;
  platform::RecordFile index;
  platform::RecordFile descriptions;
  std::uint32_t records = 0;
  std::int32_t nextOffset = 0;
};

// What every file of one area shares.
struct AreaPass {
  std::uint16_t number;
  const FileAreaRecord& area;
  const FilePathNode& node;
  AreaReader& reader;
  AreaStatistics& counts;
};

class FileIndexRun {
 public:
  FileIndexRun(RunContext& ctx, PendingDatabases& pending, const BbsSystem& bbs,
               const ServerConfig& config, const FilePathList& filePaths, FilesList* list)
      : ctx_(ctx), o_(ctx.options), pending_(pending), bbs_(bbs), config_(config),
        filePaths_(filePaths), listed_(config.pathList), list_(list) {}

  void Run() {
    AreaReader reader(
        ctx_, bbs_, filePaths_,
        [this](const FilePathNode& node, const FileAreaRecord& area) {
          // An area whose path record is missing is taken without the security check.
          return node.record.Path().Empty() || Included(node, area);
        },
        config_.settings.EZYALLOWOFFLINE);
    ShowStatus(ctx_, o_.CompileIndices && o_.CompileCdIndex ? "Processing File & CD Index...."
                     : o_.CompileIndices                    ? "Processing File Index...."
                                                            : "Processing CD Index....");
    if (o_.CompileIndices) Create(hardDisk_, "DATABASE", "DESCBASE");
    if (o_.CompileCdIndex) Create(cdRom_, "CDINDEX", "CDDESCBASE");
    while (reader.Next()) IndexArea(reader);
    reader.Close();
    Close();
    Report();
    if (CountsChanges(o_)) CountChanges(ctx_, pending_, OutputSet::kFileIndex, places_);
    pending_.Replace(ctx_, OutputSet::kFileIndex);
  }

 private:
  void Create(IndexOutput& out, std::string_view indexSetting, std::string_view descriptionSetting) {
    out.descriptionSetting = descriptionSetting;
    if (!pending_.Create(ctx_, out.index, indexSetting)) ExitWithError(ctx_, 2);
    if (!pending_.Create(ctx_, out.descriptions, descriptionSetting)) ExitWithError(ctx_, 2);
    out.descriptions.SetWriteWindow(tuning::kDescriptionWrites);
  }

  void IndexArea(AreaReader& reader) {
    const AreaReader::Area& a = reader.Current();
    const PString<30> name = a.record.AreaName();
    if (name.Empty()) return;
    const FilePathNode& areaNode = *a.node;
    AreaStatistics& counts = ctx_.statistics.BeginArea(a.number, name.Str(), areaNode.record.CdRom(), a.taken);
    if (!a.taken) return;
    downloadDirectories_.WarnIfMissing(a.number, areaNode);

    WriteMessage(ctx_, colour::kNormal, RightAligned(a.number, 5) + "  " + name.Str());
    if (o_.DebugMode)
      WriteLog(ctx_, LogKind::kDebug,
               "Indexing A " + NumberText(a.number).substr(0, 4) + " " + Fixed(name, 30) + " -> " +
                   areaNode.record.Path().Str());
    ShowCounter(ctx_, kFileCounterWindow, 2, ++areasTaken_);

    reader.OpenFiles();
    const AreaPass pass{a.number, a.record, areaNode, reader, counts};
    AreaReader::File file;
    // The counter moves every few dozen files and at the area's end, far more often than the
    // terminal is drawn: for each file it was a twentieth of this thread's time.
    constexpr int kFilesCounted = 32;
    int unshown = 0;
    while (reader.NextFile(file)) {
      IndexFile(pass, file);
      if (++unshown < kFilesCounted) continue;
      ShowCounter(ctx_, kFileCounterWindow, 1, filesStored_);
      unshown = 0;
    }
    if (unshown > 0) ShowCounter(ctx_, kFileCounterWindow, 1, filesStored_);
    reader.CloseFiles();
    ctx_.statistics.EndArea(counts);
  }

  // AreaIncluded, its answer kept for each path when the area does not come into it: the
  // files that lie in other areas' paths ask it again and again, and a look at the path list
  // was a twentieth of this thread's time at 1.6 M files.
  bool Included(const FilePathNode& node, const FileAreaRecord& area) {
    const std::size_t at = filePaths_.IndexOf(node);
    if (!(config_.PathListLoaded || config_.settings.EzyDlSecGiven) || at == filePaths_.Nodes().size())
      return AreaIncluded(o_, config_, listed_, node, area);
    if (included_.empty()) included_.resize(filePaths_.Nodes().size(), kNotAsked);
    if (included_[at] == kNotAsked) included_[at] = AreaIncluded(o_, config_, listed_, node, area) ? kYes : kNo;
    return included_[at] == kYes;
  }

  // The index of the path's own kind, so that the path number points into the path database
  // of that kind, also for a file of a hard-disk area on a CD-ROM path or the reverse.
  IndexOutput* OutputOf(const FilePathNode& node) {
    if (node.record.CdRom()) return o_.CompileCdIndex ? &cdRom_ : nullptr;
    return o_.CompileIndices ? &hardDisk_ : nullptr;
  }

  void IndexFile(const AreaPass& a, const AreaReader::File& file) {
    const FileHeaderRecord& header = file.header;
    if (header.NeverIndexed()) {
      ++a.counts.neverIndexed;
      return;
    }
    if (header.Offline() && !config_.settings.EZYALLOWOFFLINE) {
      ++a.counts.offline;
      return;
    }

    const std::uint16_t own = header.PathRecordNumber();
    if (own == 0 || own == a.node.RecordNumber) {
      StoreFile(a, a.node, file);
      return;
    }
    const FilePathNode& node = filePaths_.FindFilePath(own);
    if (!Included(node, a.area)) {
      ++a.counts.pathRefused;
      return;
    }
    if (o_.DebugMode)
      WriteLog(ctx_, LogKind::kProblem,
               std::string(15, ' ') + "\xC0\xC4\xC4\xC4> " + Fixed(header.FileName(), 14) + " -> " +
                   node.record.Path().Str());
    StoreFile(a, node, file);
  }

  void StoreFile(const AreaPass& a, const FilePathNode& node, const AreaReader::File& file) {
    const FileHeaderRecord& header = file.header;
    IndexOutput* out = OutputOf(node);
    if (out == nullptr) {
      ++a.counts.notBuilt;
      return;
    }
    if (CountsChanges(o_)) places_.Note(node.record.PathView(), a.number, a.area.AreaName());

    kilobytes_ += RoundedKilobytes(header.FileSize());
    ++filesStored_;
    DescriptionStatus status = file.status;
    std::string_view description = file.description;
    if (!file.described) {
      status = ReadDescription(ctx_, bbs_, a.reader.Descriptions(), header, a.number, description_);
      description = description_.View();
    }
    if (status == DescriptionStatus::ReadError) {
      ++damaged_;
      ++a.counts.damaged;
    }
    if (status != DescriptionStatus::Read) {
      ++missing_;
      ++a.counts.missing;
    }
    ++a.counts.stored;
    if (out == &cdRom_) ++a.counts.cdStored;

    IndexRecord record;
    record.FileName = header.FileName();
    record.PathNumber = node.PathNumber;
    record.DescStart = out->nextOffset;
    AppendDescription(ctx_, out->descriptions, out->nextOffset, description, out->descriptionSetting);
    record.DescEnd = out->nextOffset;
    Check(ctx_, out->index.Write(out->records++, record.Encode()));
    if (list_ != nullptr) {
      // The date callers see is the file's own, as it lies in its directory.
      const std::optional<platform::FileStamp> stamp =
          ctx_.files.Stamp(AddBackslash(node.record.PathView()) + header.FileName().Str());
      std::optional<platform::DateTime> date;
      if (stamp) date = platform::LocalDateTime(stamp->modified / 1'000'000'000);
      list_->File(a.number, a.area.AreaName(), header.FileName(), header.FileSize(), date, description);
    }
  }

  void Close() {
    if (o_.CompileIndices) {
      Check(ctx_, hardDisk_.descriptions.Finish());
      Check(ctx_, hardDisk_.index.Finish());
    }
    if (o_.CompileCdIndex) {
      Check(ctx_, cdRom_.descriptions.Finish());
      Check(ctx_, cdRom_.index.Finish());
    }
  }

  void Report() {
    ShowStatus(ctx_, "Ready!");
    WriteLog(ctx_, LogKind::kResult,
             "Generated index with " + NumberText(filesStored_) + " files in " +
                 NumberText(areasTaken_) + " areas with " + NumberText(kilobytes_) + " KBytes");
    WriteMessage(ctx_, colour::kResult,
                 "Total " + NumberText(filesStored_) + " files in " + NumberText(areasTaken_) +
                     " fileareas countet");
    if (damaged_ > 0) {
      const std::string text = "Filedescription corruptet on " + NumberText(damaged_) + " files";
      WriteLog(ctx_, LogKind::kResult, text);
      WriteMessage(ctx_, colour::kError, text);
    }
    if (missing_ > 0) {
      const std::string text = "No Descriptions aviable or corruptet on " + NumberText(missing_) + " files";
      WriteLog(ctx_, LogKind::kResult, text);
      WriteMessage(ctx_, colour::kStatus, text + " (" + Percentage(missing_, filesStored_) + "%)");
    }
    ctx_.screen.TextColor(colour::kNormal);
  }

  RunContext& ctx_;
  const RunOptions& o_;
  PendingDatabases& pending_;
  const BbsSystem& bbs_;
  const ServerConfig& config_;
  const FilePathList& filePaths_;
  const ListedDirectories listed_;  // given back with the stage, before the memory report
  FilesList* list_;
  AreaPlaces places_;  // only when the run tells what changed
  DownloadDirectories downloadDirectories_{ctx_, filePaths_};
  enum : std::uint8_t { kNotAsked, kYes, kNo };
  std::vector<std::uint8_t> included_;  // by node
  IndexOutput hardDisk_, cdRom_;
  Description description_;  // one read here, not ahead
  std::uint16_t areasTaken_ = 0;
  std::int32_t filesStored_ = 0;
  std::int64_t kilobytes_ = 0;  // wider than the files' sizes need, so no sum wraps
  std::int32_t damaged_ = 0, missing_ = 0;
};

}  // namespace

std::int32_t RoundedKilobytes(std::int32_t fileSize) {
  // Floor division, so that a negative size rounds like a positive one.
  std::int64_t quotient = fileSize / 1024;
  std::int64_t remainder = fileSize % 1024;
  if (remainder < 0) {
    remainder += 1024;
    --quotient;
  }
  if (remainder > 512 || (remainder == 512 && quotient % 2 != 0)) ++quotient;
  return static_cast<std::int32_t>(quotient);
}

void BuildFileIndex(RunContext& ctx, PendingDatabases& pending, const BbsSystem& bbs,
                    const ServerConfig& config, const FilePathList& filePaths, FilesList* list) {
  FileIndexRun(ctx, pending, bbs, config, filePaths, list).Run();
}

}  // namespace timbrel
