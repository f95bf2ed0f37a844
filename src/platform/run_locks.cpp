// The lock files between runs: opened without following a link, checked to be the run's own
// regular file, and locked with an open-file-description lock that ends with the process.
#include "platform/run_locks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace timbrel::platform {

namespace {

std::string UserText(uid_t uid) { return "user " + std::to_string(uid); }

// What a lock file at `st` is that keeps it from being trusted; empty when it may be used.
std::string Untrusted(const struct stat& st, const struct stat& directory) {
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (!S_ISREG(st.st_mode)) return "is no regular file (a directory, a pipe or a device)";
  // A hard link would have the run change the mode of whatever file it names.
  if (st.st_nlink > 1) return "has other names (hard links)";
  if (st.st_uid != ::geteuid() && st.st_uid != directory.st_uid)
    return "belongs to " + UserText(st.st_uid) + ", not to the run's " + UserText(::geteuid());
  return {};
}

}  // namespace

RunLocks::RunLocks(RunLocks&& other) noexcept : held_(std::move(other.held_)) { other.held_.clear(); }

RunLocks& RunLocks::operator=(RunLocks&& other) noexcept {
  if (this != &other) {
    Release();
    held_ = std::move(other.held_);
    other.held_.clear();
  }
  return *this;
}

RunLocks::~RunLocks() { Release(); }

std::string RunLocks::LockFileOf(const DosFileSystem& fs, std::string_view name) {
  const std::string directory = fs.HostDirectory(name);
  if (directory.empty()) return {};
  return directory + (directory.ends_with('/') ? "" : "/") + std::string(kRunLockName);
}

LockState RunLocks::Take(const DosFileSystem& fs, std::string_view name, std::string& why) {
  why.clear();
  const std::string path = fs.HostDirectory(name);
  if (path.empty()) return LockState::kMissing;
  HostFiles& host = fs.Host();
  int opened = -1;
  const int openError = host.Open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, opened);
  const HostDescriptor directory(host, openError == 0 ? opened : -1);
  if (directory.get() < 0) return openError == ENOENT || openError == ENOTDIR ? LockState::kMissing : LockState::kTaken;
  struct stat dir {};
  if (host.Stat(directory.get(), dir) != 0) return LockState::kTaken;
  // One open file description per directory: two would conflict with each other.
  if (std::any_of(held_.begin(), held_.end(),
                  [&](const Held& h) { return h.device == dir.st_dev && h.inode == dir.st_ino; }))
    return LockState::kTaken;

  const char* const lockName = kRunLockName.data();
  struct stat st {};
  if (host.StatAt(directory.get(), lockName, st, AT_SYMLINK_NOFOLLOW) == 0) {
    why = Untrusted(st, dir);
    if (!why.empty()) return LockState::kRefused;
  }
  // O_NONBLOCK: a pipe that takes the name after the look cannot hold the open.
  int fd = -1;
  if (const int err = host.OpenAt(directory.get(), lockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                                  0600, fd);
      err != 0) {
    // A directory the run cannot write into is one where no run of this user writes either;
    // the outputs' own creation says why it fails.
    if (host.StatAt(directory.get(), lockName, st, AT_SYMLINK_NOFOLLOW) != 0 &&
        (err == EACCES || err == EPERM || err == EROFS)) {
      held_.push_back({dir.st_dev, dir.st_ino, -1, &host});
      return LockState::kTaken;
    }
    why = err == ELOOP ? "is a symbolic link" : std::string("cannot be opened: ") + std::strerror(err);
    return LockState::kRefused;
  }
  HostDescriptor lock(host, fd);
  if (const int err = host.Stat(lock.get(), st); err != 0) {
    why = std::string("cannot be read: ") + std::strerror(err);
    return LockState::kRefused;
  }
  why = Untrusted(st, dir);
  if (!why.empty()) return LockState::kRefused;
  // Made by root in the installation owner's directory: the owner's runs must open it too.
  if (st.st_uid != dir.st_uid && ::geteuid() == 0)
    (void)::fchown(lock.get(), dir.st_uid, dir.st_gid);
  if ((st.st_mode & 07777) != 0600 && ::fchmod(lock.get(), 0600) != 0) {
    why = std::string("has mode ") + std::to_string(st.st_mode & 07777) + " and cannot be made 0600: " + std::strerror(errno);
    return LockState::kRefused;
  }

  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  // A file system without locks cannot tell runs apart; the run goes on as before.
  if (const int err = host.Lock(lock.get(), F_OFD_SETLK, whole); err == EAGAIN || err == EACCES)
    return LockState::kHeld;
  held_.push_back({dir.st_dev, dir.st_ino, lock.release(), &host});
  return LockState::kTaken;
}

void RunLocks::Release() {
  for (const Held& h : held_)
    if (h.fd >= 0) (void)h.host->Close(h.fd);
  held_.clear();
}

}  // namespace timbrel::platform
