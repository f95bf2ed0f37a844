// Record files with a read-ahead window and gathered writes, so that a pass over every record
// of a large file costs few system calls. Reads always see the writes made before them.
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/dos_error.h"
#include "platform/files.h"

namespace timbrel::platform {

namespace {

// Both ranges are half-open, so ranges that only touch do not overlap: 0 to 10 against 10 to 20
// fails at 10 < 10. A size of 0 overlaps nothing, which lets callers pass an empty window or run
// whatever its start still says.
bool Overlap(std::int64_t aStart, std::size_t aSize, std::int64_t bStart, std::size_t bSize) {
  return aSize > 0 && bSize > 0 && aStart < bStart + static_cast<std::int64_t>(bSize) &&
         bStart < aStart + static_cast<std::int64_t>(aSize);
}

}  // namespace

// An output the run keeps is closed and checked before this; what is left here belongs to a
// run that stops anyway.
RecordFile::~RecordFile() { (void)Flush(); }

Status RecordFile::Open(const DosFileSystem& fs, std::string_view name, OpenMode mode,
                        std::uint16_t recordSize) {
  // The writes still pending for the file opened before must not be lost unseen.
  if (Status closed = Close(); !closed.Ok()) return closed;
  // A record size of 0 becomes 1, so that WholeRecords can divide by it.
  recordSize_ = std::max<std::uint16_t>(recordSize, 1);
  readBuffer_.clear();
  write_.size = 0;
  return file_.Open(fs, name, mode);
}

Status RecordFile::Adopt(const DosFileSystem& fs, std::string_view name, std::uint16_t recordSize,
                         LookAheadFile& file, const SpeltName& spelt, std::vector<std::uint8_t> first) {
  if (Status closed = Close(); !closed.Ok()) return closed;
  recordSize_ = std::max<std::uint16_t>(recordSize, 1);
  write_.size = 0;
  file_.Adopt(fs, name, file, spelt);
  // `first` becomes the read window at position 0, so it must hold the bytes from the very start
  // of the file; reads inside it then need no system call.
  readBuffer_ = std::move(first);
  readStart_ = 0;
  return dos::kOk;
}

Status RecordFile::Read(std::uint32_t index, std::span<std::uint8_t> out) {
  // The index is widened before the product: record 70000 of 65535 bytes starts at 4587450000,
  // past what 32 bits hold. How much is read is the size of `out`, not the record size.
  return ReadBytes(static_cast<std::int64_t>(index) * recordSize_, out);
}

Status RecordFile::ReadBytes(std::int64_t pos, std::span<std::uint8_t> out) {
  if (!file_.IsOpen()) return dos::kFileNotOpen;
  // The window and the file both lack the pending bytes, so a read that touches them writes them
  // out first. Flush also drops a window that covers them. A pending run elsewhere in the file
  // stays pending.
  if (Overlap(writeStart_, write_.size, pos, out.size()))
    if (Status flushed = Flush(); !flushed.Ok()) return flushed;

  const std::int64_t windowEnd = readStart_ + static_cast<std::int64_t>(readBuffer_.size());
  // Only a read that lies wholly in the window is served from it. With a window of 1000 to 1512,
  // 128 bytes at 1400 would end at 1528, so the window is loaded again from 1400.
  if (pos >= readStart_ && pos + static_cast<std::int64_t>(out.size()) <= windowEnd) {
    std::memcpy(out.data(), readBuffer_.data() + (pos - readStart_), out.size());
    return dos::kOk;
  }
  std::size_t got = 0;
  // A read as large as the window gains nothing from it: it goes straight into the caller's buffer
  // and leaves the window as it was.
  if (out.size() >= readAhead_) {
    if (Status read = file_.ReadAt(pos, out.data(), out.size(), got); !read.Ok()) return read;
    return got == out.size() ? Status() : PastEnd();
  }
  readBuffer_.resize(readAhead_);
  readStart_ = pos;
  Status read = file_.ReadAt(pos, readBuffer_.data(), readAhead_, got);
  // The window shrinks to what really came, so its size marks valid bytes only; after a failure it
  // is empty.
  readBuffer_.resize(read.Ok() ? got : 0);
  if (!read.Ok()) return read;
  // Near the end of the file the caller still gets the bytes there are: with 100 left of a
  // 128-byte record, 100 are copied and PastEnd is returned.
  const std::size_t n = std::min(got, out.size());
  std::memcpy(out.data(), readBuffer_.data(), n);
  return n == out.size() ? Status() : PastEnd();
}

bool RecordFile::ReadAside(std::int64_t pos, std::span<std::uint8_t> out, AsideWindow& window) const {
  const auto from = [&](const std::vector<std::uint8_t>& bytes, std::int64_t start) {
    if (pos < start || pos + static_cast<std::int64_t>(out.size()) > start + static_cast<std::int64_t>(bytes.size()))
      return false;
    // An empty window holds a null pointer, which memcpy may not be given even for no bytes.
    if (!out.empty()) std::memcpy(out.data(), bytes.data() + (pos - start), out.size());
    return true;
  };
  // The object's own window is only looked at, never refilled here; new bytes go into the caller's
  // window, which keeps this method const.
  if (from(readBuffer_, readStart_) || from(window.bytes, window.start)) return true;
  if (out.size() >= readAhead_) return file_.ReadWithin(pos, out);
  const std::int64_t size = file_.Size();
  if (pos < 0 || pos > size) return false;
  // The window stops at the end of the file: at 900 in a file of 1000 bytes it holds 100. A
  // request reaching further then fails in the last check.
  window.bytes.resize(static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(readAhead_), size - pos)));
  window.start = pos;
  if (!file_.ReadWithin(pos, window.bytes)) window.bytes.clear();
  return from(window.bytes, window.start);
}

