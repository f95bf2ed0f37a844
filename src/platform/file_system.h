// DOS names on the host: drives mapped to host directories, case-insensitive resolution that
// never leaves a drive's directory, and the DOS result codes of the host's answers.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <vector>

#include "platform/directory_listings.h"
#include "platform/host_files.h"
#include "platform/status.h"

namespace timbrel::platform {

// What a DOS name stands for on the host, whatever drive letter, case or link led to it: the
// device and inode of an existing file or directory; for a name not on disk yet, those of its
// directory and the last component in upper case. Two names are one file exactly when their
// identities are equal.
struct HostIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string newName;  // empty for an existing file
  auto operator<=>(const HostIdentity&) const = default;
};

// What a file or directory is as it stands now: its identity, size and modification time. Two
// looks that give the same stamp saw the same contents, as far as the host tells.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds since 1970
  bool directory = false;
  auto operator<=>(const FileStamp&) const = default;
};

// A DOS name spelt on the host, for a look at its file from another thread: the directories
// already found are kept by the file system for the one thread that owns it, so the name is
// spelt there (DosFileSystem::SpellAhead) and looked at anywhere (LookAheadFile::Open).
class SpeltName {
 public:
  SpeltName() = default;
  bool Empty() const { return hostPath_.empty(); }  // its directory is not there

 private:
  friend class DosFileSystem;
  friend class LookAheadFile;
  friend class SharedFile;
  SpeltName(std::string hostPath, HostFiles& host) : hostPath_(std::move(hostPath)), host_(&host) {}
  std::string hostPath_;
  HostFiles* host_ = nullptr;  // the file system's, which the look goes through
};

// The stamp of a host path (not a DOS name), links followed; nullopt when there is none.
std::optional<FileStamp> HostStamp(const std::string& hostPath);

// A host path (not a DOS name) that names an existing directory, links followed.
bool IsHostDirectory(std::string_view hostPath);
// A host directory that holds no entry at all.
bool IsEmptyHostDirectory(std::string_view hostPath);
// A host directory on which a file system is mounted (or the root).
bool IsMountPoint(std::string_view hostPath);

class DosFileSystem {
 public:
  using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

  // hostRoots[i] is the host directory of drive 'A' + i, empty when unmapped. The current
  // drive and directory are derived from hostWorkingDirectory (deepest mapped drive holding
  // it; outside every drive: the root of the first mapped drive). Files are opened, written
  // and renamed through `host`.
  DosFileSystem(std::array<std::string, 26> hostRoots, std::string hostWorkingDirectory,
                HostFiles& host = RealHostFiles());

  // Drives from TIMBREL_DRIVE_<letter>; with none set, C: is the host root "/".
  static DosFileSystem FromEnvironment(const EnvLookup& env, std::string hostWorkingDirectory);

  char CurrentDrive() const;
  // The host directory of a drive letter, empty when it is not mapped.
  const std::string& HostRoot(char drive) const { return roots_[static_cast<std::size_t>(drive - 'A')]; }
  // "C:\SRV\BBS", or "C:\" at a drive root.
  std::string CurrentDirectory() const;

  // DOS expansion: drive added, relative names taken from the current directory, "." and ".."
  // resolved (".." stops at the root), both separators become '\', upper case.
  std::string FullPath(std::string_view name) const;

