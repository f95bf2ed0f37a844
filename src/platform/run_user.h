// The host user a run takes: started as root, the program becomes the owner of the
// installation, so that it reads and writes exactly what that user may.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace timbrel::platform {

struct HostUser {
  uid_t uid = 0;
  gid_t gid = 0;     // the primary group
  std::string name;  // empty for a user the host's user database does not know
};

// "bbs (uid 1000)" or "uid 1000" for a user with no name.
std::string UserText(const HostUser& user);

// The user the process runs as now (its effective ids).
HostUser CurrentUser();
bool StartedAsRoot();

// A user by name, with the primary group the user database gives; nullopt when unknown.
std::optional<HostUser> UserNamed(std::string_view name);
// The owner of a host path (links followed), with the primary group the user database gives or,
// for an owner it does not know, the path's group. nullopt when the path cannot be looked at.
std::optional<HostUser> OwnerOf(const std::string& hostPath);

// Takes the user's supplementary groups (initgroups; a user with no name only its primary
// group), then its group and its user id, each checked, and makes sure root cannot be taken
// back. Empty when done, else what failed and the host's reason.
std::string BecomeUser(const HostUser& user);

// Whether the run's user, by its effective ids and groups, may write at hostPath (an existing
// file, or a directory to create in). The run takes its user before it looks at anything, so
// this is the answer the run itself will meet.
bool RunUserMayWrite(const std::string& hostPath);

}  // namespace timbrel::platform
