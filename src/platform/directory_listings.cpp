#include "platform/directory_listings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "text/strings.h"

namespace timbrel::platform {

namespace {

// How long a directory must have stood unchanged for its listing to be kept.
constexpr std::time_t kSettledSeconds = 3;
// Enough for every directory a file base's areas and aliases name; one is given up for each
// new one beyond.
constexpr std::size_t kListingsKept = 4096;

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Byte order of the upper-case spellings.
int CompareUpper(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(UpperChar(a[i])), y = static_cast<unsigned char>(UpperChar(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

}  // namespace

bool DirectoryListings::Current(const Listing& l, const struct stat& st) {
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
    auto known = listings_.find(directory);
    if (known == listings_.end()) {
      if (listings_.size() >= kListingsKept) listings_.erase(listings_.begin());
      known = listings_.emplace(directory, std::make_shared<Kept>()).first;
    }
    kept = known->second;
  }

  const std::lock_guard reading(kept->reading);
  {
    std::shared_lock lock(mutex_);
    if (kept->listing && Current(*kept->listing, before)) return kept->listing;
  }
  std::shared_ptr<const Listing> listing = Read(directory, before, error);
  if (!listing) return nullptr;
  // Kept only when nothing changed while it was read and its entries last changed long enough
  // ago (their changes set the modification time).
  struct stat after {};
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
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
  error = host_.List(directory, [&l = *listing](std::string_view name) {
    l.order.emplace_back(static_cast<std::uint32_t>(l.names.size()), static_cast<std::uint32_t>(name.size()));
    l.names += name;
    return true;
  });
  if (error != 0) return nullptr;
  std::sort(listing->order.begin(), listing->order.end(), [&l = *listing](const auto& x, const auto& y) {
    const std::string_view a = std::string_view(l.names).substr(x.first, x.second),
                           b = std::string_view(l.names).substr(y.first, y.second);
    const int upper = CompareUpper(a, b);
    return upper != 0 ? upper < 0 : a < b;
  });
  listing->names.shrink_to_fit();
  listing->order.shrink_to_fit();
  return listing;
}

std::optional<std::string> DirectoryListings::Find(const std::string& directory, std::string_view component,
                                                   int& error) {
  const std::shared_ptr<const Listing> listing = Get(directory, error);
  if (!listing) return std::nullopt;
  // The first of the names equal in upper case is the least in byte order.
  std::size_t low = 0, high = listing->order.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (CompareUpper(listing->Name(middle), component) < 0) low = middle + 1;
    else high = middle;
  }
  if (low == listing->order.size() || CompareUpper(listing->Name(low), component) != 0) return std::nullopt;
  return std::string(listing->Name(low));
}

bool DirectoryListings::Any(const std::string& directory, const std::function<bool(std::string_view)>& matches,
                            int& error) {
  const std::shared_ptr<const Listing> listing = Get(directory, error);
  if (!listing) return false;
  for (std::size_t i = 0; i < listing->order.size(); ++i)
    if (matches(listing->Name(i))) return true;
  return false;
}

}  // namespace timbrel::platform
