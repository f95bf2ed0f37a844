/*
 * Passes each file call to the real host after running it through one shared counter, which
 * decides whether the call fails instead. Calls, open descriptors and the durability state are
 * shared between threads and guarded by one mutex. Once a root is watched, creations and syncs
 * also keep a model of what has reached the disk: file contents by number, and directory entries
 * pointing to those numbers. The chosen failure then freezes a copy of that model, and Lose()
 * rebuilds the directories from it.
 */
#include "support/faulty_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace timbrel::testing {

namespace fs = std::filesystem;

bool FaultyFiles::Fails(Kind kind, std::string path, bool directory) {
  const std::lock_guard lock(mutex_);
  return FailsLocked(kind, std::move(path), directory);
}

// The caller holds mutex_. The call is recorded before the comparison, so the size of the list is
// its 1-based number: with failAt 3 the third recorded call fails, and 0 never matches. Without a
// watched root only that call fails; with one, every later call that gets here fails too and is no
// longer recorded.
bool FaultyFiles::FailsLocked(Kind kind, std::string path, bool directory) {
  if (lost_) return true;
  calls.push_back({kind, std::move(path), directory});
  if (calls.size() != failAt) return false;
  if (!root_.empty()) {
    lost_ = true;
    // The copy is taken before the failing call has done anything, so a sync chosen as the loss
    // adds nothing to it.
    left_ = durable_;
  }
  return true;
}

// Names a call by its full path: a relative name is joined to the path its directory was opened
// with, and an empty name means the descriptor itself.
std::string FaultyFiles::PathAt(int directory, const char* path) {
  if (directory == AT_FDCWD || path[0] == '/') return path;
  const std::lock_guard lock(mutex_);
  const std::string& opened = open_[directory].path;
  return path[0] == '\0' ? opened : opened + "/" + path;
}

int FaultyFiles::Open(const std::string& path, int flags, mode_t mode, int& fd) {
  return OpenedAt(AT_FDCWD, path.c_str(), flags, mode, fd);
}

int FaultyFiles::OpenAt(int directory, const char* path, int flags, mode_t mode, int& fd) {
  return OpenedAt(directory, path, flags, mode, fd);
}

int FaultyFiles::OpenedAt(int directory, const char* name, int flags, mode_t mode, int& fd) {
  const std::string path = PathAt(directory, name);
  const bool creates = (flags & O_CREAT) != 0;
  // Fails() records as a side effect, so the short circuit matters: with reads off, a plain open
  // is neither counted nor failed.
  if (creates ? Fails(Kind::kCreate, path) : reads && Fails(Kind::kOpen, path)) return creates ? ENOSPC : EIO;
  bool watched = false;
  {
    const std::lock_guard lock(mutex_);
    watched = creates && !root_.empty();
  }
  // Whether the name existed must be asked before the open, because afterwards a created file
  // looks like one that was there.
  struct stat before {};
  const bool existed = watched && real_.StatAt(directory, name, before, AT_SYMLINK_NOFOLLOW) == 0;
  const int err = real_.OpenAt(directory, name, flags, mode, fd);
  if (err != 0) return err;
  const std::lock_guard lock(mutex_);
  // An exclusive open can only succeed on a new file, so its close counts even if nothing is
  // written to it.
  open_[fd] = {path, (flags & O_DIRECTORY) != 0, (flags & O_EXCL) != 0};
  struct stat st {};
  if (watched && !existed && real_.Stat(fd, st) == 0) {
    // A new file always gets a new number, even on an inode seen before. With three files known it
    // becomes number 3, and durable names of the inode's former file keep their old contents.
    live_[st.st_ino] = durable_.bytes.size();
    durable_.bytes.emplace_back();  // nothing of it is durable before its first sync
  }
  return 0;
}

void FaultyFiles::Written(int fd) {
  const std::lock_guard lock(mutex_);
  open_[fd].written = true;
}

int FaultyFiles::WriteAt(int fd, const void* data, std::size_t n, off_t pos, std::size_t& written) {
  written = 0;
  // Marked before the failure check, so the close of a file whose write failed is still counted.
  Written(fd);
  if (Fails(Kind::kWrite, PathAt(fd, ""))) return ENOSPC;
  return real_.WriteAt(fd, data, n, pos, written);
}

int FaultyFiles::ReadAt(int fd, void* buffer, std::size_t n, off_t pos, std::size_t& got) {
  got = 0;
  if (reads && Fails(Kind::kRead, PathAt(fd, ""))) return EIO;
  return real_.ReadAt(fd, buffer, n, pos, got);
}

int FaultyFiles::Stat(int fd, struct stat& st) {
  if (reads && Fails(Kind::kStat, PathAt(fd, ""))) return EIO;
  return real_.Stat(fd, st);
}

int FaultyFiles::StatAt(int directory, const char* path, struct stat& st, int flags) {
  if (reads && Fails(Kind::kStat, PathAt(directory, path))) return EIO;
  return real_.StatAt(directory, path, st, flags);
}

int FaultyFiles::List(const std::string& directory, const std::function<bool(std::string_view)>& each) {
  if (reads && Fails(Kind::kList, directory)) return EIO;
  return real_.List(directory, each);
}

