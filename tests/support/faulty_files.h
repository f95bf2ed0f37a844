// The host's file calls, counted, with one of them failed on purpose: the n-th creation, write,
// sync, rename, removal or close of a file opened to write answers as a full or failing disk
// would; with `reads`, the reads and stats of open files are counted and failed too. Other
// closes and opens of existing files pass untouched.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/host_files.h"

namespace timbrel::testing {

class FaultyFiles : public platform::ForwardingHostFiles {
 public:
  enum class Kind { kCreate, kWrite, kSync, kRename, kRemove, kClose, kRead, kStat, kLink };
  struct Call {
    Kind kind;
    std::string path;  // the file's host path; for a rename, the new name
    bool directory = false;  // a sync of a directory
  };

  std::size_t failAt = 0;   // the 1-based number of the call that fails; 0 fails none
  bool reads = false;
  std::vector<Call> calls;  // every call that could fail, the failed one included

  int Open(const std::string& path, int flags, mode_t mode, int& fd) override;
  int WriteAt(int fd, const void* data, std::size_t n, off_t pos, std::size_t& written) override;
  int ReadAt(int fd, void* buffer, std::size_t n, off_t pos, std::size_t& got) override;
  int Stat(int fd, struct stat& st) override;
  int Truncate(int fd, off_t size) override;
  int Sync(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  int Link(const std::string& from, const std::string& to) override;
  int Close(int fd) override;

 private:
  // Records the call; true when it is the one to fail.
  bool Fails(Kind kind, std::string path, bool directory = false);
  platform::HostFiles& real_ = platform::RealHostFiles();
  struct OpenFile {
    std::string path;
    bool directory = false;
    bool writes = false;
  };
  std::map<int, OpenFile> open_;
};

std::string KindName(FaultyFiles::Kind kind);

}  // namespace timbrel::testing
