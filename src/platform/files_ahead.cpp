#include "platform/files_ahead.h"

#include <algorithm>

namespace timbrel::platform {

FilesAhead::FilesAhead(std::size_t window)
    : window_(window), thread_([this](const std::stop_token& stop) { Serve(stop); }) {}

FilesAhead::~FilesAhead() {
  thread_.request_stop();
  changed_.notify_all();
}

void FilesAhead::Ask(std::string hostPath) {
  {
    const std::lock_guard lock(mutex_);
    asked_.push_back(std::move(hostPath));
  }
  changed_.notify_all();
}

FilesAhead::Opened FilesAhead::Take() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !opened_.empty(); });
  Opened opened = std::move(opened_.front());
  opened_.pop_front();
  return opened;
}

void FilesAhead::Serve(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!changed_.wait(lock, stop, [this] { return !asked_.empty(); })) return;
    Opened opened{std::move(asked_.front()), {}, {}};
    asked_.pop_front();
    lock.unlock();
    if (!opened.hostPath.empty() && opened.file.Open(opened.hostPath)) {
      opened.first.resize(static_cast<std::size_t>(std::min<std::int64_t>(opened.file.Size(), static_cast<std::int64_t>(window_))));
      // A file shorter now than it was at the open is left to the usual open.
      if (!opened.file.Read(0, opened.first)) opened.file.Close();
    }
    lock.lock();
    opened_.push_back(std::move(opened));
    changed_.notify_all();
  }
}

}  // namespace timbrel::platform
