// The interlock between runs of this program: a lock file in each directory a run writes into,
// of mode 0600, so that only the run's user can open it and so lock it. A reader of the tree
// can hold no run back.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace timbrel::platform {

// Beside the outputs, out of sight of DOS programs; it stays, as a run that removed it could
// let a waiting run and a new one in at once.
inline constexpr std::string_view kRunLockName = ".timbrel.lock";

enum class LockState : std::uint8_t {
  kTaken,    // this run holds the directory (or the directory cannot be written, so no run works there)
  kHeld,     // another run holds it: try again later
  kMissing,  // the directory is not there; the output's creation reports it
  kRefused,  // the lock file cannot be trusted: `why` says what it is
};

// The directories this run holds, each once, until released or destroyed. Move-only.
class RunLocks {
 public:
  RunLocks() = default;
  RunLocks(RunLocks&&) noexcept;
  RunLocks& operator=(RunLocks&&) noexcept;
  RunLocks(const RunLocks&) = delete;
  RunLocks& operator=(const RunLocks&) = delete;
  ~RunLocks();

  // The lock of the directory that holds `name`. A lock file that is a link, no regular file,
  // or another user's (other than the directory's owner) is refused; one of the run's user
  // with more than mode 0600 is made 0600.
  LockState Take(const DosFileSystem& fs, std::string_view name, std::string& why);
  // The host path of the lock file for `name`'s directory; empty when the directory is missing.
  static std::string LockFileOf(const DosFileSystem& fs, std::string_view name);
  void Release();

 private:
  struct Held {
    dev_t device;
    ino_t inode;
    int fd;  // -1 where the directory takes no lock file
    HostFiles* host;  // that opened it
  };
  std::vector<Held> held_;
};

}  // namespace timbrel::platform
