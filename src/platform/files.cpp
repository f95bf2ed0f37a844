// Host files opened under DOS sharing modes. The mode is tested and announced on one byte at
// 4 GiB with open-file-description locks, the convention DOS emulators use on host drives, so
// that emulated BBS nodes and this program see each other's modes; the data is never locked.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "platform/dos_error.h"
#include "platform/dos_path.h"

namespace timbrel::platform {

namespace {

constexpr off_t kShareByte = 0x100000000LL;

struct flock ShareByteLock(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kShareByte;
  lock.l_len = 1;
  lock.l_pid = 0;
  return lock;
}

// The kind of lock another open holds on the share byte that would conflict with a lock of
// `type`; F_UNLCK when none (or when the file system keeps no locks).
short ConflictingLock(HostFiles& host, int fd, short type) {
  struct flock lock = ShareByteLock(type);
  if (host.Lock(fd, F_OFD_GETLK, lock) != 0) return F_UNLCK;
  return lock.l_type;
}

// A write lock held by another open denies reading, a read lock denies writing.
bool Refused(HostFiles& host, int fd, bool reads, bool writes) {
  if (reads && ConflictingLock(host, fd, F_RDLCK) == F_WRLCK) return true;
  if (writes && ConflictingLock(host, fd, F_WRLCK) == F_RDLCK) return true;
  return false;
}

// All of out from pos; false on an error or a short read.
bool ReadWhole(HostFiles& host, int fd, std::int64_t pos, std::span<std::uint8_t> out) {
  std::size_t got = 0;
  while (got < out.size()) {
    std::size_t r = 0;
    const off_t at = static_cast<off_t>(pos) + static_cast<off_t>(got);
    // An error, or the file is shorter than it was.
    if (host.ReadAt(fd, out.data() + got, out.size() - got, at, r) != 0 || r == 0) return false;
    got += r;
  }
  return true;
}

int Announce(HostFiles& host, int fd, short type) {
  struct flock lock = ShareByteLock(type);
  const int err = host.Lock(fd, F_OFD_SETLK, lock);
  // Taken by another open since the test; a file system without locks has no modes to keep.
  return err == EAGAIN || err == EACCES ? dos::kAccessDenied : dos::kOk;
}

// A name that leads to no host file: its drive is unmapped or a directory is missing.
Status Unresolved(const DosFileSystem::Resolved& target, std::string_view action, std::string_view name) {
  if (target.hostPath.empty())
    return Status::Failed(target.code, action, name, "", "its drive is not mapped (no TIMBREL_DRIVE_ variable)");
  return Status::Failed(target.code, action, name, target.hostPath, target.err != 0 ? target.err : ENOENT);
}

Status Locked(std::string_view action, std::string_view name, const std::string& hostPath) {
  return Status::Failed(dos::kAccessDenied, action, name, hostPath, "another program holds it locked")
      .Refusing(Refusal::kSharing);
}

// Opens a regular file; anything else (a directory, a pipe, a device) is refused as DOS
// refuses to open a directory. O_NONBLOCK keeps a named pipe from blocking the open; it stays
// on, as on a regular file it changes nothing. `size` is the file's size at the open.
Status OpenRegular(HostFiles& host, std::string_view action, std::string_view name, const std::string& hostPath,
                   int flags, mode_t createMode, int& fd, std::int64_t& size) {
  if (const int err = host.Open(hostPath, flags | O_CLOEXEC | O_NONBLOCK, createMode, fd); err != 0) {
    const int code = dos::FromErrno(err);
    Status failed = Status::Failed(code, action, name, hostPath, err);
    if (code != dos::kAccessDenied) return failed;
    return std::move(failed).Refusing(err == EISDIR ? Refusal::kNotAFile : Refusal::kPermission);
  }
  struct stat st {};
  if (const int err = host.Stat(fd, st); err != 0) {
    host.Close(fd);
    fd = -1;
    return Status::Failed(dos::FromErrno(err), action, name, hostPath, err);
  }
  if (!S_ISREG(st.st_mode)) {
    host.Close(fd);
    fd = -1;
    return Status::Failed(dos::kAccessDenied, action, name, hostPath,
                          S_ISDIR(st.st_mode) ? "it is a directory, not a file" : "it is a pipe or a device, not a file")
        .Refusing(Refusal::kNotAFile);
  }
  size = static_cast<std::int64_t>(st.st_size);
  return dos::kOk;
}

// Clears a temporary name for a new file: an entry of an earlier run or a symbolic link there is
// removed (a link never followed); a file another open holds, or a directory, is refused.
int RemoveStale(HostFiles& host, const std::string& hostPath) {
  struct stat st {};
  if (const int err = host.LinkStatPath(hostPath, st); err != 0) return err == ENOENT ? dos::kOk : dos::FromErrno(err);
  if (S_ISDIR(st.st_mode)) return dos::kAccessDenied;
  int fd = -1;
  if (S_ISREG(st.st_mode) &&
      host.Open(hostPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0, fd) == 0) {
    const bool held = Refused(host, fd, true, true);
    host.Close(fd);
    if (held) return dos::kAccessDenied;
  }
  const int err = host.Remove(hostPath);
  return err == ENOENT ? dos::kOk : dos::FromErrno(err);
}

}  // namespace

LookAheadFile::~LookAheadFile() { Close(); }

LookAheadFile& LookAheadFile::operator=(LookAheadFile&& other) noexcept {
  if (this != &other) {
    Close();
    host_ = other.host_;
    fd_ = other.fd_;
    size_ = other.size_;
    other.fd_ = -1;
  }
  return *this;
}

void LookAheadFile::Close() {
  if (fd_ >= 0) (void)host_->Close(fd_);
  fd_ = -1;
}

bool LookAheadFile::Open(const SpeltName& name) {
  Close();
  if (name.Empty()) return false;
  host_ = name.host_;
  if (host_->Open(name.hostPath_, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0, fd_) != 0) {
    fd_ = -1;
    return false;
  }
  struct stat st {};
  if (host_->Stat(fd_, st) != 0 || !S_ISREG(st.st_mode) || Refused(*host_, fd_, true, false)) {
    Close();
    return false;
  }
  size_ = static_cast<std::int64_t>(st.st_size);
  return true;
}

bool LookAheadFile::Read(std::int64_t pos, std::span<std::uint8_t> out) {
  if (fd_ < 0 || pos < 0 || pos > size_ || static_cast<std::int64_t>(out.size()) > size_ - pos) return false;
  return ReadWhole(*host_, fd_, pos, out);
}

SharedFile::SharedFile(SharedFile&& other) noexcept
    : host_(other.host_), fd_(other.fd_), null_(other.null_), writable_(other.writable_), size_(other.size_),
      pendingStart_(other.pendingStart_), pendingEnd_(other.pendingEnd_), hostPath_(std::move(other.hostPath_)),
      dosName_(std::move(other.dosName_)), writeback_(std::move(other.writeback_)) {
  other.fd_ = -1;
  other.null_ = false;
}

SharedFile& SharedFile::operator=(SharedFile&& other) noexcept {
  if (this != &other) {
    Close();
    host_ = other.host_;
    fd_ = other.fd_;
    writable_ = other.writable_;
    size_ = other.size_;
    pendingStart_ = other.pendingStart_;
    pendingEnd_ = other.pendingEnd_;
    null_ = other.null_;
    hostPath_ = std::move(other.hostPath_);
    dosName_ = std::move(other.dosName_);
    writeback_ = std::move(other.writeback_);
    other.fd_ = -1;
    other.null_ = false;
  }
  return *this;
}

SharedFile::~SharedFile() { Close(); }

Status SharedFile::Open(const DosFileSystem& fs, std::string_view name, OpenMode mode) {
  Close();
  dosName_ = name;
  if (IsNullDevice(name)) return OpenNullDevice();
  const bool writes = mode == OpenMode::kReadWriteDenyAll;
  // Only the program's own temporary files are opened for writing, and never through a link.
  const int flags = writes ? O_RDWR | O_NOFOLLOW : O_RDONLY;
  int fd = -1;
  // The name as spelt in its known directory first; Resolve only for what is not found there,
  // which then finds it as it always did.
  std::string hostPath = fs.SpeltPath(name);
  Status status = hostPath.empty() ? Status(dos::kFileNotFound)
                                    : OpenRegular(fs.Host(), "open", name, hostPath, flags, 0, fd, size_);
  if (status == dos::kFileNotFound || status == dos::kPathNotFound) {
    fs.ForgetDirectoryOf(name);
    const DosFileSystem::Resolved target = fs.Resolve(name);
    if (target.code != dos::kOk) return Unresolved(target, "open", name);
    hostPath = target.hostPath;
    status = OpenRegular(fs.Host(), "open", name, hostPath, flags, 0, fd, size_);
  }
  if (!status.Ok()) return status;
  int code = Refused(fs.Host(), fd, true, writes) ? dos::kAccessDenied : dos::kOk;
  if (code == dos::kOk && mode == OpenMode::kReadWriteDenyAll) code = Announce(fs.Host(), fd, F_WRLCK);
  if (code == dos::kAccessDenied) status = Locked("open", name, hostPath);
  writable_ = writes;
  return Keep(fs.Host(), fd, std::move(status), hostPath);
}

void SharedFile::Adopt(const DosFileSystem& fs, std::string_view name, LookAheadFile& file, const SpeltName& spelt) {
  Close();
  dosName_ = name;
  writable_ = false;
  size_ = file.size_;
  const int fd = file.fd_;
  file.fd_ = -1;
  (void)Keep(fs.Host(), fd, dos::kOk, spelt.hostPath_);
}

Status SharedFile::Create(const DosFileSystem& fs, std::string_view name) {
  Close();
  if (IsNullDevice(name)) return OpenNullDevice();
  writable_ = true;
  dosName_ = name;
  const DosFileSystem::Resolved target = fs.ResolveForCreate(name);
  if (target.code != dos::kOk) return Unresolved(target, "create", name);
  int fd = -1;
  // Never through a link planted at the name.
  if (Status status =
          OpenRegular(fs.Host(), "create", name, target.hostPath, O_RDWR | O_CREAT | O_NOFOLLOW, 0644, fd, size_);
      !status.Ok())
    return status;
  // Truncated only after the test: a file another open holds deny-all is left whole.
  Status status = Refused(fs.Host(), fd, true, true) ? Locked("create", name, target.hostPath) : Status();
  if (status.Ok())
    if (const int err = fs.Host().Truncate(fd, 0); err != 0)
      status = Status::Failed(dos::FromErrno(err), "create", name, target.hostPath, err);
  return Keep(fs.Host(), fd, std::move(status), target.hostPath);
}

Status SharedFile::CreateFresh(const DosFileSystem& fs, std::string_view name, bool ownerOnly) {
  Close();
  if (IsNullDevice(name)) return OpenNullDevice();  // nothing there to clear or make
  writable_ = true;
  dosName_ = name;
  const DosFileSystem::Resolved target = fs.ResolveForCreate(name);
  if (target.code != dos::kOk) return Unresolved(target, "create", name);
  HostFiles& host = fs.Host();
  if (const int code = RemoveStale(host, target.hostPath); code != dos::kOk)
    return Status::Failed(code, "create", name, target.hostPath, "an old file at the name cannot be removed");
  int fd = -1;
  // Whatever appeared at the name since is not ours to write through: EEXIST gives 5.
  const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  if (const int err = host.Open(target.hostPath, flags, ownerOnly ? 0600 : 0644, fd); err != 0)
    return Status::Failed(dos::FromErrno(err), "create", name, target.hostPath, err);
  Status status;
  if (ownerOnly && ::fchmod(fd, 0600) != 0) {
    const int err = errno;
    status = Status::Failed(dos::FromErrno(err), "create", name, target.hostPath, err);
  }
  return Keep(host, fd, std::move(status), target.hostPath);
}

Status SharedFile::OpenForWriting(const DosFileSystem& fs, std::string_view name) {
  Close();
  if (IsNullDevice(name)) return OpenNullDevice();
  writable_ = true;
  dosName_ = name;
  const DosFileSystem::Resolved target = fs.Resolve(name);
  if (target.code != dos::kOk) return Unresolved(target, "open", name);
  int fd = -1;
  if (Status status = OpenRegular(fs.Host(), "open", name, target.hostPath, O_RDWR | O_NOFOLLOW, 0, fd, size_);
      !status.Ok())
    return status;
  Status status = Refused(fs.Host(), fd, true, true) ? Locked("open", name, target.hostPath) : Status();
  return Keep(fs.Host(), fd, std::move(status), target.hostPath);
}

Status SharedFile::AppendOnly() {
  if (null_) return dos::kOk;
  if (fd_ < 0) return dos::kFileNotOpen;
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_APPEND) != 0) {
    const int err = errno;
    return Status::Failed(dos::FromErrno(err), "open", dosName_, hostPath_, err);
  }
  return dos::kOk;
}

