// The names in host directories, each directory read once and then searched in memory, for
// the walks that match names without regard to case.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/host_files.h"

namespace timbrel::platform {

// How long a directory must have stood unchanged for what it holds to be told by its times: a
// change made later lands in a later tick of the file system's clock.
constexpr std::time_t kSettledSeconds = 3;

// A listing is kept only for a directory whose entries have not changed for a few seconds, and
// each answer first checks that the directory's times are still those of the listing: an entry
// made or removed since (by this run or another program) has the directory read again. The few
// seconds make sure such a change lands in a later tick of the file system's clock than the one
// the listing saw. Calls may run side by side.
class DirectoryListings {
 public:
  explicit DirectoryListings(HostFiles& host = RealHostFiles()) : host_(host) {}

  // The entry of `directory` (a host path) whose name matches `component` without regard to
  // case, the first in byte order of those that do; nullopt when none does or the directory
  // cannot be read, which sets `error` to the host's reason (0 otherwise).
  std::optional<std::string> Find(const std::string& directory, std::string_view component, int& error);
  // Whether an entry other than "." and ".." satisfies `matches`; false when the directory
  // cannot be read, with `error` as for Find.
  bool Any(const std::string& directory, const std::function<bool(std::string_view)>& matches, int& error);

 private:
  struct Listing;

 public:
  // A directory's listing for many looks in a short while, from one thread, each of which
  // checks by a stat of its own (of the directory's descriptor, say) that it still holds.
  class Snapshot {
   public:
    bool Holds(const struct stat& directory) const { return listing_ && Current(*listing_, directory); }
    // As Find; the name is the listing's own.
    std::optional<std::string> Find(std::string_view component) const;

   private:
    friend class DirectoryListings;
    std::shared_ptr<const Listing> listing_;
  };
  // The listing of `directory` as it stands; one that holds nothing when the directory cannot be
  // read, with `error` as for Find.
  Snapshot Take(const std::string& directory, int& error);

 private:
  // The names in the order of their upper case, then of their bytes, in groups of kGroup. A
  // group's first name is kept whole, each one after it as how many bytes it shares with the
  // one before it (a byte) and the rest; every name ends with a zero byte, which no name holds.
  // A search halves the groups by their first names, then walks one: most names of a large
  // directory, which begin alike, cost a few bytes.
  struct Listing {
    static constexpr std::size_t kGroup = 16;
    std::uint64_t device = 0, inode = 0;
    timespec modified{}, changed{};
    std::unique_ptr<char[]> names;
    std::uint32_t size = 0;             // of names
    std::vector<std::uint32_t> groups;  // where each group begins
    std::string_view First(std::size_t group) const { return names.get() + groups[group]; }
    // each(name) for the names from the first of `group` on, in order, until it answers true;
    // whether one did.
    template <typename Fn>
    bool Walk(std::size_t group, const Fn& each) const;
  };
  // A directory's kept listing; threads that need one not kept yet wait for the one of them
  // that reads it, so that a large directory is never held many times over.
  struct Kept {
    std::mutex reading;
    std::shared_ptr<const Listing> listing;  // guarded by the class's mutex_
  };
  static bool Current(const Listing& listing, const struct stat& st);  // its directory unchanged
  std::shared_ptr<const Listing> Get(const std::string& directory, int& error);
  std::shared_ptr<const Listing> Read(const std::string& directory, const struct stat& before, int& error) const;

  HostFiles& host_;
  std::shared_mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<Kept>> listings_;
};

}  // namespace timbrel::platform
