// DOS names on the host: the drive map, DOS path expansion, and the walk from a DOS name to a
// host path that matches components case-insensitively and never leaves the drive.
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <unordered_set>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/run_user.h"
#include "platform/side_by_side.h"
#include "text/strings.h"

namespace timbrel::platform {

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  return true;
}

// The components of `text` between any of `separators` applied to `path`: "." and empty ones
// dropped, ".." taking the last one out (nothing at the top).
void ApplyComponents(std::vector<std::string>& path, std::string_view text, std::string_view separators) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!path.empty()) path.pop_back();
      continue;
    }
    path.emplace_back(part);
  }
}

// An absolute host path with "." and ".." resolved lexically, "/" for the root.
std::string NormalizeHost(std::string_view path) {
  std::vector<std::string> parts;
  ApplyComponents(parts, path, "/");
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  return result.empty() ? "/" : result;
}

std::string JoinHost(const std::string& directory, std::string_view name) {
  std::string result = directory;
  if (result.empty() || result.back() != '/') result += '/';
  result += name;
  return result;
}

// The part of hostPath below root ("" for the root itself), if root holds it.
std::optional<std::string_view> Below(std::string_view root, std::string_view hostPath) {
  if (root.empty()) return std::nullopt;
  if (root == "/") return hostPath.substr(1);
  if (hostPath.substr(0, root.size()) != root) return std::nullopt;
  if (hostPath.size() == root.size()) return std::string_view();
  if (hostPath[root.size()] != '/') return std::nullopt;
  return hostPath.substr(root.size() + 1);
}

// A DOS name expanded: its drive, its components spelled as given, and whether it ended in a
// separator.
struct Expanded {
  char drive = 'C';
  std::vector<std::string> parts;
  bool trailing = false;
};

Expanded Expand(std::string_view name, char currentDrive, std::string_view currentDirectory) {
  Expanded e;
  e.parts.reserve(8);  // deeper names are rare; the vector grows for them
  e.drive = currentDrive;
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    e.drive = UpperChar(name[0]);
    name.remove_prefix(2);
  }
  const bool fromRoot = !name.empty() && (name[0] == '\\' || name[0] == '/');
  // Other drives have no current directory of their own here: their root stands for it.
  if (!fromRoot && e.drive == currentDrive) ApplyComponents(e.parts, currentDirectory, "\\");
  ApplyComponents(e.parts, name, "\\/");
  e.trailing = !name.empty() && (name.back() == '\\' || name.back() == '/');
  return e;
}

// Where a name that does not resolve would be: its drive's directory and the components as
// spelled, for a message.
std::string SpelledHostPath(const std::string& root, const std::vector<std::string>& parts) {
  std::string host = root;
  for (const std::string& part : parts) {
    if (host.empty() || host.back() != '/') host += '/';
    host += part;
  }
  return host;
}

// Keeps in `failed` the first look of a call that found nothing when absence was not the reason
// (a directory this user may not search, no descriptor left, an I/O error): such a look
// answers neither "there" nor "not there".
void Looked(int& failed, int err) {
  if (failed == 0 && err != ENOENT && err != ENOTDIR && err != ENAMETOOLONG) failed = err;
}

bool IsDirectory(HostFiles& host, const std::string& hostPath, int& failed) {
  struct stat st {};
  const int err = host.StatPath(hostPath, st);
  if (err == 0) return S_ISDIR(st.st_mode);
  Looked(failed, err);
  return false;
}

// The entry of `directory` named `component`: the exact spelling first, otherwise the first
// (in byte order) that matches without regard to case; failing both, the entry of the name DOS
// would have stored for it, as a file this program created has it.
std::optional<std::string> FindEntry(HostFiles& host, const std::string& directory, std::string_view component,
                                     DirectoryListings& listings, int& failed) {
  if (component.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string exact = JoinHost(directory, component);
  struct stat st {};
  const int err = host.LinkStatPath(exact, st);
  if (err == 0) return exact;
  Looked(failed, err);
  int listed = 0;
  std::optional<std::string> best = listings.Find(directory, component, listed);
  if (!best && listed == 0) {
    const std::string stored = DosStoredName(component);
    if (!SameIgnoringCase(stored, component)) best = listings.Find(directory, stored, listed);
  }
  if (!best) {
    Looked(failed, listed);
    return std::nullopt;
  }
  return JoinHost(directory, *best);
}

// The host directory of the first `count` components, if each exists and is a directory. One
// stat of the exact spelling settles nearly every name at once; otherwise the walk, component
// by component, matches without regard to case.
std::optional<std::string> FindDirectory(HostFiles& host, const std::string& root,
                                         const std::vector<std::string>& parts, std::size_t count,
                                         DirectoryListings& listings, int& failed) {
  std::string exact = root;
  bool usable = count > 0;
  for (std::size_t i = 0; i < count && usable; ++i) {
    usable = parts[i].find('\0') == std::string::npos;
    if (exact.back() != '/') exact += '/';
    exact += parts[i];
  }
  if (usable && IsDirectory(host, exact, failed)) return exact;

  std::string walked = root;
  for (std::size_t i = 0; i < count; ++i) {
    std::optional<std::string> found = FindEntry(host, walked, parts[i], listings, failed);
    if (!found || !IsDirectory(host, *found, failed)) return std::nullopt;
    walked = std::move(*found);
  }
  return walked;
}

// One field (name or extension) of a DOS search pattern: '?' matches one character or the end
// of the field, '*' the rest of the field.
bool FieldMatches(std::string_view pattern, std::string_view text) {
  std::size_t j = 0;
  for (char p : pattern) {
    if (p == '*') return true;
    if (p == '?') {
      if (j < text.size()) ++j;
      continue;
    }
    if (j >= text.size() || UpperChar(text[j]) != UpperChar(p)) return false;
    ++j;
  }
  return j == text.size();
}

void SplitAtLastDot(std::string_view text, std::string_view& name, std::string_view& extension) {
  const std::size_t dot = text.rfind('.');
  name = dot == std::string_view::npos ? text : text.substr(0, dot);
  extension = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
}

bool PatternMatches(std::string_view pattern, std::string_view entry) {
  std::string_view patternName, patternExtension, entryName, entryExtension;
  SplitAtLastDot(pattern, patternName, patternExtension);
  SplitAtLastDot(entry, entryName, entryExtension);
  return FieldMatches(patternName, entryName) && FieldMatches(patternExtension, entryExtension);
}

bool AnyMatch(const std::string& directory, std::string_view pattern, DirectoryListings& listings, int& failed) {
  int err = 0;
  const bool any =
      listings.Any(directory, [pattern](std::string_view entry) { return PatternMatches(pattern, entry); }, err);
  Looked(failed, err);
  return any;
}

}  // namespace

