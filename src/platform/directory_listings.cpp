/*
 * Answers case-blind name lookups in host directories from packed, sorted listings held in memory.
 * Take, Find and Any all go through Get, which stats the directory, hands out the kept listing if
 * its identity and times still match, and otherwise has Read build a new one. Snapshot::Find and
 * Any then decode names through Listing::Walk. The map and each Kept's listing pointer are guarded
 * by mutex_, while Kept::reading admits one reader per entry; reading is taken first and mutex_
 * inside it, never the other way round.
 */
#include "platform/directory_listings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "text/strings.h"

namespace timbrel::platform {

namespace {

// Enough for every directory a file base's areas and aliases name; one is given up for each
// new one beyond.
constexpr std::size_t kListingsKept = 4096;

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Byte order of the upper-case spellings.
int CompareUpper(std::string_view a, std::string_view b) {
  // Sorting and searching must share this order. Bytes compare as unsigned, so those from 0x80 up
  // come after ASCII, and a name that is a prefix of another comes first.
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(UpperChar(a[i])), y = static_cast<unsigned char>(UpperChar(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

}  // namespace

bool DirectoryListings::Current(const Listing& l, const struct stat& st) {
  // Device and inode catch a path that has come to name another directory, even one with equal
  // times.
  return l.device == st.st_dev && l.inode == st.st_ino && SameTime(l.modified, st.st_mtim) &&
         SameTime(l.changed, st.st_ctim);
}

std::shared_ptr<const DirectoryListings::Listing> DirectoryListings::Get(const std::string& directory, int& error) {
  error = 0;
  struct stat before {};
  if (const int err = host_.StatPath(directory, before); err != 0) {
    error = err;
    return nullptr;
  }
  std::shared_ptr<Kept> kept;
  {
    std::shared_lock lock(mutex_);
    if (auto known = listings_.find(directory); known != listings_.end()) {
      if (known->second->listing && Current(*known->second->listing, before)) return known->second->listing;
      kept = known->second;
    }
  }
  if (!kept) {
    std::unique_lock lock(mutex_);
    // Looked up again because another thread may have added the entry between the shared lock and
    // this one.
    auto known = listings_.find(directory);
    if (known == listings_.end()) {
      // The entry dropped is whichever the map yields first, not the oldest. A thread still using
      // it holds its own shared_ptr, so the Kept and its mutex outlive the erase.
      if (listings_.size() >= kListingsKept) listings_.erase(listings_.begin());
      known = listings_.emplace(directory, std::make_shared<Kept>()).first;
    }
    kept = known->second;
  }

  const std::lock_guard reading(kept->reading);
  {
    std::shared_lock lock(mutex_);
    // A thread that waited here usually finds the listing the previous holder has just stored, and
    // skips the read.
    if (kept->listing && Current(*kept->listing, before)) return kept->listing;
  }
  std::shared_ptr<const Listing> listing = Read(directory, before, error);
  if (!listing) return nullptr;
  // Kept only when nothing changed while it was read and its entries last changed long enough
  // ago (their changes set the modification time).
  struct stat after {};
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The listing carries the times from before the read, so a change during it shows up here. With
  // a modification time of second 100, the listing is kept only from second 104 on. One that fails
  // the test is still returned to this caller, and the next call reads again.
  if (host_.StatPath(directory, after) == 0 && Current(*listing, after) &&
      after.st_mtim.tv_sec + kSettledSeconds < now.tv_sec) {
    std::unique_lock lock(mutex_);
    kept->listing = listing;
  }
  return listing;
}

std::shared_ptr<const DirectoryListings::Listing> DirectoryListings::Read(const std::string& directory,
                                                                          const struct stat& before, int& error) const {
  auto listing = std::make_shared<Listing>();
  listing->device = before.st_dev;
  listing->inode = before.st_ino;
  listing->modified = before.st_mtim;
  listing->changed = before.st_ctim;
  // The names as they come, each after its length (a host name has at most 255 bytes).
  std::string read;
  std::vector<std::uint32_t> starts;
  error = host_.List(directory, [&](std::string_view name) {
    starts.push_back(static_cast<std::uint32_t>(read.size()));
    // The cut keeps the length within the single byte that holds it.
    name = name.substr(0, UINT8_MAX);
    read += static_cast<char>(name.size());
    read += name;
    return true;
  });
  if (error != 0) return nullptr;
  const auto nameAt = [&read](std::uint32_t at) {
    // The cast undoes a signed char: a length of 200 may be stored as a negative value and must
    // come back as 200.
    return std::string_view(read.data() + at + 1, static_cast<std::uint8_t>(read[at]));
  };
  // Only the offsets move, not the names. Names equal in upper case fall back to byte order, so
  // "README" precedes "Readme", which Snapshot::Find relies on.
  std::sort(starts.begin(), starts.end(), [&](std::uint32_t x, std::uint32_t y) {
    const std::string_view a = nameAt(x), b = nameAt(y);
    const int upper = CompareUpper(a, b);
    return upper != 0 ? upper < 0 : a < b;
  });
  Listing& l = *listing;
  const auto shared = [](std::string_view a, std::string_view b) {
    const std::size_t most = std::min({a.size(), b.size(), std::size_t{UINT8_MAX}});
    std::size_t n = 0;
    while (n < most && a[n] == b[n]) ++n;
    return n;
  };
  std::size_t size = 0;
  // This pass must count exactly what the writing pass below stores. "ALPHA" opening a group takes
  // 6 bytes; "ALPINE" after it shares 3, so it takes a count byte, "INE" and a zero: 5 more, 11 in
  // all.
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::string_view name = nameAt(starts[i]);
    size += i % Listing::kGroup == 0 ? name.size() + 1 : 1 + name.size() - shared(nameAt(starts[i - 1]), name) + 1;
  }
  l.size = static_cast<std::uint32_t>(size);
  l.names = std::make_unique_for_overwrite<char[]>(size);
  l.groups.reserve((starts.size() + Listing::kGroup - 1) / Listing::kGroup);
  char* at = l.names.get();
  for (std::size_t i = 0; i < starts.size(); ++i) {
    std::string_view name = nameAt(starts[i]);
    if (i % Listing::kGroup == 0) {
      l.groups.push_back(static_cast<std::uint32_t>(at - l.names.get()));
    } else {
      const std::size_t same = shared(nameAt(starts[i - 1]), name);
      *at++ = static_cast<char>(same);
      name.remove_prefix(same);
    }
    at = std::copy(name.begin(), name.end(), at);
    *at++ = '\0';
  }
  return listing;
}

template <typename Fn>
bool DirectoryListings::Listing::Walk(std::size_t group, const Fn& each) const {
  std::string name;
  std::size_t nextGroup = group;
  for (std::uint32_t at = groups[group]; at < size;) {
    // Nothing in the packed bytes marks a group's start, so it is recognised by its offset.
    // Decoding can begin only there, since every other name needs the one before it.
    if (nextGroup < groups.size() && at == groups[nextGroup]) {
      name.assign(names.get() + at);
      at += static_cast<std::uint32_t>(name.size() + 1);
      ++nextGroup;
    } else {
      const std::string_view rest(names.get() + at + 1);
      // Cuts the previous name back to the shared prefix before the rest is added. The buffer is
      // reused, so the view given to `each` holds only during that call.
      name.resize(static_cast<std::uint8_t>(names[at]));
      name += rest;
      at += static_cast<std::uint32_t>(1 + rest.size() + 1);
    }
    if (each(std::string_view(name))) return true;
  }
  return false;
}

std::optional<std::string> DirectoryListings::Snapshot::Find(std::string_view component) const {
  if (!listing_ || listing_->groups.empty()) return std::nullopt;
  const Listing& l = *listing_;
  // The first of the names equal in upper case is the least in byte order: it lies in the
  // group before the first group that begins with a name not below the component, or begins
  // that group.
  std::size_t low = 0, high = l.groups.size();
  // With groups beginning "A.TXT", "M.TXT" and "T.TXT", a search for "P.TXT" ends with low at 2,
  // and the walk starts in group 1.
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (CompareUpper(l.First(middle), component) < 0) low = middle + 1;
    else high = middle;
  }
  std::optional<std::string> found;
  l.Walk(low == 0 ? 0 : low - 1, [&](std::string_view name) {
    const int order = CompareUpper(name, component);
    if (order == 0) found.emplace(name);
    // Stops at the first name not below the component, match or not; the walk runs on into the
    // next group when the match begins that one.
    return order >= 0;
  });
  return found;
}

DirectoryListings::Snapshot DirectoryListings::Take(const std::string& directory, int& error) {
  Snapshot snapshot;
  snapshot.listing_ = Get(directory, error);
  return snapshot;
}

std::optional<std::string> DirectoryListings::Find(const std::string& directory, std::string_view component,
                                                   int& error) {
  return Take(directory, error).Find(component);
}

bool DirectoryListings::Any(const std::string& directory, const std::function<bool(std::string_view)>& matches,
                            int& error) {
  const std::shared_ptr<const Listing> listing = Get(directory, error);
  // An empty directory has a listing but no groups, and Walk would index past the end of them.
  if (!listing || listing->groups.empty()) return false;
  return listing->Walk(0, matches);
}

}  // namespace timbrel::platform
