// Users and groups of the host, and the one change of identity a run makes.
#include "platform/run_user.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/host_files.h"

namespace timbrel::platform {

namespace {

std::string Failed(std::string_view call, int err) { return std::string(call) + ": " + std::strerror(err); }

// getpwnam_r and getpwuid_r need room for the entry's texts.
template <typename Lookup>
std::optional<HostUser> FromUserDatabase(Lookup&& lookup) {
  // The texts of `entry` point into this buffer, so the name has to be copied into the HostUser
  // before the function returns.
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // A lookup that succeeds without a match returns 0 and leaves `found` null. Errors, including an
  // entry too large for the buffer, end the same way, so callers cannot tell them from an unknown
  // user.
  if (lookup(&entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
  return HostUser{found->pw_uid, found->pw_gid, found->pw_name};
}

}  // namespace

std::string UserText(const HostUser& user) {
  const std::string id = "uid " + std::to_string(user.uid);
  return user.name.empty() ? id : user.name + " (" + id + ")";
}

HostUser CurrentUser() {
  const uid_t uid = ::geteuid();
  std::optional<HostUser> user = FromUserDatabase(
      [&](struct passwd* e, char* b, std::size_t n, struct passwd** r) { return ::getpwuid_r(uid, e, b, n, r); });
  if (!user) return HostUser{uid, ::getegid(), {}};
  // The process may run with another group than the primary one in the database, so the effective
  // group replaces it.
  user->gid = ::getegid();
  return *user;
}

bool StartedAsRoot() { return ::geteuid() == 0; }

std::optional<HostUser> UserNamed(std::string_view name) {
  // A string_view need not end in a null byte, which getpwnam_r needs.
  const std::string text(name);
  return FromUserDatabase([&](struct passwd* e, char* b, std::size_t n, struct passwd** r) {
    return ::getpwnam_r(text.c_str(), e, b, n, r);
  });
}

std::optional<HostUser> OwnerOf(const std::string& hostPath) {
  struct stat st {};
  if (hostPath.empty() || RealHostFiles().StatPath(hostPath, st) != 0) return std::nullopt;
  std::optional<HostUser> user = FromUserDatabase([&](struct passwd* e, char* b, std::size_t n, struct passwd** r) {
    return ::getpwuid_r(st.st_uid, e, b, n, r);
  });
  if (!user) return HostUser{st.st_uid, st.st_gid, {}};
  return user;
}

// The order matters: changing groups takes root's rights, and setuid gives those up, so the user
// id comes last. A failure part-way leaves the earlier steps in effect.
std::string BecomeUser(const HostUser& user) {
  if (!user.name.empty()) {
    if (::initgroups(user.name.c_str(), user.gid) != 0) return Failed("initgroups", errno);
  } else if (::setgroups(1, &user.gid) != 0) {
    return Failed("setgroups", errno);
  }
  if (::setgid(user.gid) != 0) return Failed("setgid", errno);
  if (::setuid(user.uid) != 0) return Failed("setuid", errno);
  // Tried in earnest: either call succeeding means a root id was still within reach. For uid 0 the
  // test would always succeed, so it is skipped.
  if (user.uid != 0 && (::setuid(0) == 0 || ::seteuid(0) == 0)) return "setuid: root could be taken back";
  if (::getuid() != user.uid || ::geteuid() != user.uid || ::getgid() != user.gid || ::getegid() != user.gid)
    return "setuid: the ids did not change";
  return {};
}

bool RunUserMayWrite(const std::string& hostPath) {
  // Without AT_EACCESS the check would use the real ids instead of the effective ones.
  return ::faccessat(AT_FDCWD, hostPath.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace timbrel::platform
