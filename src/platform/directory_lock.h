// A hold on a host directory among the runs of this program, so that two runs that write
// into one directory, whatever their log, task or working directory, never work there at once.
#pragma once

#include <string_view>

#include "platform/file_system.h"

namespace timbrel::platform {

// An exclusive flock on the directory itself: DOS programs never see it, and it ends with the
// process however the process ends. Move-only; released on destruction.
class DirectoryLock {
 public:
  DirectoryLock() = default;
  DirectoryLock(DirectoryLock&&) noexcept;
  DirectoryLock& operator=(DirectoryLock&&) noexcept;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  ~DirectoryLock();

  // The directory that holds `name`: 0 when taken, 5 while another run holds it, 3 when the
  // directory is missing. A file system without locks cannot tell runs apart: 0.
  [[nodiscard]] int Take(const DosFileSystem& fs, std::string_view name);
  void Release();

 private:
  int fd_ = -1;
};

}  // namespace timbrel::platform