  struct Resolved {
    // 0, 2 (last component missing), 3 (a directory missing or drive unmapped), or the code
    // of a look that failed for another reason than absence (EACCES, EMFILE, EIO: `err`).
    int code = 0;
    // With a code, where the name would be (for a message); empty for an unmapped drive.
    std::string hostPath;
    int err = 0;  // the host's errno behind a code other than 2 and 3
  };
  // An existing file or directory: exact component match first, then case-insensitive, then
  // the name DOS stores for the component (upper case, cut to 8.3).
  Resolved Resolve(std::string_view name) const;
  // A file to be created: its directory must exist; an existing entry of another case (or at
  // the name DOS stores) is reused, otherwise the last component is the name DOS stores.
  Resolved ResolveForCreate(std::string_view name) const;
  // The host path of a file's name spelt as given, in its directory as Resolve finds it (kept
  // from an earlier call for the same spelling), without a look at the file itself: nearly
  // every file is opened through it, and only a name not found there needs Resolve. Empty
  // when the directory is not there. A directory that proves stale is forgotten by
  // ForgetDirectoryOf.
  std::string SpeltPath(std::string_view name) const;
  void ForgetDirectoryOf(std::string_view name) const;
  // SpeltPath for a look ahead on another thread.
  SpeltName SpellAhead(std::string_view name) const { return SpeltName(SpeltPath(name), *host_); }

  // nullopt when the name leads nowhere (an unmapped drive, a missing directory).
  std::optional<HostIdentity> Identity(std::string_view name) const;
  // The stamp of an existing file or directory, links followed; nullopt when there is none.
  std::optional<FileStamp> Stamp(std::string_view name) const;
  // Stamp for many names, on threads side by side: each thread has a Stamper of its own, which
  // keeps the host directories of the DOS directories it met and nothing of the file system's,
  // so any number may look at once. The same answers.
  class Stamper {
   public:
    explicit Stamper(const DosFileSystem& files) : files_(files) {}
    std::optional<FileStamp> Stamp(std::string_view name);

   private:
    const DosFileSystem& files_;
    // DOS directory as written, with its separator -> its host directory, empty when missing.
    std::unordered_map<std::string, std::string> directories_;
    std::string written_;  // the directory of the name at hand, as written
    std::string spelt_;    // its host path as spelt
  };
  // For a name that is not there, what keeps it missing: the deepest directory on its way that
  // is there (the first `directoryLength` characters of the name: "C:\" or up to a separator)
  // and that directory's stamp, taken before a look found nothing in it that could stand for the
  // next component (no entry of any case, none at the name DOS stores). While the directory's
  // stamp stands, the name stays missing. nullopt when that cannot be told: a name not of plain
  // components from a drive's root, a component there that is no directory (or a link that leads
  // nowhere), a look that failed, or a directory whose entries changed too lately for a change
  // to come to show in its stamp.
  struct Absence {
    std::size_t directoryLength = 0;
    FileStamp stamp;
  };
  std::optional<Absence> AbsenceOf(std::string_view name) const;
  // Identity of each of many names, the same answers; the names spelt as their files (nearly
  // all) are looked at side by side, so that a file base's thousands of area files cost the
  // run little before its first stage.
  // They go into `identities`, made one for each name: a caller that asks batch after batch
  // keeps its room. With `stamps`, the Stamp of each name found as spelt (nearly all) goes
  // there as well, from the same look; the others' are left empty.
  void Identities(std::span<const std::string> names, std::vector<std::optional<HostIdentity>>& identities,
                  std::vector<std::optional<FileStamp>>* stamps = nullptr) const;
  // The place a name takes, without a look at what stands there now: the device and inode of
  // its directory (links followed) and the last component in upper case. A file that is always
  // made anew is known by it. nullopt when the directory is missing.
  std::optional<HostIdentity> PlaceOf(std::string_view name) const;
  // The host directory that holds `name` (existing or to be created), symbolic links
  // resolved; empty when it is missing.
  std::string HostDirectory(std::string_view name) const;

  // Why an output at `name` must not be made: a symbolic link on the way to its directory,
  // below the drive's host directory, that the kernel's protected-links rule would not follow
  // (the run's user owns neither the link nor is the link's owner the owner of the directory
  // that holds it). Empty when none, or when the directory is missing.
  std::string LinkRefusal(std::string_view name) const;

  // The DOS name of a host path under the drive map, if it lies on a mapped drive.
  std::optional<std::string> DosNameOf(std::string_view hostPath) const;

