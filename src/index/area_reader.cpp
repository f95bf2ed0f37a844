#include "index/area_reader.h"

#include <utility>

#include "frame/exits.h"
#include "frame/run_context.h"
#include "frame/shared_open.h"
#include "frame/stop.h"
#include "index/tuning.h"
#include "platform/dos_error.h"

namespace timbrel {

AreaReader::AreaReader(RunContext& ctx, const BbsSystem& bbs, const FilePathList& filePaths, Admit admit)
    : ctx_(ctx), bbs_(bbs), filePaths_(filePaths), admit_(std::move(admit)), count_(bbs.MaxFileAreas()),
      ahead_(ctx.files, tuning::kFirstBytes) {
  if (!OpenShared(ctx_, areas_, FileAreaRecord::kSize, platform::OpenMode::kReadDenyNone,
                  bbs_.SystemPath.Str() + "FILES.EZY"))
    ExitWithError(ctx_, 2);
}

bool AreaReader::Next() {
  if (handed_ == count_) return false;
  ++handed_;
  while (askMore_ && asked_ < count_ && next_.size() < tuning::kAreasAhead) {
    Ahead& a = next_.emplace_back();
    a.area.number = static_cast<std::uint16_t>(++asked_);
    // A record that cannot be read is read again in its turn, and fails there as before.
    askMore_ = a.recordRead = areas_.Read(a.area.number - 1u, a.area.record.bytes) == dos::kOk;
    if (a.recordRead) Ask(a);
  }
  if (next_.empty()) {
    current_ = Ahead{};
    current_.area.number = static_cast<std::uint16_t>(++asked_);
  } else {
    current_ = std::move(next_.front());
    next_.pop_front();
  }
  // Nothing is asked for beyond it: its files are asked for now, and the next ones again.
  if (!current_.recordRead) {
    Check(ctx_, areas_.Read(current_.area.number - 1u, current_.area.record.bytes));
    current_.recordRead = askMore_ = true;
    Ask(current_);
  }
  return true;
}

void AreaReader::Ask(Ahead& a) {
  if (a.area.record.AreaName().Empty()) return;
  a.area.node = &filePaths_.FindFilePath(a.area.record.PathRecordNumber());
  a.area.taken = admit_(*a.area.node, a.area.record);
  if (!a.area.taken) return;
  a.headers = SharedName(AreaFileName(bbs_, a.area.number, AreaFile::kHeaders));
  a.descriptions = SharedName(AreaFileName(bbs_, a.area.number, AreaFile::kDescriptions));
  ahead_.Ask(a.headers);
  ahead_.Ask(a.descriptions);
}

// The file as OpenShared opens it, taken over from the look ahead when that found it free.
bool AreaReader::Open(platform::RecordFile& file, std::uint16_t recordSize, const std::string& name) {
  if (ahead_.Take(file, recordSize, name)) {
    NoteSeen(ctx_, name);
    return true;
  }
  return OpenShared(ctx_, file, recordSize, platform::OpenMode::kReadDenyNone, name);
}

void AreaReader::OpenFiles() {
  if (!Open(headers_, FileHeaderRecord::kSize, current_.headers)) ExitWithError(ctx_, 2);
  descriptionsAvailable_ = Open(descriptions_, 1, current_.descriptions);
  headerCount_ = headers_.WholeRecords();
  headerAt_ = 0;
}

bool AreaReader::NextHeader(FileHeaderRecord& header) {
  if (headerAt_ == headerCount_) return false;
  Check(ctx_, headers_.Read(static_cast<std::uint32_t>(headerAt_++), header.bytes));
  return true;
}

void AreaReader::CloseFiles() {
  if (descriptionsAvailable_) Check(ctx_, ahead_.CloseLater(descriptions_));
  Check(ctx_, ahead_.CloseLater(headers_));
  descriptionsAvailable_ = false;
}

void AreaReader::Close() { Check(ctx_, areas_.Close()); }

}  // namespace timbrel
