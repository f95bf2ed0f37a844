#include "index/area_reader.h"

#include <algorithm>
#include <array>
#include <new>
#include <utility>

#include "frame/exits.h"
#include "frame/run_context.h"
#include "frame/shared_open.h"
#include "frame/stop.h"
#include "index/tuning.h"
#include "platform/dos_error.h"

namespace timbrel {

AreaReader::AreaReader(RunContext& ctx, const BbsSystem& bbs, const FilePathList& filePaths, Admit admit,
                       bool offlineIndexed)
    : ctx_(ctx), bbs_(bbs), filePaths_(filePaths), admit_(std::move(admit)),
      colourCodes_(ctx.ColourCodeFlag), offlineIndexed_(offlineIndexed), count_(bbs.MaxFileAreas()),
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
  // Taken over in the order asked; the newest looks are left a while to finish.
  Prepare(current_);
  for (std::size_t i = 0; i < std::min(next_.size(), tuning::kAreasPrepared); ++i) Prepare(next_[i]);
  // A batch still filling goes once its first area is near: left for more, the caller would
  // come to it unsent and read it itself.
  if (!batches_.empty() && batches_.back().firstArea <= current_.area.number + tuning::kBatchSentWithin)
    Send(batches_.back());
  while (!batches_.empty() && batches_.front().waited && batches_.front().lastArea < current_.area.number)
    batches_.pop_front();
  return true;
}

void AreaReader::Ask(Ahead& a) {
  if (a.area.record.AreaName().Empty()) return;
  a.area.node = &filePaths_.FindFilePath(a.area.record.PathRecordNumber());
  a.area.taken = admit_(*a.area.node, a.area.record);
  if (!a.area.taken) return;
  a.headers = SharedName(AreaFileName(bbs_, a.area.number, AreaFile::kHeaders));
  a.descriptions = SharedName(AreaFileName(bbs_, a.area.number, AreaFile::kDescriptions));
  ahead_.Ask(a.headers, a.descriptions);
}

void AreaReader::Prepare(Ahead& a) {
  if (!a.area.taken || a.files != nullptr) return;
  a.files = std::make_unique<Files>();
  Files& f = *a.files;
  // A file that the look found in the way is opened the usual way in its turn, with whatever
  // waits and messages that brings there.
  f.headersTaken = ahead_.Take(f.headers, FileHeaderRecord::kSize, a.headers);
  f.descriptionsTaken = ahead_.Take(f.descriptions, 1, a.descriptions);
  if (!f.headersTaken) return;
  f.count = static_cast<std::uint32_t>(f.headers.WholeRecords());
  // A few files are read here in their turn sooner than a thread is handed them.
  if (f.count >= tuning::kFewestFilesAhead) AskPieces(f, a.area.number, tuning::kPiecesAhead);
}

void AreaReader::AskPieces(Files& f, std::uint16_t area, std::size_t most) {
  while (f.asked < f.count && f.pieces.size() < most) {
    const std::uint32_t to = std::min<std::uint32_t>(f.count, f.asked + tuning::kFilesInPiece);
    Piece& piece = f.pieces.emplace_back(f.headers, f.descriptionsTaken ? &f.descriptions : nullptr, f.asked, to,
                                         colourCodes_, offlineIndexed_);
    f.asked = to;
    if (to - piece.from >= kLargePiece && !spareRooms_.empty()) {
      PieceRoom& room = spareRooms_.back();
      piece.headers = std::move(room.headers);
      piece.described = std::move(room.described);
      piece.text = std::move(room.text);
      spareRooms_.pop_back();
    }
    if (batches_.empty() || batches_.back().sent || batches_.back().waited) batches_.emplace_back().firstArea = area;
    Batch& batch = batches_.back();
    batch.pieces.push_back(&piece);
    batch.files += to - piece.from;
    batch.lastArea = std::max(batch.lastArea, area);
    piece.batch = &batch;
    if (batch.files >= tuning::kFilesInPiece || batch.pieces.size() >= tuning::kAreasInBatch) Send(batch);
  }
}

void AreaReader::Send(Batch& batch) {
  if (batch.sent || batch.waited) return;
  batch.sent = true;
  platform::Executor::Shared().Submit(batch);
}

void AreaReader::Wait(Batch& batch) {
  if (batch.waited) return;
  batch.waited = true;
  platform::Executor::Shared().Finish(batch);
}

void AreaReader::Settle() {
  if (current_.files == nullptr) return;
  for (Piece& piece : current_.files->pieces) Wait(*piece.batch);
}