bool IsHostDirectory(std::string_view hostPath) {
  int failed = 0;
  return IsDirectory(RealHostFiles(), std::string(hostPath), failed);
}

bool IsEmptyHostDirectory(std::string_view hostPath) {
  bool empty = true;
  const int err = RealHostFiles().List(std::string(hostPath), [&empty](std::string_view) { return empty = false; });
  return err == 0 && empty;
}

bool IsMountPoint(std::string_view hostPath) {
  struct stat self {}, parent {};
  const std::string path(hostPath);
  HostFiles& host = RealHostFiles();
  if (host.StatPath(path, self) != 0 || host.StatPath(path + "/..", parent) != 0) return false;
  return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

DosFileSystem::DosFileSystem(std::array<std::string, 26> hostRoots, std::string hostWorkingDirectory,
                             HostFiles& host)
    : host_(&host), listings_(std::make_shared<DirectoryListings>(host)) {
  for (std::size_t i = 0; i < roots_.size(); ++i) {
    if (hostRoots[i].empty()) continue;
    roots_[i] = NormalizeHost(hostRoots[i]);
    char resolved[PATH_MAX];
    if (::realpath(roots_[i].c_str(), resolved) != nullptr) canonicalRoots_[i] = resolved;
  }

  bool mapped = false;
  for (std::size_t i = 0; i < roots_.size() && !mapped; ++i) {
    if (roots_[i].empty()) continue;
    drive_ = static_cast<char>('A' + i);
    mapped = true;
  }
  directory_.clear();
  if (hostWorkingDirectory.empty() || hostWorkingDirectory[0] != '/') return;
  if (std::optional<std::string> name = DosNameOf(hostWorkingDirectory)) {
    drive_ = (*name)[0];
    directory_ = name->substr(3);
  }
}

DosFileSystem DosFileSystem::FromEnvironment(const EnvLookup& env, std::string hostWorkingDirectory) {
  std::array<std::string, 26> roots{};
  bool any = false;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::optional<std::string> root = env(std::string("TIMBREL_DRIVE_") + letter);
    if (!root || root->empty()) continue;
    // A relative host directory is taken from where the program was started.
    if ((*root)[0] != '/') *root = JoinHost(hostWorkingDirectory, *root);
    roots[static_cast<std::size_t>(letter - 'A')] = *root;
    any = true;
  }
  if (!any) roots['C' - 'A'] = "/";
  return DosFileSystem(std::move(roots), std::move(hostWorkingDirectory));
}

char DosFileSystem::CurrentDrive() const { return drive_; }

std::string DosFileSystem::CurrentDirectory() const {
  return std::string(1, drive_) + ":\\" + directory_;
}

std::string DosFileSystem::FullPath(std::string_view name) const {
  const Expanded e = Expand(name, drive_, directory_);
  std::string result = std::string(1, e.drive) + ":\\";
  for (std::size_t i = 0; i < e.parts.size(); ++i) {
    if (i > 0) result += '\\';
    result += e.parts[i];
  }
  if (e.trailing && !e.parts.empty()) result += '\\';
  return UpperCase(result);
}

// A name not found because a look failed is that failure, not a missing file.
DosFileSystem::Resolved LookFailure(DosFileSystem::Resolved resolved, int failed) {
  if (resolved.code == dos::kOk && resolved.err == 0) return resolved;
  if (failed != 0) {
    resolved.code = dos::FromErrno(failed);
    resolved.err = failed;
  }
  return resolved;
}

