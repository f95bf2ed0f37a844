// The run's inputs by host identity, and the test that an output is none of them.
#include "frame/read_files.h"

#include <algorithm>

#include "frame/run_context.h"
#include "platform/dos_path.h"
#include "text/strings.h"

namespace timbrel {

namespace {

std::size_t InodeHash(std::uint64_t inode, unsigned bits) {
  return static_cast<std::size_t>((inode * 0x9E3779B97F4A7C15u) >> (64 - bits));
}

}  // namespace

void ReadFiles::Note(const platform::HostIdentity& identity, std::string_view name, bool pathList) {
  for (Named& known : named_)
    if (known.identity == identity) {
      known.onlyPathList = known.onlyPathList && pathList;
      return;
    }
  if (NameOf(identity)) return;  // a member of a family
  named_.push_back({identity, std::string(name), pathList});
}

bool ReadFiles::OnlyPathList(const platform::HostIdentity& identity) const {
  for (const Named& known : named_)
    if (known.identity == identity) return known.onlyPathList;
  return false;
}

std::uint16_t ReadFiles::AddFamily(MemberNames namesOf, std::size_t expectedMembers) {
  families_.push_back(std::move(namesOf));
  members_.reserve(members_.size() + expectedMembers);
  return static_cast<std::uint16_t>(families_.size() - 1);
}

void ReadFiles::NoteMember(std::uint16_t family, std::uint32_t member, const platform::HostIdentity& identity) {
  auto device = std::find(devices_.begin(), devices_.end(), identity.device);
  if (device == devices_.end()) device = devices_.insert(devices_.end(), identity.device);
  const auto deviceIndex = static_cast<std::uint32_t>(device - devices_.begin());
  members_.push_back({identity.inode, identity.newName.empty() ? deviceIndex : deviceIndex | kPlace,
                      std::uint32_t{family} << kMemberBits | member});
  if (memberInodes_.empty()) memberInodes_.resize((std::size_t{1} << kInodeHashBits) / 64);
  const std::size_t hash = InodeHash(identity.inode, kInodeHashBits);
  memberInodes_[hash / 64] |= std::uint64_t{1} << (hash % 64);
}

std::optional<std::string> ReadFiles::NameOf(const platform::HostIdentity& identity) const {
  // Asked a few times a run, for the outputs and the files noted after the members: a plain
  // search, for an inode whose bit is set.
  for (const Named& known : named_)
    if (known.identity == identity) return known.name;
  const auto device = std::find(devices_.begin(), devices_.end(), identity.device);
  if (device == devices_.end()) return std::nullopt;
  if (const std::size_t hash = InodeHash(identity.inode, kInodeHashBits);
      memberInodes_.empty() || (memberInodes_[hash / 64] >> (hash % 64) & 1) == 0)
    return std::nullopt;
  const bool place = !identity.newName.empty();
  const std::uint32_t deviceIndex = static_cast<std::uint32_t>(device - devices_.begin()) | (place ? kPlace : 0);
  // The families' members are noted batch by batch, all families in each: a file that is
  // several members keeps the name of the first family's, then of the lowest member.
  std::optional<std::string> first;
  std::uint32_t firstWho = 0;
  for (const Member& m : members_) {
    if (m.inode != identity.inode || m.device != deviceIndex || (first && m.who >= firstWho)) continue;
    std::string name;
    families_[m.who >> kMemberBits](m.who & ((1u << kMemberBits) - 1), {&name, 1});
    if (place && UpperCase(name.substr(name.find_last_of("\\/") + 1)) != identity.newName) continue;
    first = std::move(name);
    firstWho = m.who;
  }
  return first;
}

namespace {

// Where the directory of a DOS name ends, after its separator; 0 when it has none. By hand:
// find_last_of looks each byte up in the set, a call for each.
std::size_t DirectoryEnd(std::string_view name) {
  std::size_t end = name.size();
  while (end > 0 && name[end - 1] != '\\' && name[end - 1] != '/') --end;
  return end;
}

// Two names of one hash in a directory give a stamp of another file, which differs: the check
// then finds a change where there is none, never the other way round.
std::uint64_t LastHash(std::string_view last) { return std::hash<std::string_view>{}(last); }

}  // namespace

void NotedStamps::Add(std::string_view name, const platform::FileStamp& stamp) {
  const std::size_t end = DirectoryEnd(name);
  if (stamp.directory || end == 0) return;
  if (before_ == nullptr) device_ = stamp.device;
  if (stamp.device != device_) return;
  const std::string_view directory = name.substr(0, end);
  if (before_ == nullptr || directory != beforeName_) {
    beforeName_ = directory;
    before_ = &directories_[beforeName_];
  }
  before_->push_back({LastHash(name.substr(end)), stamp.inode, stamp.size, stamp.modified});
}

std::optional<platform::FileStamp> NotedStamps::Find(std::string_view name) const {
  const std::size_t end = DirectoryEnd(name);
  if (end == 0) return std::nullopt;
  const auto known = directories_.find(name.substr(0, end));
  if (known == directories_.end()) return std::nullopt;
  const std::uint64_t last = LastHash(name.substr(end));
  for (const Noted& n : known->second)
    if (n.last == last) return platform::FileStamp{device_, n.inode, n.size, n.modified, false};
  return std::nullopt;
}

void NoteReadFile(RunContext& ctx, std::string_view name, bool pathList) {
  if (const std::optional<platform::HostIdentity> identity = ctx.files.Identity(name))
    ctx.readFiles.Note(*identity, name, pathList);
}

void NoteReadFiles(RunContext& ctx, std::uint32_t first, std::uint32_t last,
                   std::span<const ReadFiles::MemberNames> families) {
  if (last < first || families.empty()) return;
  std::vector<std::uint16_t> noted;
  for (const ReadFiles::MemberNames& namesOf : families) noted.push_back(ctx.readFiles.AddFamily(namesOf, last - first + 1));
  // A few thousand members at a time: all of them at once would hold megabytes of names. The
  // names are made where the batch before left its own, in the room those took. The families'
  // names of a batch are looked at together: an area's two files share a directory, and the
  // threads that look have the more to share.
  constexpr std::uint32_t kBatch = 4096;
  std::vector<std::string> names;
  std::vector<std::optional<platform::HostIdentity>> identities;
  // A run that compares its state looks at these files again, right after: the same looks tell it.
  std::vector<std::optional<platform::FileStamp>> stamps;
  const bool keepStamps = ctx.options.IfChanged;
  for (std::uint32_t from = first; from <= last; from += kBatch) {
    const std::uint32_t to = std::min(last, from + (kBatch - 1));
    const std::size_t count = to - from + 1;
    names.resize(count * families.size());
    for (std::size_t f = 0; f < families.size(); ++f) families[f](from, std::span(names).subspan(f * count, count));
    ctx.files.Identities(names, identities, keepStamps ? &stamps : nullptr);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const auto member = static_cast<std::uint32_t>(from + i % count);
      if (const std::optional<platform::HostIdentity>& identity = identities[i])
        ctx.readFiles.NoteMember(noted[i / count], member, *identity);
      if (keepStamps && stamps[i]) ctx.notedStamps.Add(names[i], *stamps[i]);
    }
    if (to == last) break;  // the last member may be the highest number there is
  }
}

std::string OutputRefusal(const RunContext& ctx, std::string_view setting, std::string_view name) {
  const std::string_view device = platform::DeviceName(name);
  if (device == "NUL") return {};  // whatever goes there vanishes
  if (!device.empty()) return std::string(setting) + " names the device " + std::string(device);
  if (const std::string link = ctx.files.LinkRefusal(name); !link.empty())
    return std::string(setting) + " " + std::string(name) + ": " + link;
  const std::optional<platform::HostIdentity> identity = ctx.files.Identity(name);
  if (!identity) return {};
  const std::optional<std::string> read = ctx.readFiles.NameOf(*identity);
  if (!read || (setting == "-L" && ctx.readFiles.OnlyPathList(*identity))) return {};
  return std::string(setting) + " is " + *read + ", a file the run reads";
}

}  // namespace timbrel