int FaultyFiles::Lock(int fd, int command, struct flock& lock) {
  if (reads && Fails(Kind::kLock, PathAt(fd, ""))) return ENOLCK;
  return real_.Lock(fd, command, lock);
}

// Counted as a write, since it changes the contents as a write does.
int FaultyFiles::Truncate(int fd, off_t size) {
  Written(fd);
  if (Fails(Kind::kWrite, PathAt(fd, ""))) return ENOSPC;
  return real_.Truncate(fd, size);
}

int FaultyFiles::Sync(int fd) {
  const std::lock_guard lock(mutex_);
  const OpenFile file = open_[fd];
  // FailsLocked, not Fails: the mutex is already held here and is not recursive.
  if (FailsLocked(Kind::kSync, file.path, file.directory)) return EIO;
  // Not made: a test needs no durability and the disk's flushes would be most of its time.
  // What it would make durable is noted instead.
  if (root_.empty()) return 0;
  // Syncing a directory records its names only; the contents of its files need their own sync.
  if (file.directory) {
    if (durable_.names.contains(file.path)) NoteNames(file.path);
    return 0;
  }
  struct stat st {};
  if (Below(file.path).empty() || real_.Stat(fd, st) != 0) return 0;
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t at = 0, got = 0;
  // A read may return fewer bytes than asked, so a 10-byte file may arrive as 6 and then 4.
  // Reading through real_ keeps these reads out of the count.
  while (at < bytes.size() && real_.ReadAt(fd, bytes.data() + at, bytes.size() - at, static_cast<off_t>(at), got) == 0 &&
         got > 0)
    at += got;
  bytes.resize(at);
  durable_.bytes[FileOf(st.st_ino)] = std::move(bytes);
  return 0;
}

// The durable names stay as they were until the directory is synced, so a loss before that brings
// the old name back.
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
  OpenFile file;
  {
    // The entry goes before the real close: once the descriptor is free, another thread may open a
    // file under the same number, and erasing later would drop that file's entry.
    const std::lock_guard lock(mutex_);
    file = open_[fd];
    open_.erase(fd);
  }
  const int err = real_.Close(fd);
  if (file.written && Fails(Kind::kClose, file.path)) return EIO;
  return err;
}

// Gives a known inode its present number, or the next free one with empty contents. The caller
// holds mutex_.
std::size_t FaultyFiles::FileOf(ino_t inode) {
  const auto [at, made] = live_.try_emplace(inode, durable_.bytes.size());
  if (made) durable_.bytes.emplace_back();
  return at->second;
}

std::string FaultyFiles::Below(const std::string& path) const {
  // The added slash keeps a sibling such as /tmp/ab from counting as below /tmp/a.
  return path.starts_with(root_ + "/") ? path : std::string();
}

// Starts from an empty map so that removed names vanish. Only regular files are noted; two hard
// links to one file get the same number.
void FaultyFiles::NoteNames(const std::string& directory) {
  std::map<std::string, std::size_t>& names = durable_.names[directory];
  names.clear();
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
      names[entry.path().filename().string()] = FileOf(st.st_ino);
  }
}

// Makes the present state the durable one and lifts an earlier loss. The call list is kept, so
// failAt also counts the calls made before the watch.
void FaultyFiles::WatchDurability(const std::string& root) {
  const std::lock_guard lock(mutex_);
  root_ = root;
  live_.clear();
  durable_ = {};
  lost_ = false;
  // The recursive walk does not yield the root itself, so it is noted separately.
  NoteNames(root);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
    if (entry.is_directory() && !entry.is_symlink()) NoteNames(entry.path().string());
  for (const auto& [directory, names] : durable_.names)
    for (const auto& [name, file] : names) {
      std::ifstream in(fs::path(directory) / name, std::ios::binary);
      durable_.bytes[file].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
}

bool FaultyFiles::Lost() const {
  const std::lock_guard lock(mutex_);
  return lost_;
}

// Subdirectories stay in place, while files and links are replaced by the durable ones. A file
// whose name was synced but whose contents never were comes back empty. Calls go on failing
// afterwards until a new watch begins.
bool FaultyFiles::Lose() {
  const std::lock_guard lock(mutex_);
  if (!lost_) return false;
  std::map<std::size_t, fs::path> written;
  for (const auto& [directory, names] : left_.names) {
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
      if (!entry.is_directory() || entry.is_symlink()) fs::remove(entry.path());
    for (const auto& [name, file] : names) {
      const fs::path path = fs::path(directory) / name;
      // A second name for the same file is made a hard link again, not a separate copy.
      if (const auto first = written.find(file); first != written.end()) {
        fs::create_hard_link(first->second, path);
        continue;
      }
      std::ofstream(path, std::ios::binary) << left_.bytes[file];
      written.emplace(file, path);
    }
  }
  return true;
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
    case FaultyFiles::Kind::kOpen: return "open";
    case FaultyFiles::Kind::kList: return "listing";
    case FaultyFiles::Kind::kLock: return "lock";
  }
  // Reached only by a value outside the enumeration; without a default case a compiler can warn
  // about a kind that was left out.
  return "call";
}

}  // namespace timbrel::testing
