// The host's file calls, counted, with one of them failed on purpose: the n-th creation, write,
// sync, rename, removal or close of a file written answers as a full or failing disk
// would; with `reads`, the opens of existing files, their reads and stats, the stats of names,
// the directory listings and the locks are counted and failed too. Other closes pass untouched.
//
// With WatchDurability the n-th call is a power loss instead: the process stops there (no call
// from it on reaches the disk), and Lose() leaves below the watched root what a loss would
// leave: each file's bytes as of its last sync, each directory's names as of its last sync
// (what was there at the watch counts as synced).
//
// Calls may come from several threads; their order is the run's only with one thread.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host_files.h"

namespace timbrel::testing {

class FaultyFiles : public platform::ForwardingHostFiles {
 public:
  enum class Kind { kCreate, kWrite, kSync, kRename, kRemove, kClose, kRead, kStat, kLink, kOpen, kList, kLock };
  struct Call {
    Kind kind;
    std::string path;  // the file's host path; for a rename, the new name
    bool directory = false;  // a sync of a directory
  };

  std::size_t failAt = 0;   // the 1-based number of the call that fails; 0 fails none
  bool reads = false;
  std::vector<Call> calls;  // every call that could fail, the failed one included

  void WatchDurability(const std::string& root);
  bool Lost() const;
  // The disk below the root made what the loss left; false when no loss came.
  bool Lose();

  int Open(const std::string& path, int flags, mode_t mode, int& fd) override;
  int OpenAt(int directory, const char* path, int flags, mode_t mode, int& fd) override;
  int WriteAt(int fd, const void* data, std::size_t n, off_t pos, std::size_t& written) override;
  int ReadAt(int fd, void* buffer, std::size_t n, off_t pos, std::size_t& got) override;
  int Stat(int fd, struct stat& st) override;
  int StatAt(int directory, const char* path, struct stat& st, int flags) override;
  int List(const std::string& directory, const std::function<bool(std::string_view)>& each) override;
  int Lock(int fd, int command, struct flock& lock) override;
  int Truncate(int fd, off_t size) override;
  int Sync(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  int Link(const std::string& from, const std::string& to) override;
  int Close(int fd) override;

 private:
  // Records the call; true when it is the one to fail (or the loss, or a call after it).
  bool Fails(Kind kind, std::string path, bool directory = false);
  bool FailsLocked(Kind kind, std::string path, bool directory);
  void Written(int fd);
  int OpenedAt(int directory, const char* path, int flags, mode_t mode, int& fd);
  std::string PathAt(int directory, const char* path);

  struct OpenFile {
    std::string path;
    bool directory = false;
    bool written = false;  // or made anew: its close is the last word on it
  };
  // Names map to files, not inodes: an inode freed and taken again is another file.
  struct Durable {
    std::map<std::string, std::map<std::string, std::size_t>> names;  // directory -> name -> file
    std::vector<std::string> bytes;                                     // of each file
  };
  std::size_t FileOf(ino_t inode);  // the file an inode holds now
  void NoteNames(const std::string& directory);
  std::string Below(const std::string& path) const;  // empty when not below the root

  platform::HostFiles& real_ = platform::RealHostFiles();
  mutable std::mutex mutex_;
  std::map<int, OpenFile> open_;
  std::string root_;
  std::map<ino_t, std::size_t> live_;
  Durable durable_;
  bool lost_ = false;
  Durable left_;  // what the loss left
};

std::string KindName(FaultyFiles::Kind kind);

}  // namespace timbrel::testing
