// The hold on a directory: flock on a descriptor of the directory, never on any file in it.
#include "platform/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos_error.h"

namespace timbrel::platform {

// One descriptor is the whole state: Take opens the directory and locks it, a move hands it over
// and leaves -1 behind, and Release closes it, which drops the flock.
DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

DirectoryLock::~DirectoryLock() { Release(); }

int DirectoryLock::Take(const DosFileSystem& fs, std::string_view name) {
  Release();
  const std::string directory = fs.HostDirectory(name);
  if (directory.empty()) return dos::kPathNotFound;
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return dos::FromErrno(errno);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK; any other flock failure gives kOk
    // with fd_ still -1, so the caller goes on without a hold.
    return error == EWOULDBLOCK ? dos::kAccessDenied : dos::kOk;
  }
  fd_ = fd;
  return dos::kOk;
}

void DirectoryLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace timbrel::platform