Status SharedFile::OpenNullDevice() {
  null_ = true;
  return dos::kOk;
}

Status SharedFile::Keep(HostFiles& host, int fd, Status status, const std::string& hostPath) {
  if (!status.Ok()) {
    host.Close(fd);
    return status;
  }
  host_ = &host;
  fd_ = fd;
  hostPath_ = hostPath;
  return dos::kOk;
}

Status SharedFile::ReadAt(std::int64_t pos, void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  if (null_) return dos::kOk;
  if (fd_ < 0) return dos::kFileNotOpen;
  auto* bytes = static_cast<char*>(buffer);
  while (got < n) {
    std::size_t r = 0;
    if (const int err = host_->ReadAt(fd_, bytes + got, n - got, static_cast<off_t>(pos) + static_cast<off_t>(got), r);
        err != 0)
      return Status::Failed(dos::FromErrno(err), "read", dosName_, hostPath_, err);
    if (r == 0) break;
    got += r;
    // A file only read ends, for this open, where the open found its end: no read to learn it.
    if (!writable_ && static_cast<std::int64_t>(pos) + static_cast<std::int64_t>(got) >= size_) break;
  }
  return dos::kOk;
}

bool SharedFile::ReadWithin(std::int64_t pos, std::span<std::uint8_t> out) const {
  if (fd_ < 0 || writable_ || pos < 0 || pos > size_ || static_cast<std::int64_t>(out.size()) > size_ - pos)
    return false;
  return ReadWhole(*host_, fd_, pos, out);
}

