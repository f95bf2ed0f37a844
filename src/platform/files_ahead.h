// Files opened, and their first bytes read, on a thread of their own a few files before the
// one who asked for them takes them; and closed there once done with.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"

namespace timbrel::platform {

class FilesAhead {
 public:
  struct Opened {
    std::string hostPath;
    LookAheadFile file;               // not open when the look found it in the way: see LookAheadFile
    std::vector<std::uint8_t> first;  // from its start, up to the window's size
  };

  // Without a thread to be had, each file is looked at, and closed, when the caller gets to it.
  explicit FilesAhead(std::size_t window);
  ~FilesAhead();  // what is still asked is given up
  FilesAhead(const FilesAhead&) = delete;
  FilesAhead& operator=(const FilesAhead&) = delete;

  // Files are taken in the order they were asked for; an empty path is looked at as missing.
  void Ask(std::string hostPath);
  Opened Take();  // waits for the oldest one asked and not taken yet
  // A file done with, closed on the thread: a close of a file just read costs as much as the
  // open did.
  [[nodiscard]] int CloseLater(RecordFile& file);

 private:
  // A wake of a thread is a system call on each side: the look-ahead thread is woken for a few
  // files at once, or when the caller waits for one, and the caller only when it waits.
  static constexpr std::size_t kWakeAt = 4;

  void Serve();
  Opened Look(std::string hostPath) const;
  const std::size_t window_;
  std::mutex mutex_;
  std::condition_variable work_;   // the thread waits for files to look at
  std::condition_variable ready_;  // the caller waits for a file looked at
  bool serverWaits_ = false, callerWaits_ = false, stopping_ = false;
  std::deque<std::string> asked_;
  std::deque<Opened> opened_;
  std::vector<int> toClose_;
  std::jthread thread_;  // last: it starts when all else is there, and stops first
};

}  // namespace timbrel::platform
