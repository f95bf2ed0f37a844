// The host calls by which the program opens, creates, reads, writes, syncs, renames and removes
// files, looks at names, lists directories and tests and takes locks. Every change the program
// makes to the disk's files and names passes through here (owners and modes aside), and every
// look at them through the drives, so that a test can wrap the real host and fail any one of
// those calls, or drop what was never synced, to see what the run leaves behind; the few looks
// at host paths outside the drives (IsHostDirectory, IsEmptyHostDirectory, IsMountPoint,
// HostStamp, NoFileAt, OwnerOf) go to the real host. Calls may come from several threads at
// once.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace timbrel::platform {

// Each call answers 0 or the host's errno.
class HostFiles {
 public:
  virtual ~HostFiles() = default;

  // open(2) with these flags; `fd` is the new descriptor when the answer is 0.
  [[nodiscard]] virtual int Open(const std::string& path, int flags, mode_t mode, int& fd) = 0;
  // openat(2): `path` taken from the open directory `directory`.
  [[nodiscard]] virtual int OpenAt(int directory, const char* path, int flags, mode_t mode, int& fd) = 0;
  // One pwrite(2); `written` tells how many bytes it took.
  [[nodiscard]] virtual int WriteAt(int fd, const void* data, std::size_t n, off_t pos,
                                    std::size_t& written) = 0;
  // One pread(2); `got` tells how many bytes came, 0 at the end.
  [[nodiscard]] virtual int ReadAt(int fd, void* buffer, std::size_t n, off_t pos, std::size_t& got) = 0;
  [[nodiscard]] virtual int Stat(int fd, struct stat& st) = 0;  // fstat(2)
  // fstatat(2): `directory` AT_FDCWD for a path as it stands; `flags` AT_SYMLINK_NOFOLLOW for a
  // link itself.
  [[nodiscard]] virtual int StatAt(int directory, const char* path, struct stat& st, int flags) = 0;
  [[nodiscard]] int StatPath(const std::string& path, struct stat& st) { return StatAt(AT_FDCWD, path.c_str(), st, 0); }
  [[nodiscard]] int LinkStatPath(const std::string& path, struct stat& st) {
    return StatAt(AT_FDCWD, path.c_str(), st, AT_SYMLINK_NOFOLLOW);
  }
  // Each name in a directory but "." and "..", in the host's order, until `each` answers false.
  [[nodiscard]] virtual int List(const std::string& directory, const std::function<bool(std::string_view)>& each) = 0;
  // A record lock asked for or tested (fcntl(2) with F_OFD_SETLK or F_OFD_GETLK).
  [[nodiscard]] virtual int Lock(int fd, int command, struct flock& lock) = 0;
  [[nodiscard]] virtual int Truncate(int fd, off_t size) = 0;
  [[nodiscard]] virtual int Sync(int fd) = 0;  // files and directories alike
  [[nodiscard]] virtual int Rename(const std::string& from, const std::string& to) = 0;
  [[nodiscard]] virtual int Remove(const std::string& path) = 0;
  // A second name for an existing file (link(2)); EEXIST when `to` is taken.
  [[nodiscard]] virtual int Link(const std::string& from, const std::string& to) = 0;
  // A close can fail where a write was lost (a network file system, a quota): the answer
  // counts for a file written. The descriptor is gone either way.
  virtual int Close(int fd) = 0;
};

// The host itself: the calls as they are.
HostFiles& RealHostFiles();

// A descriptor closed through its host when the holder ends, however it ends.
class HostDescriptor {
 public:
  HostDescriptor(HostFiles& host, int fd = -1) : host_(host), fd_(fd) {}
  ~HostDescriptor() { reset(); }
  HostDescriptor(const HostDescriptor&) = delete;
  HostDescriptor& operator=(const HostDescriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) (void)host_.Close(fd_);
    fd_ = fd;
  }

 private:
  HostFiles& host_;
  int fd_;
};

// Every call passed on to another host: a wrapper overrides only the calls it changes.
class ForwardingHostFiles : public HostFiles {
 public:
  explicit ForwardingHostFiles(HostFiles& inner = RealHostFiles()) : inner_(inner) {}
  int Open(const std::string& path, int flags, mode_t mode, int& fd) override {
    return inner_.Open(path, flags, mode, fd);
  }
  int OpenAt(int directory, const char* path, int flags, mode_t mode, int& fd) override {
    return inner_.OpenAt(directory, path, flags, mode, fd);
  }
  int WriteAt(int fd, const void* data, std::size_t n, off_t pos, std::size_t& written) override {
    return inner_.WriteAt(fd, data, n, pos, written);
  }
  int ReadAt(int fd, void* buffer, std::size_t n, off_t pos, std::size_t& got) override {
    return inner_.ReadAt(fd, buffer, n, pos, got);
  }
  int Stat(int fd, struct stat& st) override { return inner_.Stat(fd, st); }
  int StatAt(int directory, const char* path, struct stat& st, int flags) override {
    return inner_.StatAt(directory, path, st, flags);
  }
  int List(const std::string& directory, const std::function<bool(std::string_view)>& each) override {
    return inner_.List(directory, each);
  }
  int Lock(int fd, int command, struct flock& lock) override { return inner_.Lock(fd, command, lock); }
  int Truncate(int fd, off_t size) override { return inner_.Truncate(fd, size); }
  int Sync(int fd) override { return inner_.Sync(fd); }
  int Rename(const std::string& from, const std::string& to) override { return inner_.Rename(from, to); }
  int Remove(const std::string& path) override { return inner_.Remove(path); }
  int Link(const std::string& from, const std::string& to) override { return inner_.Link(from, to); }
  int Close(int fd) override { return inner_.Close(fd); }

 private:
  HostFiles& inner_;
};

// A whole host file (the run's report) written beside its place under a temporary name,
// synced and renamed over it; 0 or the host's errno. The temporary file goes again on failure.
[[nodiscard]] int ReplaceHostFile(HostFiles& host, const std::string& path, std::string_view bytes);
// What stands at a host path that no whole file may replace: "is a directory", "is a named
// pipe", "is a device", "is a socket"; empty for a file, a link or nothing.
std::string NoFileAt(const std::string& path);

// A host file written a piece at a time under a temporary name beside its place and put there
// by Commit: a reader of the place finds the old file or the whole new one. A writer not
// committed takes its temporary file away.
class HostFileWriter {
 public:
  explicit HostFileWriter(HostFiles& host = RealHostFiles()) : host_(&host) {}
  HostFileWriter(const HostFileWriter&) = delete;
  HostFileWriter& operator=(const HostFileWriter&) = delete;
  ~HostFileWriter();

  // 0 or the host's errno.
  [[nodiscard]] int Create(const std::string& path);
  // The first failure is kept, and Commit answers it.
  void Write(std::string_view bytes);
  // What has been written so far goes out, for the caller to read it back.
  [[nodiscard]] int Flush();
  const std::string& TemporaryPath() const { return temporary_; }
  // Synced and renamed over the place; 0 or the host's errno (the temporary file then goes).
  [[nodiscard]] int Commit();

 private:
  void Discard();
  HostFiles* host_;
  std::string path_, temporary_;
  int fd_ = -1;
  int error_ = 0;
  off_t at_ = 0;
  std::string buffer_;
};

}  // namespace timbrel::platform