Status SharedFile::WriteAt(std::int64_t pos, const void* data, std::size_t n) {
  if (null_) return dos::kOk;
  if (fd_ < 0) return dos::kFileNotOpen;
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < n) {
    std::size_t written = 0;
    const off_t at = static_cast<off_t>(pos) + static_cast<off_t>(done);
    if (const int err = host_->WriteAt(fd_, bytes + done, n - done, at, written); err != 0)
      return Status::Failed(dos::FromErrno(err), "write", dosName_, hostPath_, err);
    if (written == 0) return Status::Failed(dos::kWriteFault, "write", dosName_, hostPath_, ENOSPC);
    done += written;
  }
  StartWriteback(pos, n);
  return dos::kOk;
}

// On an O_APPEND open, Linux's pwrite ignores the position and writes at the end.
Status SharedFile::Append(const void* data, std::size_t n) { return WriteAt(0, data, n); }

// Every few MiB written, the kernel is asked to start writing them to the disk while the run
// goes on, so that the sync before the rename finds little left to do. Only a hint: it changes
// no byte, and a file system that cannot do it loses nothing but the head start.
void SharedFile::StartWriteback(std::int64_t pos, std::size_t n) {
  constexpr std::int64_t kStep = 8 * 1024 * 1024;
  const std::int64_t end = pos + static_cast<std::int64_t>(n);
  if (pendingEnd_ == 0) pendingStart_ = pos;
  pendingStart_ = std::min(pendingStart_, pos);
  pendingEnd_ = std::max(pendingEnd_, end);
  if (pendingEnd_ - pendingStart_ < kStep) return;
  WritebackAside(pendingStart_, pendingEnd_ - pendingStart_);
  pendingStart_ = pendingEnd_ = 0;
}

