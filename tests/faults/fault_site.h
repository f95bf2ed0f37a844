// A real installation on disk for the fault tests: an EzyCom file base written by the fixture
// library, a KEM.CFG that names every database, and the program started as a child process
// that a test may kill, limit, or run beside another.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fixture/fixture.h"
#include "platform/files.h"
#include "support/test_bed.h"

namespace timbrel::faults {

// Host files by their name below the installation's root, with their bytes.
using Files = std::map<std::string, std::string>;

std::string ReadHost(const std::filesystem::path& path);  // "" for a file that cannot be read
void WriteHost(const std::filesystem::path& path, const std::string& bytes);

// How a child ended: its error level, or the signal that ended it, or a hang.
struct Outcome {
  int level = -1;   // the exit code when it exited
  int signal = 0;   // the signal that ended it, 0 when it exited
  bool hung = false;
  std::string output;
  bool Exited() const { return signal == 0 && !hung; }
};

class Child {
 public:
  Child(pid_t pid, std::filesystem::path output) : pid_(pid), output_(std::move(output)) {}
  Child(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();  // a child still running is killed

  bool Running();
  void Kill(int signal);
  // Waits for the end; a child still running after `limitSeconds` counts as hung and is killed.
  Outcome Wait(int limitSeconds = 60);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path output_;
};

struct Limits {
  std::optional<std::uint64_t> fileSizeBytes;  // RLIMIT_FSIZE
  std::optional<std::uint64_t> addressSpaceBytes;  // RLIMIT_AS: the heap runs out there
  bool ignoreSizeSignal = true;  // SIGXFSZ ignored by the shell that starts the program
  std::optional<std::uint64_t> openFiles;  // RLIMIT_NOFILE
};

// The file base at C:\EZY (file base C:\EZY\FILEBASE\), the files' paths below C:\FILES\, and
// KEM.CFG at C:\KEM with every database in a directory of its kind and an alias list.
class FaultSite {
  testing::TestBed bed_;  // the temporary directory that is drive C:, first to be made

 public:
  explicit FaultSite(std::vector<std::string> aliasLines = {});

  void WriteBase(const fixture::Bbs& bbs) const;
  // The program with C:\KEM and the switches given.
  Child Start(const std::vector<std::string>& switches, const Limits& limits = {}) const;
  Outcome Run(const std::vector<std::string>& switches, const Limits& limits = {}) const;

  Files Databases() const;       // the final databases that exist
  Files TemporaryFiles() const;  // the temporary databases left behind
  Files BbsFiles() const;        // everything the BBS owns: C:\EZY and C:\FILES
  void PutDatabases(const Files& databases) const;  // the final databases exactly these
  void RemoveLog() const;
  // The messages of the log's records, without their kind and time.
  std::vector<std::string> LogMessages() const;
  // Another process's hold on a file: opened read-write deny-all, as the request server or a
  // BBS node would hold it, until the returned file is closed.
  platform::SharedFile Hold(const std::string& dosName) const;

  std::filesystem::path root;
  std::string task;  // TASK for the runs started from now on; unset when empty

 private:
  Files Below(const std::vector<std::string>& directories, bool temporary) const;
};

// The eight final databases, by their names below the root.
extern const std::vector<std::string> kDatabaseNames;

// A file base of `areas` areas with `filesPerArea` files each, every fourth area on CD-ROM, the
// descriptions `descriptionLength` bytes long. `variant` changes names, sizes and texts, so
// that two variants give different databases.
fixture::Bbs GeneratedBase(int areas, int filesPerArea, int descriptionLength, int variant);

}  // namespace timbrel::faults
