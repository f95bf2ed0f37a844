/*
 * Ask queues a look at one or two files and hands it to the shared pool; Take settles the oldest
 * look and moves its open descriptor and first bytes into a RecordFile. CloseLater runs the other
 * way: descriptors leave with the next look, small read buffers return as spares. Each name asked
 * needs one Take, in the same order, even when it answers false, and Take needs a look still
 * queued.
 */
#include "platform/files_ahead.h"

#include <algorithm>
#include <new>

namespace timbrel::platform {

FilesAhead::FilesAhead(const DosFileSystem& fs, std::size_t window) : fs_(fs), window_(window) {}

FilesAhead::~FilesAhead() {
  // A stop does not wait for looks nobody will take.
  for (Look& look : asked_) Executor::Shared().Withdraw(look);
  for (const int fd : toClose_) (void)fs_.Host().Close(fd);
}

FilesAhead::Look::~Look() {
  for (const int fd : toClose_) (void)host_.Close(fd);  // a look given up before it began
}

std::vector<std::uint8_t> FilesAhead::SpareBuffer() {
  std::vector<std::uint8_t> buffer;
  if (!spare_.empty()) {
    buffer = std::move(spare_.back());
    spare_.pop_back();
  }
  return buffer;
}

void FilesAhead::Ask(std::string_view name, std::string_view also) {
  Look& look = asked_.emplace_back(fs_.Host(), window_, std::move(toClose_));
  toClose_.clear();
  for (const std::string_view n : {name, also}) {
    // Only the second name may be left out; an empty first one still gets its entry, so count is 1
    // or 2.
    if (n.empty() && look.count > 0) break;
    Look::One& one = look.files[look.count++];
    one.name = fs_.SpellAhead(n);
    one.first = SpareBuffer();
  }
  sinceWake_ += look.count;
  // With wakeAt_ at 4, the second of two Asks for two files each wakes the pool.
  const bool wake = sinceWake_ >= wakeAt_;
  if (wake) sinceWake_ = 0;
  Executor::Shared().Submit(look, wake);
}

bool FilesAhead::Take(RecordFile& file, std::uint16_t recordSize, std::string_view name) {
  Look& look = asked_.front();
  Look::One& one = look.files[look.taken++];
  bool taken = false;
  try {
    // A pair shares one job, so only its first Take settles it. From 4, a ready look moves wakeAt_
    // to 5, any other answer to 2.
    if (!look.finished) {
      look.finished = true;
      if (Executor::Shared().Finish(look) == Executor::Finished::kReady)
        wakeAt_ = std::min(kMostWakes, wakeAt_ + 1);
      else
        wakeAt_ = std::max(kFewestWakes, wakeAt_ / 2);
    }
    taken = one.file.IsOpen() && file.Adopt(fs_, name, recordSize, one.file, one.name, std::move(one.first)) == 0;
  } catch (...) {
    asked_.pop_front();
    throw;
  }
  if (look.taken == look.count) asked_.pop_front();
  return taken;
}

Status FilesAhead::CloseLater(RecordFile& file) {
  int fd = -1;
  std::vector<std::uint8_t> buffer;
  Status released = file.Release(fd, &buffer);
  if (fd < 0) return released;
  try {
    toClose_.push_back(fd);
  } catch (const std::bad_alloc&) {
    (void)fs_.Host().Close(fd);
    return released;
  }
  try {
    if (buffer.capacity() > 0 && buffer.capacity() <= kLargestSpare && spare_.size() < kSpareBuffers)
      spare_.push_back(std::move(buffer));
  } catch (const std::bad_alloc&) {
  }  // the buffer is given back to the heap instead
  return released;
}

void FilesAhead::Look::Run() {
  for (const int fd : toClose_) (void)host_.Close(fd);
  toClose_.clear();
  for (std::size_t i = 0; i < count; ++i) {
    One& one = files[i];
    if (!one.file.Open(one.name)) continue;
    // A file shorter now than it was at the open, or no room for its bytes: the usual open.
    try {
      // With a window of 4096, a 1000-byte file gets 1000 bytes and a larger one 4096.
      one.first.resize(static_cast<std::size_t>(std::min<std::int64_t>(one.file.Size(), static_cast<std::int64_t>(window_))));
      if (!one.file.Read(0, one.first)) one.file.Close();
    } catch (const std::bad_alloc&) {
      one.file.Close();
    }
  }
}

}  // namespace timbrel::platform