// The kernel finds and sends the pages on the thread that asks: a thread of the pool asks,
// through a descriptor of its own, while the writes go on here (at 1.6 M files the starts
// were a thirtieth of the file index's thread). The one before is long done.
void SharedFile::WritebackAside(std::int64_t from, std::int64_t size) {
  if (writeback_) writeback_->Wait();
  writeback_.reset();
  const int fd = ::dup(fd_);
  if (fd < 0) {
    ::sync_file_range(fd_, static_cast<off_t>(from), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
    return;
  }
  try {
    writeback_ = std::make_unique<Task>([fd, from, size] {
      ::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
      ::close(fd);
    });
  } catch (const std::bad_alloc&) {
    ::close(fd);
  }
}

Status SharedFile::Truncate(std::int64_t size) {
  if (null_) return dos::kOk;
  if (fd_ < 0) return dos::kFileNotOpen;
  if (const int err = host_->Truncate(fd_, static_cast<off_t>(size)); err != 0)
    return Status::Failed(dos::FromErrno(err), "write", dosName_, hostPath_, err);
  return dos::kOk;
}

std::int64_t SharedFile::Size() const {
  if (null_) return 0;
  if (fd_ < 0) return -1;
  if (!writable_) return size_;  // read deny-none: the size the open found
  struct stat st {};
  if (host_->Stat(fd_, st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

Status SharedFile::Sync() {
  if (null_) return dos::kOk;
  if (fd_ < 0) return dos::kFileNotOpen;
  if (const int err = host_->Sync(fd_); err != 0)
    return Status::Failed(dos::FromErrno(err), "sync", dosName_, hostPath_, err);
  return dos::kOk;
}

int SharedFile::Release() {
  const int fd = fd_;
  fd_ = -1;
  Close();
  return fd;
}

Status SharedFile::Close() {
  // A writeback started aside is always made, so that its descriptor is closed.
  if (writeback_) writeback_->Wait();
  writeback_.reset();
  // What is still to be written back starts now: the syncs of a set, one file after another,
  // then find every file's last bytes already on their way.
  if (fd_ >= 0 && pendingEnd_ > pendingStart_)
    ::sync_file_range(fd_, static_cast<off_t>(pendingStart_), static_cast<off_t>(pendingEnd_ - pendingStart_),
                      SYNC_FILE_RANGE_WRITE);
  Status status;
  if (fd_ >= 0)
    if (const int err = host_->Close(fd_); err != 0 && writable_)
      status = Status::Failed(dos::FromErrno(err), "close", dosName_, hostPath_, err);
  fd_ = -1;
  pendingStart_ = pendingEnd_ = 0;
  null_ = false;
  hostPath_.clear();
  dosName_.clear();
  return status;
}

}  // namespace timbrel::platform
