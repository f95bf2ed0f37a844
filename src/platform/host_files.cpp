// The real host's file calls.
#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace timbrel::platform {

namespace {

// A read or write tried again when a signal broke it off; the bytes it moved go to `done`.
int Retried(const auto& call, std::size_t& done) {
  done = 0;
  ssize_t r = 0;
  // Only a call that failed with EINTR is repeated; a short count is handed back as it is, and
  // WriteAll goes on from there.
  do r = call();
  while (r < 0 && errno == EINTR);
  if (r < 0) return errno;
  done = static_cast<std::size_t>(r);
  return 0;
}

class RealFiles final : public HostFiles {
 public:
  int Open(const std::string& path, int flags, mode_t mode, int& fd) override {
    do fd = ::open(path.c_str(), flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd < 0 ? errno : 0;
  }

  int OpenAt(int directory, const char* path, int flags, mode_t mode, int& fd) override {
    do fd = ::openat(directory, path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd < 0 ? errno : 0;
  }

  int WriteAt(int fd, const void* data, std::size_t n, off_t pos, std::size_t& written) override {
    return Retried([&] { return ::pwrite(fd, data, n, pos); }, written);
  }

  int ReadAt(int fd, void* buffer, std::size_t n, off_t pos, std::size_t& got) override {
    return Retried([&] { return ::pread(fd, buffer, n, pos); }, got);
  }

  int Stat(int fd, struct stat& st) override { return ::fstat(fd, &st) == 0 ? 0 : errno; }
  int StatAt(int directory, const char* path, struct stat& st, int flags) override {
    return ::fstatat(directory, path, &st, flags) == 0 ? 0 : errno;
  }

  int List(const std::string& directory, const std::function<bool(std::string_view)>& each) override {
    // The holder closes the directory on every way out, also when `each` throws.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
    if (!dir) return errno;
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != ".." && !each(name)) return 0;
      // readdir answers null both at the end and on a failure, and only errno tells them apart. It
      // is cleared before the next call because `each` may have left a value in it.
      errno = 0;
    }
    return errno;
  }

  int Lock(int fd, int command, struct flock& lock) override { return ::fcntl(fd, command, &lock) == 0 ? 0 : errno; }
  int Truncate(int fd, off_t size) override { return ::ftruncate(fd, size) == 0 ? 0 : errno; }
  int Sync(int fd) override { return ::fsync(fd) == 0 ? 0 : errno; }

  int Rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int Remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }
  int Link(const std::string& from, const std::string& to) override {
    return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }
  // Linux has already given the descriptor up when close reports EINTR. A second close could hit a
  // descriptor another thread has just been given, so this counts as done.
  int Close(int fd) override { return ::close(fd) == 0 || errno == EINTR ? 0 : errno; }
};

}  // namespace

std::string NoFileAt(const std::string& path) {
  struct stat st {};
  // Any failure to look, not just a missing name, gives the empty answer. The link itself is
  // examined, so a link to a directory is empty too.
  if (RealHostFiles().LinkStatPath(path, st) != 0) return {};
  if (S_ISDIR(st.st_mode)) return "is a directory";
  if (S_ISFIFO(st.st_mode)) return "is a named pipe";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "is a device";
  if (S_ISSOCK(st.st_mode)) return "is a socket";
  return {};
}

HostFiles& RealHostFiles() {
  static RealFiles host;
  return host;
}

namespace {

// A temporary made anew, never opened through what stands at the name: a planted link, pipe or
// file of another mode is removed first (unlink does not follow a link), and what appears there
// since fails the exclusive create.
int CreateFresh(HostFiles& host, const std::string& temporary, int& fd) {
  struct stat st {};
  // A directory at the name is left alone, and the exclusive create below then fails with EEXIST.
  // A failed removal shows up there in the same way.
  if (host.LinkStatPath(temporary, st) == 0 && !S_ISDIR(st.st_mode)) (void)host.Remove(temporary);
  return host.Open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644, fd);
}

// All of `bytes` at `at`; a write that moves nothing is an error. `done` tells how far it came.
int WriteAll(HostFiles& host, int fd, std::string_view bytes, off_t at, std::size_t& done) {
  int e = 0;
  for (done = 0; e == 0 && done < bytes.size();) {
    std::size_t written = 0;
    // Ten bytes for position 100 of which the host takes four leave six, written next at 104.
    e = host.WriteAt(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done), written);
    // Without this, a host that keeps taking nothing would hold the loop forever.
    if (e == 0 && written == 0) e = EIO;
    done += written;
  }
  return e;
}

}  // namespace

int ReplaceHostFile(HostFiles& host, const std::string& path, std::string_view bytes) {
  const std::string temporary = path + ".tmp";
  int fd = -1;
  if (int e = CreateFresh(host, temporary, fd); e != 0) return e;
  std::size_t done = 0;
  int e = WriteAll(host, fd, bytes, 0, done);
  // The bytes are synced before the rename, so that a crash cannot leave the final name on a file
  // whose data never reached the disk.
  if (e == 0) e = host.Sync(fd);
  // The close is made whatever happened before, but its code counts only when no earlier step
  // failed.
  if (const int closed = host.Close(fd); e == 0) e = closed;
  if (e == 0) e = host.Rename(temporary, path);
  if (e != 0) (void)host.Remove(temporary);
  return e;
}

namespace {
constexpr std::size_t kWriterBuffer = 256 * 1024;
}  // namespace

HostFileWriter::~HostFileWriter() { Discard(); }

// An open fd_ marks a temporary file not yet committed. Once it is -1 nothing is removed, so
// destruction after Commit leaves the placed file alone.
void HostFileWriter::Discard() {
  if (fd_ < 0) return;
  (void)host_->Close(fd_);
  fd_ = -1;
  (void)host_->Remove(temporary_);
}

int HostFileWriter::Create(const std::string& path) {
  // This must come before temporary_ changes, as Discard removes the file that name still points
  // to.
  Discard();
  path_ = path;
  temporary_ = path + ".tmp";
  error_ = 0;
  at_ = 0;
  buffer_.clear();
  return CreateFresh(*host_, temporary_, fd_);
}

void HostFileWriter::Write(std::string_view bytes) {
  buffer_ += bytes;
  if (buffer_.size() >= kWriterBuffer) (void)Flush();
}

int HostFileWriter::Flush() {
  // With no file open, after a failed Create or a finished Commit, the flush answers EBADF instead
  // of dropping bytes silently.
  if (fd_ < 0 && error_ == 0) error_ = EBADF;
  if (error_ == 0) {
    std::size_t done = 0;
    error_ = WriteAll(*host_, fd_, buffer_, at_, done);
    at_ += static_cast<off_t>(done);
  }
  // The buffer is emptied after a failure too, so later writes do not pile up in memory. As error_
  // stays set until the next Create, nothing is written beyond the gap.
  buffer_.clear();
  return error_;
}

int HostFileWriter::Commit() {
  int e = Flush();
  if (e == 0) e = host_->Sync(fd_);
  if (e == 0) {
    e = host_->Close(fd_);
    // The descriptor is spent even when the close fails, so it is forgotten at once; otherwise the
    // destructor would close that number again and remove the temporary name a second time.
    fd_ = -1;
    if (e == 0) e = host_->Rename(temporary_, path_);
    if (e != 0) (void)host_->Remove(temporary_);
    return e;
  }
  Discard();
  return e;
}

}  // namespace timbrel::platform