Status RecordFile::PastEnd() const {
  return Status::Failed(dos::kReadPastEnd, "read", file_.DosName(), file_.HostPath(),
                        "it ends before the record that is read");
}

Status RecordFile::Write(std::uint32_t index, std::span<const std::uint8_t> data) {
  return WriteBytes(static_cast<std::int64_t>(index) * recordSize_, data);
}

Status RecordFile::WriteBytes(std::int64_t pos, std::span<const std::uint8_t> data) {
  if (!file_.IsOpen()) return dos::kFileNotOpen;
  if (data.empty()) return dos::kOk;

  // Into the pending run when it lands inside it or right behind it and still fits.
  const std::int64_t pendingEnd = writeStart_ + static_cast<std::int64_t>(write_.size);
  // The run must stay free of gaps, as Flush writes it in one piece. With 1000 to 1128 pending, a
  // write at 1128 is appended, while one at 1200 starts a new run. A write that begins before the
  // run does not join it, even if it overlaps.
  const bool joins = write_.size > 0 && pos >= writeStart_ && pos <= pendingEnd &&
                     pos + static_cast<std::int64_t>(data.size()) <= writeStart_ + static_cast<std::int64_t>(writeWindow_);
  if (!joins) {
    // The older run goes out first, so that where the two overlap the newer bytes end up in the
    // file.
    if (Status flushed = Flush(); !flushed.Ok()) return flushed;
    if (data.size() >= writeWindow_) {
      if (Overlap(readStart_, readBuffer_.size(), pos, data.size())) readBuffer_.clear();
      return file_.WriteAt(pos, data.data(), data.size()).AsWriteFault();
    }
    if (write_.capacity < writeWindow_) {
      // The buffer is left uninitialised; only the bytes below write_.size are written out.
      write_.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(writeWindow_);
      write_.capacity = writeWindow_;
    }
    writeStart_ = pos;
  }
  const auto offset = static_cast<std::size_t>(pos - writeStart_);
  // Rewriting inside the run must not shorten it: 64 bytes at offset 0 of a run of 256 keep the
  // size at 256.
  write_.size = std::max(write_.size, offset + data.size());
  std::memcpy(write_.bytes.get() + offset, data.data(), data.size());
  return dos::kOk;
}

std::int64_t RecordFile::FileSize() {
  const std::int64_t size = file_.Size();
  if (size < 0 || write_.size == 0) return size;
  // A pending run may reach past the file's present end: 1000 bytes in the file and a run of 960
  // to 1088 give 1088.
  return std::max(size, writeStart_ + static_cast<std::int64_t>(write_.size));
}

std::int64_t RecordFile::WholeRecords() {
  const std::int64_t size = FileSize();
  // A partial record at the end is not counted: 1000 bytes in records of 128 give 7.
  return size < 0 ? -1 : size / recordSize_;
}

Status RecordFile::Flush() {
  if (write_.size == 0) return dos::kOk;
  Status written = file_.WriteAt(writeStart_, write_.bytes.get(), write_.size);
  // A window read while these bytes were pending holds what they replaced.
  if (Overlap(readStart_, readBuffer_.size(), writeStart_, write_.size)) readBuffer_.clear();
  // The run is dropped even when the write failed, so the returned status is the only notice of
  // the loss and a second Flush reports success.
  write_.size = 0;
  return std::move(written).AsWriteFault();
}

Status RecordFile::Sync() {
  if (!file_.IsOpen()) return dos::kFileNotOpen;
  if (Status flushed = Flush(); !flushed.Ok()) return flushed;
  return file_.Sync().AsWriteFault();
}

Status RecordFile::Close() {
  Status flushed = Flush();
  Status closed = file_.Close();
  readBuffer_.clear();
  // The file is closed whatever Flush returned, and the earlier error wins.
  return !flushed.Ok() ? std::move(flushed) : std::move(closed).AsWriteFault();
}

Status RecordFile::Finish() {
  Status synced = Sync();
  // Close runs after a failed Sync too, so the descriptor is not left open.
  Status closed = Close();
  return !synced.Ok() ? std::move(synced) : std::move(closed);
}

Status RecordFile::Release(int& fd, std::vector<std::uint8_t>* window) {
  Status flushed = Flush();
  // The descriptor is handed over only once the pending bytes are written; otherwise the caller
  // gets -1 and the file is closed here.
  fd = flushed.Ok() ? file_.Release() : -1;
  (void)file_.Close();
  if (window != nullptr) *window = std::move(readBuffer_);
  // A moved-from vector has no promised contents, so it is emptied explicitly.
  readBuffer_.clear();
  return flushed;
}

}  // namespace timbrel::platform
