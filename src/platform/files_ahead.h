// A prefetching opener: files opened, and their first bytes read, on the pool's threads a few
// files before the caller takes them; and closed there once done with.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "platform/executor.h"
#include "platform/files.h"

namespace timbrel::platform {

// Used by one thread, the one that made it; what runs on the pool touches only its own look.
class FilesAhead {
 public:
  FilesAhead(const DosFileSystem& fs, std::size_t window);
  ~FilesAhead();  // what is still asked and not begun is given up
  FilesAhead(const FilesAhead&) = delete;
  FilesAhead& operator=(const FilesAhead&) = delete;

  // Files are taken in the order they were asked for, by their DOS names. Two asked together
  // are looked at by one job: each job costs a hand-over on both sides.
  void Ask(std::string_view name, std::string_view also = {});
  // The oldest file asked for and not taken yet, taken over into `file` (not open) as
  // RecordFile::Open opens it to read, deny none, when the look found it free; false when
  // something stood in the way (see LookAheadFile), and the caller opens it the usual way.
  // A look not begun yet is made here.
  bool Take(RecordFile& file, std::uint16_t recordSize, std::string_view name);
  // A file done with, closed on the pool with the next look: a close of a file just read
  // costs as much as the open did.
  [[nodiscard]] Status CloseLater(RecordFile& file);

 private:
  // A wake of a thread is a system call on each side: the pool is woken for a few looks at
  // once, and the caller makes a look not begun when it gets to it. How many: fewer while the
  // caller finds its looks done (the files are in memory, the threads awake keep up), more
  // while it waits for them (the disk is read, and more threads at it read faster).
  static constexpr std::size_t kFewestWakes = 1, kMostWakes = 16;
  std::size_t wakeAt_ = 4;

  class Look final : public Job {
   public:
    Look(HostFiles& host, std::size_t window, std::vector<int> toClose)
        : host_(host), window_(window), toClose_(std::move(toClose)) {}
    ~Look() override;
    struct One {
      SpeltName name;
      LookAheadFile file;               // not open when the look found it in the way
      std::vector<std::uint8_t> first;  // from its start, up to the window's size
    };
    std::array<One, 2> files;
    std::size_t count = 0, taken = 0;
    bool finished = false;

   private:
    void Run() override;
    HostFiles& host_;
    const std::size_t window_;
    std::vector<int> toClose_;  // closed first
  };
  std::vector<std::uint8_t> SpareBuffer();

  const DosFileSystem& fs_;
  const std::size_t window_;
  std::deque<Look> asked_;  // a deque: a look stays where it is while the pool works on it
  std::vector<int> toClose_;
  // The first bytes' buffers of files closed, filled again by the next looks: a block of the
  // one heap taken on a thread of the pool and given back here for each file had the threads
  // wait for the heap's lock. Only small ones: each filled again would stay as large as the
  // largest file it held, and the run's peak grew by a megabyte.
  static constexpr std::size_t kSpareBuffers = 16, kLargestSpare = 16 * 1024;
  std::vector<std::vector<std::uint8_t>> spare_;
  std::size_t sinceWake_ = 0;
};

}  // namespace timbrel::platform
