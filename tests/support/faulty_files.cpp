#include "support/faulty_files.h"

#include <fcntl.h>

#include <cerrno>

namespace timbrel::testing {

bool FaultyFiles::Fails(Kind kind, std::string path, bool directory) {
  calls.push_back({kind, std::move(path), directory});
  return calls.size() == failAt;
}

int FaultyFiles::Open(const std::string& path, int flags, mode_t mode, int& fd) {
  if ((flags & O_CREAT) != 0 && Fails(Kind::kCreate, path)) return ENOSPC;
  const int err = real_.Open(path, flags, mode, fd);
  if (err == 0) open_[fd] = {path, (flags & O_DIRECTORY) != 0, (flags & O_ACCMODE) != O_RDONLY};
  return err;
}

int FaultyFiles::WriteAt(int fd, const void* data, std::size_t n, off_t pos, std::size_t& written) {
  written = 0;
  if (Fails(Kind::kWrite, open_[fd].path)) return ENOSPC;
  return real_.WriteAt(fd, data, n, pos, written);
}

int FaultyFiles::ReadAt(int fd, void* buffer, std::size_t n, off_t pos, std::size_t& got) {
  got = 0;
  if (reads && Fails(Kind::kRead, open_[fd].path)) return EIO;
  return real_.ReadAt(fd, buffer, n, pos, got);
}

int FaultyFiles::Stat(int fd, struct stat& st) {
  if (reads && Fails(Kind::kStat, open_[fd].path)) return EIO;
  return real_.Stat(fd, st);
}

int FaultyFiles::Truncate(int fd, off_t size) {
  if (Fails(Kind::kWrite, open_[fd].path)) return ENOSPC;
  return real_.Truncate(fd, size);
}

int FaultyFiles::Sync(int fd) {
  const OpenFile& file = open_[fd];
  // Counted but not made: a test needs no durability, and the disk's flushes would be most
  // of its time.
  return Fails(Kind::kSync, file.path, file.directory) ? EIO : 0;
}

int FaultyFiles::Rename(const std::string& from, const std::string& to) {
  if (Fails(Kind::kRename, to)) return EIO;
  return real_.Rename(from, to);
}

int FaultyFiles::Link(const std::string& from, const std::string& to) {
  if (Fails(Kind::kLink, to)) return EIO;
  return real_.Link(from, to);
}

int FaultyFiles::Remove(const std::string& path) {
  if (Fails(Kind::kRemove, path)) return EIO;
  return real_.Remove(path);
}

// A failed close still gives the descriptor up, as close(2) does.
int FaultyFiles::Close(int fd) {
  const OpenFile file = open_[fd];
  open_.erase(fd);
  const int err = real_.Close(fd);
  if (file.writes && Fails(Kind::kClose, file.path)) return EIO;
  return err;
}

std::string KindName(FaultyFiles::Kind kind) {
  switch (kind) {
    case FaultyFiles::Kind::kCreate: return "creation";
    case FaultyFiles::Kind::kWrite: return "write";
    case FaultyFiles::Kind::kSync: return "sync";
    case FaultyFiles::Kind::kRename: return "rename";
    case FaultyFiles::Kind::kRemove: return "removal";
    case FaultyFiles::Kind::kClose: return "close";
    case FaultyFiles::Kind::kRead: return "read";
    case FaultyFiles::Kind::kStat: return "stat";
    case FaultyFiles::Kind::kLink: return "link";
  }
  return "call";
}

}  // namespace timbrel::testing
