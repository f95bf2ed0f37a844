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

// A prefetching opener: files opened, and their first bytes read, on a thread of their own a
// few files before the caller takes them.
class FilesAhead {
 public:
  // Without a thread to be had, each file is looked at, and closed, when the caller gets to it.
  FilesAhead(const DosFileSystem& fs, std::size_t window);
  ~FilesAhead();  // what is still asked is given up
  FilesAhead(const FilesAhead&) = delete;
  FilesAhead& operator=(const FilesAhead&) = delete;

  // Files are taken in the order they were asked for, by their DOS names.
  void Ask(std::string_view name);
  // The oldest file asked for and not taken yet, taken over into `file` (not open) as
  // RecordFile::Open opens it to read, deny none, when the look found it free; false when
  // something stood in the way (see LookAheadFile), and the caller opens it the usual way.
  bool Take(RecordFile& file, std::uint16_t recordSize, std::string_view name);
  // A file done with, closed on the thread: a close of a file just read costs as much as the
  // open did.
  [[nodiscard]] int CloseLater(RecordFile& file);

 private:
  // A wake of a thread is a system call on each side: the look-ahead thread is woken for a few
  // files at once, or when the caller waits for one, and the caller only when it waits.
  static constexpr std::size_t kWakeAt = 4;

  struct Opened {
    SpeltName name;
    LookAheadFile file;               // not open when the look found it in the way
    std::vector<std::uint8_t> first;  // from its start, up to the window's size
  };
  void Serve();
  Opened Look(SpeltName name) const;
  Opened Next();  // waits for the oldest one asked and not taken yet
  const DosFileSystem& fs_;
  const std::size_t window_;
  std::mutex mutex_;
  std::condition_variable work_;   // the thread waits for files to look at
  std::condition_variable ready_;  // the caller waits for a file looked at
  bool serverWaits_ = false, callerWaits_ = false, stopping_ = false;
  std::deque<SpeltName> asked_;
  std::deque<Opened> opened_;
  std::vector<int> toClose_;
  std::jthread thread_;  // last: it starts when all else is there, and stops first
};

}  // namespace timbrel::platform
