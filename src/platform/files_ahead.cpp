#include "platform/files_ahead.h"

#include <unistd.h>

#include <algorithm>
#include <new>
#include <system_error>

#include "platform/side_by_side.h"

namespace timbrel::platform {

FilesAhead::FilesAhead(const DosFileSystem& fs, std::size_t window) : fs_(fs), window_(window) {
  if (ThreadLimit() == 1) return;
  try {
    thread_ = std::jthread([this] { Serve(); });
  } catch (const std::system_error&) {
  }
}

FilesAhead::~FilesAhead() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_one();
  if (thread_.joinable()) thread_.join();
  for (const int fd : toClose_) ::close(fd);
}

void FilesAhead::Ask(std::string_view name) {
  SpeltName spelt = fs_.SpellAhead(name);
  bool wake = false;
  {
    const std::lock_guard lock(mutex_);
    asked_.push_back(std::move(spelt));
    wake = serverWaits_ && asked_.size() >= kWakeAt;
  }
  if (wake) work_.notify_one();
}

bool FilesAhead::Take(RecordFile& file, std::uint16_t recordSize, std::string_view name) {
  Opened opened = Next();
  return opened.file.IsOpen() &&
         file.Adopt(fs_, name, recordSize, opened.file, opened.name, std::move(opened.first)) == 0;
}

FilesAhead::Opened FilesAhead::Next() {
  if (!thread_.joinable()) {
    SpeltName name = std::move(asked_.front());
    asked_.pop_front();
    return Look(std::move(name));
  }
  std::unique_lock lock(mutex_);
  if (opened_.empty()) {
    if (serverWaits_) work_.notify_one();  // what is asked may be fewer than wake the thread
    callerWaits_ = true;
    ready_.wait(lock, [this] { return !opened_.empty(); });
    callerWaits_ = false;
  }
  Opened opened = std::move(opened_.front());
  opened_.pop_front();
  return opened;
}

int FilesAhead::CloseLater(RecordFile& file) {
  int fd = -1;
  const int code = file.Release(fd);
  if (fd < 0) return code;
  if (!thread_.joinable()) {
    ::close(fd);
    return code;
  }
  // Closed when the thread is next woken for files to open.
  const std::lock_guard lock(mutex_);
  toClose_.push_back(fd);
  return code;
}

void FilesAhead::Serve() {
  std::unique_lock lock(mutex_);
  std::vector<int> closing;
  for (;;) {
    while (!stopping_ && asked_.empty() && toClose_.empty()) {
      serverWaits_ = true;
      work_.wait(lock);
      serverWaits_ = false;
    }
    if (stopping_) return;
    if (!toClose_.empty()) {
      closing.swap(toClose_);
      lock.unlock();
      for (const int fd : closing) ::close(fd);
      closing.clear();
      lock.lock();
      continue;
    }
    SpeltName name = std::move(asked_.front());
    asked_.pop_front();
    lock.unlock();
    Opened opened = Look(std::move(name));
    lock.lock();
    opened_.push_back(std::move(opened));
    if (callerWaits_) ready_.notify_one();
  }
}

FilesAhead::Opened FilesAhead::Look(SpeltName name) const {
  Opened opened{std::move(name), {}, {}};
  if (!opened.file.Open(opened.name)) return opened;
  // A file shorter now than it was at the open, or no room for its bytes: the usual open.
  try {
    opened.first.resize(static_cast<std::size_t>(std::min<std::int64_t>(opened.file.Size(), static_cast<std::int64_t>(window_))));
    if (!opened.file.Read(0, opened.first)) opened.file.Close();
  } catch (const std::bad_alloc&) {
    opened.file.Close();
  }
  return opened;
}

}  // namespace timbrel::platform