  // A DOS directory search with attribute mask 63: files and directories count, and a name
  // with wildcards exists when anything matches. On false, *why is 3 when the directory is
  // missing, 2 when the name is, and the failed look ("look for") when one failed for another
  // reason: not knowing is not absence. It keeps nothing between calls, so calls may run side
  // by side.
  bool Exists(std::string_view name, Status* why = nullptr) const;

  // Why a mapped drive's host directory cannot be used ("No such file or directory"); empty
  // when it can, or when the drive is not mapped.
  std::string DriveProblem(char drive) const;

  // Bytes free on the file system that holds the current directory; -1 when unknown.
  std::int64_t FreeSpace() const;

  [[nodiscard]] Status Delete(std::string_view name) const;
  // Each name removed as Delete removes it, the host's removals side by side: a large file
  // takes its time to be given back. What cannot be removed is left.
  void DeleteSideBySide(std::span<const std::string> names) const;
  // Gives `from` the name `to` in one atomic step, replacing an existing `to`. The directory
  // is not synced: SyncDirectory makes the new names of a whole set durable at once.
  [[nodiscard]] Status Rename(std::string_view from, std::string_view to) const;
  // Renames each `from` to its `to`, every name resolved before the first, so that nothing but
  // the renames lies between the first and the last. A name that does not resolve renames
  // nothing; a failed rename stops the rest. `done` tells how many were made.
  [[nodiscard]] Status RenameAll(std::span<const std::pair<std::string, std::string>> moves,
                              std::size_t& done) const;
  // `to` made a second name of the existing file `from` (a hard link), in one directory.
  // `unsupported` tells a file system that keeps no such names from a failure.
  [[nodiscard]] Status Link(std::string_view from, std::string_view to, bool& unsupported) const;
  // Syncs the host directory that holds `name`.
  [[nodiscard]] Status SyncDirectory(std::string_view name) const;

  // 0 when the existing file `name` may be replaced; 5 when it is read-only (its owner's write
  // bit, DOS's read-only attribute on a host drive), this user may not write it, or its
  // directory does not let this user rename over it.
  [[nodiscard]] Status MayReplace(std::string_view name) const;
  // Gives a finished temporary file what the server expects of the file it is to replace: the
  // existing file's owner, group and permission bits (never set-id bits; an owner-only list
  // never bits for others), or for a new file its directory's group, and an owner-only list
  // mode 0640. What the host does not let the run's user change stays as it was made.
  void CarryOwnership(std::string_view temporary, std::string_view finalName, bool ownerOnly) const;
  // 0 when a file `name` that is not there may be created (and renamed into place) by
  // the run's user; 3 when its directory is missing, 5 when the directory does not let it write.
  [[nodiscard]] Status MayCreate(std::string_view name) const;

  HostFiles& Host() const { return *host_; }

 private:
  // `failed`: the first look that failed for another reason than absence, if any.
  Resolved ResolveName(std::string_view name, int& failed) const;
  std::optional<FileStamp> ResolvedStamp(std::string_view name) const;
  // The host path of a name from a drive's root in plain components ("C:\A\B.ZIP": no "." or
  // "..", no empty one, no '/'), each as spelt, into hostPath; false for any other name.
  bool SpellFromRoot(std::string_view name, std::string& hostPath) const;
  Resolved ResolveNameForCreate(std::string_view name, int& failed) const;
  HostFiles* host_;
  // Shared by copies: each answer checks that the directory has not changed.
  std::shared_ptr<DirectoryListings> listings_;
  std::array<std::string, 26> roots_;
  std::array<std::string, 26> canonicalRoots_;  // the same with symbolic links resolved
  char drive_ = 'C';
  std::string directory_;  // on the current drive, without drive, "" for the root
  // DOS directories as spelt (drive letter, then the components) to their host directories;
  // a thousand at most, one given up for each new one beyond.
  mutable std::unordered_map<std::string, std::string> directories_;
  // The directory of the last name SpeltPath found, as written there and on the host.
  struct LastSpelt {
    std::string dosDirectory, hostDirectory;
  };
  mutable LastSpelt lastSpelt_;
};

}  // namespace timbrel::platform