DosFileSystem::Resolved DosFileSystem::Resolve(std::string_view name) const {
  int failed = 0;
  Resolved resolved = ResolveName(name, failed);
  return LookFailure(std::move(resolved), failed);
}

DosFileSystem::Resolved DosFileSystem::ResolveForCreate(std::string_view name) const {
  int failed = 0;
  Resolved resolved = ResolveNameForCreate(name, failed);
  // A new name is only new when its directory could be read.
  if (resolved.code == dos::kOk && failed != 0) resolved.err = failed;
  return LookFailure(std::move(resolved), failed);
}

DosFileSystem::Resolved DosFileSystem::ResolveName(std::string_view name, int& failed) const {
  const Expanded e = Expand(name, drive_, directory_);
  const std::string& root = roots_[static_cast<std::size_t>(e.drive - 'A')];
  if (root.empty()) return {dos::kPathNotFound, ""};
  const std::size_t directories = e.trailing || e.parts.empty() ? e.parts.size() : e.parts.size() - 1;
  std::optional<std::string> host = FindDirectory(*host_, root, e.parts, directories, *listings_, failed);
  if (!host) return {dos::kPathNotFound, SpelledHostPath(root, e.parts)};
  if (directories == e.parts.size()) return {dos::kOk, *host};
  std::optional<std::string> found = FindEntry(*host_, *host, e.parts.back(), *listings_, failed);
  if (!found) return {dos::kFileNotFound, JoinHost(*host, e.parts.back())};
  return {dos::kOk, *found};
}

DosFileSystem::Resolved DosFileSystem::ResolveNameForCreate(std::string_view name, int& failed) const {
  const Expanded e = Expand(name, drive_, directory_);
  const std::string& root = roots_[static_cast<std::size_t>(e.drive - 'A')];
  if (root.empty()) return {dos::kPathNotFound, ""};
  if (e.parts.empty() || e.trailing) return {dos::kPathNotFound, SpelledHostPath(root, e.parts)};
  const std::optional<std::string> host = FindDirectory(*host_, root, e.parts, e.parts.size() - 1, *listings_, failed);
  if (!host) return {dos::kPathNotFound, SpelledHostPath(root, e.parts)};
  const std::string& last = e.parts.back();
  if (last.find('\0') != std::string::npos) return {dos::kPathNotFound, SpelledHostPath(root, e.parts)};
  std::optional<std::string> existing = FindEntry(*host_, *host, last, *listings_, failed);
  // A new file gets the name DOS would give it, so that DOS programs beside this one find it.
  return {dos::kOk, existing ? *existing : JoinHost(*host, DosStoredName(last))};
}

namespace {

// Enough for every directory of a file base's areas (65,535 areas in groups of 100), so that
// areas visited in any order keep finding theirs.
constexpr std::size_t kDirectoriesKept = 1024;

// The cache key of the directory of an expanded name: its drive and its components as spelt.
std::string DirectoryKey(const Expanded& e) {
  std::string key(1, e.drive);
  for (std::size_t i = 0; i + 1 < e.parts.size(); ++i) {
    key += '\\';
    key += e.parts[i];
  }
  return key;
}

}  // namespace

namespace {

HostIdentity IdentityOf(const struct stat& st, std::string newName = {}) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), std::move(newName)};
}

}  // namespace

std::string DosFileSystem::SpeltPath(std::string_view name) const {
  // A name in the directory, as written, of the name before it (an area's two files, a hundred
  // areas to a directory) takes that one's host directory without the expansion.
  const std::size_t cut = name.find_last_of("\\/");
  if (cut != std::string_view::npos && !lastSpelt_.dosDirectory.empty() &&
      name.substr(0, cut + 1) == lastSpelt_.dosDirectory) {
    const std::string_view last = name.substr(cut + 1);
    if (!last.empty() && last != "." && last != ".." && last.find('\0') == std::string_view::npos)
      return JoinHost(lastSpelt_.hostDirectory, last);
  }
  const Expanded e = Expand(name, drive_, directory_);
  const std::string& root = roots_[static_cast<std::size_t>(e.drive - 'A')];
  if (root.empty() || e.parts.empty() || e.trailing) return {};
  const std::string& last = e.parts.back();
  if (last.find('\0') != std::string::npos) return {};
  const std::string key = DirectoryKey(e);
  auto known = directories_.find(key);
  if (known == directories_.end()) {
    int failed = 0;  // a directory not found is looked for again by Resolve, which tells why
    std::optional<std::string> host = FindDirectory(*host_, root, e.parts, e.parts.size() - 1, *listings_, failed);
    if (!host) return {};
    // One makes room: emptying the whole cache would have every kept directory looked up again.
    if (directories_.size() >= kDirectoriesKept) directories_.erase(directories_.begin());
    known = directories_.emplace(key, std::move(*host)).first;
  }
  if (cut != std::string_view::npos) lastSpelt_ = {std::string(name.substr(0, cut + 1)), known->second};
  return JoinHost(known->second, last);
}

void DosFileSystem::ForgetDirectoryOf(std::string_view name) const {
  lastSpelt_ = {};
  const Expanded e = Expand(name, drive_, directory_);
  if (!e.parts.empty()) directories_.erase(DirectoryKey(e));
}

