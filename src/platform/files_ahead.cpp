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

void FilesAhead::Ask(std::string_view name) {
  std::vector<std::uint8_t> buffer;
  if (!spare_.empty()) {
    buffer = std::move(spare_.back());
    spare_.pop_back();
  }
  Look& look = asked_.emplace_back(fs_.Host(), fs_.SpellAhead(name), window_, std::move(toClose_), std::move(buffer));
  toClose_.clear();
  const bool wake = ++sinceWake_ >= wakeAt_;
  if (wake) sinceWake_ = 0;
  Executor::Shared().Submit(look, wake);
}

bool FilesAhead::Take(RecordFile& file, std::uint16_t recordSize, std::string_view name) {
  Look& look = asked_.front();
  bool taken = false;
  try {
    if (Executor::Shared().Finish(look) == Executor::Finished::kReady)
      wakeAt_ = std::min(kMostWakes, wakeAt_ + 1);
    else
      wakeAt_ = std::max(kFewestWakes, wakeAt_ / 2);
    taken = look.file.IsOpen() && file.Adopt(fs_, name, recordSize, look.file, look.name, std::move(look.first)) == 0;
  } catch (...) {
    asked_.pop_front();
    throw;
  }
  asked_.pop_front();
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
  if (!file.Open(name)) return;
  // A file shorter now than it was at the open, or no room for its bytes: the usual open.
  try {
    first.resize(static_cast<std::size_t>(std::min<std::int64_t>(file.Size(), static_cast<std::int64_t>(window_))));
    if (!file.Read(0, first)) file.Close();
  } catch (const std::bad_alloc&) {
    file.Close();
  }
}

}  // namespace timbrel::platform
