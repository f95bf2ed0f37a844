// The real host's file calls.
#include "platform/host_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace timbrel::platform {

namespace {

class RealFiles final : public HostFiles {
 public:
  int Open(const std::string& path, int flags, mode_t mode, int& fd) override {
    do fd = ::open(path.c_str(), flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd < 0 ? errno : 0;
  }

  int WriteAt(int fd, const void* data, std::size_t n, off_t pos, std::size_t& written) override {
    written = 0;
    ssize_t r = 0;
    do r = ::pwrite(fd, data, n, pos);
    while (r < 0 && errno == EINTR);
    if (r < 0) return errno;
    written = static_cast<std::size_t>(r);
    return 0;
  }

  int Truncate(int fd, off_t size) override { return ::ftruncate(fd, size) == 0 ? 0 : errno; }
  int Sync(int fd) override { return ::fsync(fd) == 0 ? 0 : errno; }

  int Rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int Remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }
  void Close(int fd) override { ::close(fd); }
};

}  // namespace

HostFiles& RealHostFiles() {
  static RealFiles host;
  return host;
}

}  // namespace timbrel::platform