std::optional<HostIdentity> DosFileSystem::Identity(std::string_view name) const {
  struct stat st {};
  // Nearly every name is its file's exact spelling: one stat settles it.
  if (const std::string spelt = SpeltPath(name); !spelt.empty() && host_->StatPath(spelt, st) == 0)
    return IdentityOf(st);
  const Resolved existing = Resolve(name);
  if (existing.code == dos::kOk) {
    // A link is followed to what it names; a dangling one is the link itself.
    if (host_->StatPath(existing.hostPath, st) != 0 && host_->LinkStatPath(existing.hostPath, st) != 0)
      return std::nullopt;
    return IdentityOf(st);
  }
  if (existing.code != dos::kFileNotFound) return std::nullopt;
  return PlaceOf(name);
}

namespace {
FileStamp StampOf(const struct stat& st) {
  return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::int64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                   S_ISDIR(st.st_mode)};
}

std::optional<FileStamp> StampAt(HostFiles& host, const std::string& hostPath) {
  struct stat st {};
  if (host.StatPath(hostPath, st) != 0) return std::nullopt;
  return StampOf(st);
}
}  // namespace

std::optional<FileStamp> HostStamp(const std::string& hostPath) { return StampAt(RealHostFiles(), hostPath); }

std::optional<DosFileSystem::Absence> DosFileSystem::AbsenceOf(std::string_view name) const {
  std::string spelt;
  if (!SpellFromRoot(name, spelt)) return std::nullopt;
  std::string directory = roots_[static_cast<std::size_t>(UpperChar(name[0]) - 'A')];
  // The stamp of each directory on the way, taken before it is looked in.
  struct stat st {};
  if (host_->StatPath(directory, st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  int failed = 0;
  for (std::size_t at = 3;;) {
    const std::size_t end = name.find('\\', at);
    const std::string_view part = name.substr(at, end == std::string_view::npos ? end : end - at);
    const std::optional<std::string> found = FindEntry(*host_, directory, part, *listings_, failed);
    if (failed != 0) return std::nullopt;
    if (!found) {
      timespec now{};
      ::clock_gettime(CLOCK_REALTIME, &now);
      if (st.st_mtim.tv_sec + kSettledSeconds >= now.tv_sec) return std::nullopt;
      return Absence{at == 3 ? at : at - 1, StampOf(st)};
    }
    if (end == std::string_view::npos || host_->StatPath(*found, st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    directory = *found;
    at = end + 1;
  }
}

bool DosFileSystem::SpellFromRoot(std::string_view name, std::string& hostPath) const {
  if (name.size() < 4 || name[1] != ':' || name[2] != '\\' || std::isalpha(static_cast<unsigned char>(name[0])) == 0)
    return false;
  const std::string& root = roots_[static_cast<std::size_t>(UpperChar(name[0]) - 'A')];
  if (root.empty()) return false;
  hostPath.assign(root);
  std::string_view rest = name.substr(3);
  while (true) {
    const std::size_t end = rest.find('\\');
    const std::string_view part = rest.substr(0, end);
    if (part.empty() || part == "." || part == ".." || part.find_first_of(std::string_view("/\0", 2)) != part.npos)
      return false;
    if (hostPath.back() != '/') hostPath += '/';
    hostPath += part;
    if (end == std::string_view::npos) return true;
    rest.remove_prefix(end + 1);
  }
}

std::optional<FileStamp> DosFileSystem::Stamp(std::string_view name) const {
  struct stat st {};
  if (const std::string spelt = SpeltPath(name); !spelt.empty() && host_->StatPath(spelt, st) == 0) return StampOf(st);
  return ResolvedStamp(name);
}

// Resolve keeps nothing between calls: threads may take this side by side.
std::optional<FileStamp> DosFileSystem::ResolvedStamp(std::string_view name) const {
  const Resolved existing = Resolve(name);
  return existing.code == dos::kOk ? StampAt(*host_, existing.hostPath) : std::nullopt;
}

std::optional<FileStamp> DosFileSystem::Stamper::Stamp(std::string_view name) {
  int failed = 0;  // a stamp answers only whether the file is there
  const std::size_t cut = name.find_last_of("\\/");
  const std::string_view last = cut == std::string_view::npos ? name : name.substr(cut + 1);
  // Only a plain last name leaves the directory as its text before it says.
  if (cut == std::string_view::npos || last.empty() || last == "." || last == ".." ||
      last.find('\0') != std::string_view::npos)
    return files_.ResolvedStamp(name);
  // The names of a directory seldom come together here: one look at the exact spelling settles
  // nearly every name, as the walk would find it. Spelt in a buffer kept for the next name: the
  // threads that look side by side share one heap.
  const bool spelt = files_.SpellFromRoot(name, spelt_);
  if (spelt)
    if (std::optional<FileStamp> stamp = StampAt(*files_.host_, spelt_)) return stamp;
  written_ = name.substr(0, cut + 1);
  auto known = directories_.find(written_);
  if (known == directories_.end()) {
    const Expanded e = Expand(name, files_.drive_, files_.directory_);
    const std::string& root = files_.roots_[static_cast<std::size_t>(e.drive - 'A')];
    if (root.empty()) {
      directories_.emplace(written_, std::string());
      return std::nullopt;
    }
    if (!spelt &&
        std::none_of(e.parts.begin(), e.parts.end(), [](const std::string& p) { return p.find('\0') != p.npos; })) {
      const std::string spelled = SpelledHostPath(root, e.parts);
      if (std::optional<FileStamp> stamp = StampAt(*files_.host_, spelled)) {
        const std::size_t slash = spelled.rfind('/');
        directories_.emplace(written_, slash == 0 ? std::string("/") : spelled.substr(0, slash));
        return stamp;
      }
    }
    std::optional<std::string> host =
        FindDirectory(*files_.host_, root, e.parts, e.parts.size() - 1, *files_.listings_, failed);
    known = directories_.emplace(written_, host ? std::move(*host) : std::string()).first;
  }
  const std::string& hostDirectory = known->second;
  if (hostDirectory.empty()) return std::nullopt;
  if (std::string joined = JoinHost(hostDirectory, last); !spelt || joined != spelt_)
    if (std::optional<FileStamp> stamp = StampAt(*files_.host_, joined)) return stamp;
  // Not there as spelt: in another case, or at the name DOS stores, as Resolve finds it.
  const std::optional<std::string> found = FindEntry(*files_.host_, hostDirectory, last, *files_.listings_, failed);
  return found ? StampAt(*files_.host_, *found) : std::nullopt;
}

void DosFileSystem::Identities(std::span<const std::string> names, std::vector<std::optional<HostIdentity>>& identities,
                               std::vector<std::optional<FileStamp>>* stamps) const {
  // Names of one directory come together (a file base's areas, a hundred to a directory, two
  // files each): the directory is found once for all of them, and each is looked at from it,
  // opened once, so that the host walks one component for a name rather than the whole path.
  // A directory that is not there gives its names no identity; it is looked for once.
  constexpr std::uint32_t kNoIdentity = UINT32_MAX, kWalk = UINT32_MAX - 1, kSpelt = UINT32_MAX - 2;
  // A stat each is worth far more than waking a thread: a few hundred names keep one busy.
  constexpr std::size_t kNamesForEach = 256;
  struct Look {
    std::uint32_t directory = kWalk;  // into hostDirectories, or one of the three above
    std::uint32_t at = 0;             // where the last component begins; for kSpelt, into spelt
  };
  std::vector<Look> looks(names.size());
  std::vector<std::string> hostDirectories;
  std::vector<std::string> spelt;  // of the odd names without a plain last component
  std::unordered_set<std::string> missing;
  std::string_view directory;  // of the names before, as written
  std::uint32_t directoryLook = kWalk;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    std::size_t cut = name.size();
    bool plain = true;
    while (cut > 0 && name[cut - 1] != '\\' && name[cut - 1] != '/') plain = name[--cut] != '\0' && plain;
    const std::string_view last = std::string_view(name).substr(cut);
    // Only a plain last name leaves the directory as its text before it says.
    if (cut == 0 || !plain || last.empty() || last == "." || last == "..") {
      if (std::string path = SpeltPath(name); !path.empty()) {
        looks[i] = {kSpelt, static_cast<std::uint32_t>(spelt.size())};
        spelt.push_back(std::move(path));
      }
      continue;
    }
    looks[i].at = static_cast<std::uint32_t>(cut);
    if (std::string_view(name).substr(0, cut) != directory) {
      directory = std::string_view(name).substr(0, cut);
      if (missing.contains(std::string(directory))) {
        directoryLook = kNoIdentity;
      } else if (const std::string path = SpeltPath(name); !path.empty()) {
        directoryLook = static_cast<std::uint32_t>(hostDirectories.size());
        hostDirectories.push_back(path.substr(0, path.size() - last.size()));
      } else if (Resolve(directory).code == dos::kPathNotFound) {
        missing.emplace(directory);
        directoryLook = kNoIdentity;
      } else {
        directoryLook = kWalk;
      }
    }
    looks[i].directory = directoryLook;
  }
  identities.assign(names.size(), std::nullopt);
  HostFiles& host = *host_;
  if (stamps != nullptr) stamps->assign(names.size(), std::nullopt);
  // What the one stat of the name as spelt tells, which is Stamp's answer too.
  auto found = [&](std::size_t i, const struct stat& st) {
    identities[i] = IdentityOf(st);
    if (stamps != nullptr) (*stamps)[i] = StampOf(st);
  };
  SideBySide(names.size(), [&](std::size_t from, std::size_t to) {
    std::uint32_t open = kWalk, listedFor = kWalk;
    DirectoryListings::Snapshot listing;
    HostDescriptor opened(host);  // closed however the piece ends: a listing short of memory throws
    for (std::size_t i = from; i < to; ++i) {
      struct stat st {};
      const Look& look = looks[i];
      if (look.directory == kSpelt) {
        if (host.StatPath(spelt[look.at], st) == 0) found(i, st);
        continue;
      }
      if (look.directory >= kSpelt) continue;
      if (look.directory != open) {
        opened.reset();
        open = look.directory;
        int fd = -1;
        if (host.Open(hostDirectories[open], O_PATH | O_DIRECTORY | O_CLOEXEC, 0, fd) == 0) opened.reset(fd);
      }
      const int fd = opened.get();
      if (fd < 0) continue;
      const char* last = names[i].c_str() + look.at;
      const int err = host.StatAt(fd, last, st, 0);
      if (err == 0) {
        found(i, st);
        continue;
      }
      // Not there as spelt (an area number without files, mostly): the directory's listing
      // gives the name in another case or as DOS would have stored it, or tells that there is
      // none, which leaves the place the name would take. Anything else (a link that leads
      // nowhere, a look that failed for another reason, a change meanwhile) takes the walk
      // below, which tells it apart. The listing is taken once for the names of a piece in its
      // directory: the stat of the descriptor that gives the place checks that it still holds.
      if (err != ENOENT) continue;
      const std::string& hostDirectory = hostDirectories[open];
      const std::string stored = DosStoredName(last);
      struct stat held {};
      if (stored.empty() || host.Stat(fd, held) != 0) continue;
      if (listedFor != open || !listing.Holds(held)) {
        int listed = 0;
        listing = listings_->Take(hostDirectory, listed);
        listedFor = open;
        if (listed != 0 || !listing.Holds(held)) {
          listedFor = kWalk;
          continue;
        }
      }
      std::optional<std::string> other = listing.Find(last);
      // Only a name the listing holds in some case may be a link that leads nowhere.
      if (other && host.StatAt(fd, last, st, AT_SYMLINK_NOFOLLOW) == 0) continue;
      if (!other && !SameIgnoringCase(stored, last)) other = listing.Find(stored);
      if (other) {
        if (*other != last && host.StatPath(JoinHost(hostDirectory, *other), st) == 0) identities[i] = IdentityOf(st);
      } else {
        identities[i] = IdentityOf(held, UpperCase(stored));
      }
    }
  }, kNamesForEach);
  // What is not found as spelt takes the whole walk.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (!identities[i] && looks[i].directory != kNoIdentity) identities[i] = Identity(names[i]);
}

std::optional<HostIdentity> DosFileSystem::PlaceOf(std::string_view name) const {
  const Resolved created = ResolveForCreate(name);
  if (created.code != dos::kOk) return std::nullopt;
  const std::filesystem::path host(created.hostPath);
  struct stat st {};
  if (host_->StatPath(host.parent_path().string(), st) != 0) return std::nullopt;
  return IdentityOf(st, UpperCase(host.filename().string()));
}

std::optional<std::string> DosFileSystem::DosNameOf(std::string_view hostPath) const {
  if (hostPath.empty() || hostPath[0] != '/') return std::nullopt;
  const std::string path = NormalizeHost(hostPath);
  std::optional<std::size_t> bestDrive;
  std::size_t bestDepth = 0;
  std::string_view bestRest;
  for (std::size_t i = 0; i < roots_.size(); ++i) {
    for (const std::string* root : {&roots_[i], &canonicalRoots_[i]}) {
      std::optional<std::string_view> rest = Below(*root, path);
      if (!rest) continue;
      const std::size_t depth = *root == "/" ? 0 : root->size();
      if (bestDrive && depth <= bestDepth) continue;
      bestDrive = i;
      bestDepth = depth;
      bestRest = *rest;
    }
  }
  if (!bestDrive) return std::nullopt;
  std::string name = std::string(1, static_cast<char>('A' + *bestDrive)) + ":\\";
  for (char c : bestRest) name += c == '/' ? '\\' : UpperChar(c);
  return name;
}

bool DosFileSystem::Exists(std::string_view name, Status* why) const {
  int failed = 0;
  auto answer = [&](int result) {
    if (why != nullptr)
      *why = result == dos::kOk || failed == 0
                 ? Status(result)
                 : Status::Failed(dos::FromErrno(failed), "look for", FullPath(name), "", failed);
    return result == dos::kOk;
  };
  const Expanded e = Expand(name, drive_, directory_);
  const std::string& root = roots_[static_cast<std::size_t>(e.drive - 'A')];
  if (root.empty()) return answer(dos::kPathNotFound);
  const std::size_t directories = e.trailing ? e.parts.size() : e.parts.size() - (e.parts.empty() ? 0 : 1);
  // One look at the exact spelling settles nearly every name: the host reaches it only through
  // directories, as the walk below would. A name it does not find takes the walk, which also
  // matches without regard to case.
  if (directories < e.parts.size() && e.parts.back().find_first_of("*?") == std::string::npos &&
      std::none_of(e.parts.begin(), e.parts.end(),
                   [](const std::string& part) { return part.find('\0') != std::string::npos; })) {
    struct stat st {};
    const int err = host_->LinkStatPath(SpelledHostPath(root, e.parts), st);
    if (err == 0) return answer(dos::kOk);
    Looked(failed, err);
  }
  const std::optional<std::string> host = FindDirectory(*host_, root, e.parts, directories, *listings_, failed);
  if (!host) return answer(dos::kPathNotFound);
  // A search for an empty name (a root or a name ending in '\') finds nothing, as in DOS.
  if (directories == e.parts.size()) return answer(dos::kFileNotFound);
  const std::string& last = e.parts.back();
  if (last.find_first_of("*?") != std::string::npos)
    return answer(AnyMatch(*host, last, *listings_, failed) ? dos::kOk : dos::kFileNotFound);
  return answer(FindEntry(*host_, *host, last, *listings_, failed) ? dos::kOk : dos::kFileNotFound);
}

std::string DosFileSystem::DriveProblem(char drive) const {
  const std::string& root = HostRoot(drive);
  if (root.empty()) return {};
  struct stat st {};
  if (const int err = host_->StatPath(root, st); err != 0) return std::strerror(err);
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  return {};
}

std::int64_t DosFileSystem::FreeSpace() const {
  Resolved where = Resolve(CurrentDirectory());
  if (where.code != dos::kOk) where.hostPath = roots_[static_cast<std::size_t>(drive_ - 'A')];
  if (where.hostPath.empty()) return -1;
  struct statvfs st {};
  if (::statvfs(where.hostPath.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
}

void DosFileSystem::CarryOwnership(std::string_view temporary, std::string_view finalName, bool ownerOnly) const {
  if (IsNullDevice(temporary) || IsNullDevice(finalName)) return;
  const Resolved made = Resolve(temporary);
  if (made.code != dos::kOk) return;
  struct stat old {};
  const Resolved target = Resolve(finalName);
  const bool replaces = target.code == dos::kOk && host_->StatPath(target.hostPath, old) == 0 && S_ISREG(old.st_mode);
  mode_t mode = 0;
  if (replaces) {
    // The user may not give a file away: the group alone, then, if it is one of the user's.
    if (::lchown(made.hostPath.c_str(), old.st_uid, old.st_gid) != 0)
      (void)::lchown(made.hostPath.c_str(), static_cast<uid_t>(-1), old.st_gid);
    mode = old.st_mode & (ownerOnly ? 0770 : 0777);
  } else {
    struct stat directory {};
    const std::string place = HostDirectory(temporary);
    if (!place.empty() && host_->StatPath(place, directory) == 0)
      (void)::lchown(made.hostPath.c_str(), static_cast<uid_t>(-1), directory.st_gid);
    if (!ownerOnly) return;  // made 0644 less the umask
    mode = 0640;
  }
  // After the chown, which clears set-id bits; the temporary is this run's own regular file.
  (void)::chmod(made.hostPath.c_str(), mode);
}

Status DosFileSystem::Delete(std::string_view name) const {
  // The NUL device has no host file to remove, whatever the directory holds.
  if (IsNullDevice(name)) return dos::kOk;
  const Resolved target = Resolve(name);
  if (target.code != dos::kOk) return Status::Failed(target.code, "delete", name, target.hostPath, ENOENT);
  int failed = 0;  // the removal tells what stands in its way
  if (IsDirectory(*host_, target.hostPath, failed)) return Status::Failed(dos::kAccessDenied, "delete", name, target.hostPath, EISDIR);
  if (const int err = host_->Remove(target.hostPath); err != 0)
    return Status::Failed(dos::FromErrno(err), "delete", name, target.hostPath, err);
  return dos::kOk;
}

void DosFileSystem::DeleteSideBySide(std::span<const std::string> names) const {
  std::vector<std::string> hostPaths;
  for (const std::string& name : names) {
    if (IsNullDevice(name)) continue;
    if (Resolved target = Resolve(name); target.code == dos::kOk) hostPaths.push_back(std::move(target.hostPath));
  }
  SideBySide(
      hostPaths.size(),
      [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
          int failed = 0;
          if (!IsDirectory(*host_, hostPaths[i], failed)) (void)host_->Remove(hostPaths[i]);
        }
      },
      1);
}

Status DosFileSystem::Rename(std::string_view from, std::string_view to) const {
  // What goes to NUL vanishes; nothing comes from it.
  if (IsNullDevice(to)) return IsNullDevice(from) ? dos::kOk : Delete(from);
  if (IsNullDevice(from)) return dos::kAccessDenied;
  const std::string action = "rename " + std::string(from) + " to";
  const Resolved source = Resolve(from);
  if (source.code != dos::kOk) return Status::Failed(source.code, "rename", from, source.hostPath, ENOENT);
  const Resolved target = ResolveForCreate(to);
  if (target.code != dos::kOk) return Status::Failed(target.code, action, to, target.hostPath, ENOENT);
  if (const int err = host_->Rename(source.hostPath, target.hostPath); err != 0)
    return Status::Failed(dos::FromErrno(err), action, to, target.hostPath, err);
  return dos::kOk;
}

Status DosFileSystem::RenameAll(std::span<const std::pair<std::string, std::string>> moves,
                             std::size_t& done) const {
  done = 0;
  std::vector<std::pair<std::string, std::string>> hostMoves;
  for (const auto& [from, to] : moves) {
    // A move to NUL has no host target (an empty one here): what it carries vanishes.
    if (IsNullDevice(to) && IsNullDevice(from)) {
      hostMoves.emplace_back();
      continue;
    }
    if (IsNullDevice(from)) return dos::kAccessDenied;
    const Resolved source = Resolve(from);
    if (source.code != dos::kOk) return source.code;
    const Resolved target = IsNullDevice(to) ? Resolved{} : ResolveForCreate(to);
    if (target.code != dos::kOk) return target.code;
    hostMoves.emplace_back(source.hostPath, target.hostPath);
  }
  for (const auto& [from, to] : hostMoves) {
    const int err = to.empty() ? (from.empty() ? 0 : host_->Remove(from)) : host_->Rename(from, to);
    if (err != 0)
      return Status::Failed(dos::FromErrno(err), "rename " + moves[done].first + " to", moves[done].second, to, err);
    ++done;
  }
  return dos::kOk;
}

Status DosFileSystem::Link(std::string_view from, std::string_view to, bool& unsupported) const {
  unsupported = false;
  const Resolved source = Resolve(from);
  if (source.code != dos::kOk) return source.code;
  const Resolved target = ResolveForCreate(to);
  if (target.code != dos::kOk) return target.code;
  const int err = host_->Link(source.hostPath, target.hostPath);
  unsupported = err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EXDEV || err == EMLINK;
  if (err != 0) return Status::Failed(dos::FromErrno(err), "link " + std::string(from) + " to", to, target.hostPath, err);
  return dos::kOk;
}

Status DosFileSystem::SyncDirectory(std::string_view name) const {
  const std::string directory = HostDirectory(name);
  if (directory.empty()) return dos::kPathNotFound;
  int fd = -1;
  int err = host_->Open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, fd);
  if (err == 0) {
    err = host_->Sync(fd);
    (void)host_->Close(fd);
  }
  if (err != 0) return Status::Failed(dos::FromErrno(err), "sync the directory of", name, directory, err);
  return dos::kOk;
}

std::string DosFileSystem::HostDirectory(std::string_view name) const {
  const Resolved target = ResolveForCreate(name);
  if (target.code != dos::kOk) return {};
  std::string directory = std::filesystem::path(target.hostPath).parent_path().string();
  char resolved[PATH_MAX];
  if (::realpath(directory.empty() ? "/" : directory.c_str(), resolved) == nullptr) return {};
  return resolved;
}

std::string DosFileSystem::LinkRefusal(std::string_view name) const {
  if (IsNullDevice(name)) return {};
  const Resolved target = ResolveForCreate(name);
  if (target.code != dos::kOk) return {};
  const std::string full = FullPath(name);
  const std::string& root = roots_[static_cast<std::size_t>(full[0] - 'A')];
  const std::string directory = std::filesystem::path(target.hostPath).parent_path().string();
  if (root.empty() || !directory.starts_with(root)) return {};
  const uid_t user = ::geteuid();
  // The drive's own host directory is the sysop's choice; only what lies below it is looked at.
  std::string path = root;
  std::string_view rest = std::string_view(directory).substr(root.size());
  while (!rest.empty()) {
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    if (rest.empty()) break;
    const std::size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    const std::string parent = path;
    if (!path.ends_with('/')) path += '/';
    path += component;
    struct stat link {}, holder {};
    if (host_->LinkStatPath(path, link) != 0 || !S_ISLNK(link.st_mode)) continue;
    if (link.st_uid == user || (host_->StatPath(parent, holder) == 0 && holder.st_uid == link.st_uid)) continue;
    return path + " is a symbolic link of uid " + std::to_string(link.st_uid) +
           " in a directory of another owner, which this user does not follow";
  }
  return {};
}

Status DosFileSystem::MayReplace(std::string_view name) const {
  if (IsNullDevice(name)) return dos::kOk;  // it takes whatever is put there
  const Resolved target = Resolve(name);
  if (target.code != dos::kOk) return target.code;
  struct stat file {}, directory {};
  const std::string parent = std::filesystem::path(target.hostPath).parent_path().string();
  if (const int err = host_->StatPath(target.hostPath, file); err != 0) return dos::FromErrno(err);
  if (const int err = host_->StatPath(parent, directory); err != 0) return dos::FromErrno(err);
  if ((file.st_mode & S_IWUSR) == 0) return dos::kAccessDenied;
  if (::access(target.hostPath.c_str(), W_OK) != 0) return dos::kAccessDenied;
  if (::access(parent.c_str(), W_OK | X_OK) != 0) return dos::kAccessDenied;
  // In a sticky directory only the file's or the directory's owner may rename over the file.
  const uid_t user = ::geteuid();
  if ((directory.st_mode & S_ISVTX) != 0 && user != 0 && file.st_uid != user && directory.st_uid != user)
    return dos::kAccessDenied;
  return dos::kOk;
}

Status DosFileSystem::MayCreate(std::string_view name) const {
  if (IsNullDevice(name)) return dos::kOk;
  const Resolved target = ResolveForCreate(name);
  if (target.code != dos::kOk) return target.code;
  const std::string parent = std::filesystem::path(target.hostPath).parent_path().string();
  return RunUserMayWrite(parent.empty() ? "/" : parent) ? dos::kOk : dos::kAccessDenied;
}

}  // namespace timbrel::platform