// The file as OpenShared opens it when the look ahead did not take it over.
void AreaReader::OpenFiles() {
  Files& f = *current_.files;
  if (f.headersTaken)
    NoteSeen(ctx_, current_.headers);
  else if (!OpenShared(ctx_, f.headers, FileHeaderRecord::kSize, platform::OpenMode::kReadDenyNone, current_.headers))
    ExitWithError(ctx_, 2);
  if (f.descriptionsTaken)
    NoteSeen(ctx_, current_.descriptions);
  descriptionsAvailable_ =
      f.descriptionsTaken ||
      OpenShared(ctx_, f.descriptions, 1, platform::OpenMode::kReadDenyNone, current_.descriptions);
  if (!f.headersTaken) f.count = static_cast<std::uint32_t>(f.headers.WholeRecords());
  fileAt_ = 0;
}

bool AreaReader::NextFile(File& file) {
  Files& f = *current_.files;
  if (fileAt_ == f.count) return false;
  const std::uint32_t at = fileAt_++;
  while (!f.pieces.empty() && f.pieces.front().to <= at) {
    KeepRoom(f.pieces.front());
    f.pieces.pop_front();
    AskPieces(f, current_.area.number, tuning::kPiecesAheadInTurn);
  }
  if (!f.pieces.empty()) {
    Piece& piece = f.pieces.front();
    Wait(*piece.batch);
    const std::size_t k = at - piece.from;
    if (k < piece.headers.size()) {
      const Piece::Described& d = piece.described[k];
      file.header = piece.headers[k];
      file.described = d.described;
      file.status = d.status;
      file.description = std::string_view(piece.text).substr(d.at, d.length);
      return true;
    }
  }
  // Not read ahead: read here, as it always was, once no piece reads the file any more.
  Settle();
  Check(ctx_, f.headers.Read(at, file.header.bytes));
  file.described = false;
  return true;
}

platform::RecordFile* AreaReader::Descriptions() {
  Settle();
  return descriptionsAvailable_ ? &current_.files->descriptions : nullptr;
}

void AreaReader::KeepRoom(Piece& piece) {
  if (piece.to - piece.from < kLargePiece || spareRooms_.size() >= kSpareRooms || piece.text.capacity() > kLargestText)
    return;
  piece.headers.clear();
  piece.described.clear();
  piece.text.clear();
  spareRooms_.push_back({std::move(piece.headers), std::move(piece.described), std::move(piece.text)});
}

void AreaReader::CloseFiles() {
  Settle();
  Files& f = *current_.files;
  for (Piece& piece : f.pieces) KeepRoom(piece);
  if (descriptionsAvailable_) Check(ctx_, ahead_.CloseLater(f.descriptions));
  Check(ctx_, ahead_.CloseLater(f.headers));
  descriptionsAvailable_ = false;
}

void AreaReader::Close() { Check(ctx_, areas_.Close()); }

AreaReader::Batch::~Batch() {
  // A stop does not wait for pieces nobody will take.
  if (!waited) platform::Executor::Shared().Withdraw(*this);
}

void AreaReader::Batch::Run() {
  for (Piece* piece : pieces) piece->Read();
}

void AreaReader::Piece::Read() {
  // Short of memory, the files not reached are read the usual way.
  try {
    headers.reserve(to - from);
    platform::RecordFile::AsideWindow headersWindow, descriptionsWindow;
    for (std::uint32_t i = from; i < to; ++i) {
      FileHeaderRecord header;
      if (!headersFile_.ReadAside(static_cast<std::int64_t>(i) * FileHeaderRecord::kSize, header.bytes, headersWindow)) break;
      headers.push_back(header);
    }
    // The text takes its room once: grown description by description, its blocks were taken
    // and given back again and again while the other threads waited for the heap.
    const auto indexed = [&](const FileHeaderRecord& header) {
      return !header.NeverIndexed() && (offlineIndexed_ || !header.Offline());
    };
    std::size_t room = 0;
    for (const FileHeaderRecord& header : headers)
      if (indexed(header)) room += std::min<std::size_t>(header.DescLength(), kDescriptionCapacity);
    text.reserve(room);
    described.reserve(headers.size());
    std::array<std::uint8_t, kDescriptionCapacity> raw;  // only the bytes read are looked at
    Description clean;
    for (const FileHeaderRecord& header : headers) {
      Described d;
      // A description that cannot be read whole is left to the usual read, which reports it.
      const std::span<std::uint8_t> bytes(raw.data(), std::min<std::size_t>(header.DescLength(), kDescriptionCapacity));
      if (indexed(header) && descriptionsFile_ != nullptr && descriptionsFile_->ReadAside(header.DescStart(), bytes, descriptionsWindow)) {
        d.described = true;
        d.status = DescriptionOf(header, bytes, colourCodes_, clean);
        d.at = static_cast<std::uint32_t>(text.size());
        d.length = static_cast<std::uint32_t>(clean.length);
        text.append(clean.View());
      }
      described.push_back(d);
    }
  } catch (const std::bad_alloc&) {
    described.resize(std::min(described.size(), headers.size()));
    headers.resize(described.size());
  }
}

}  // namespace timbrel
