// Which user a run takes, and the change to it.
#include "run/installation_owner.h"

#include <optional>
#include <string>

#include "config/server_config.h"
#include "frame/run_context.h"
#include "frame/stop.h"
#include "platform/run_user.h"
#include "text/strings.h"

namespace timbrel {

namespace {

// The host directory a DOS directory or host path stands for, as the run will look for
// `file` in it; empty when it is missing.
std::string HostDirectoryOf(RunContext& ctx, std::string directory, const char* file) {
  if (std::optional<std::string> dos = ctx.files.DosNameOf(directory)) directory = *dos;
  return ctx.files.HostDirectory(AddBackslash(directory) + file);
}

std::string KemDirectory(RunContext& ctx) {
  if (!ctx.options.ConfigHostDirectory.empty()) return ctx.options.ConfigHostDirectory;
  const std::string& parameter = ctx.options.ConfigDirectory;
  return HostDirectoryOf(ctx, parameter.empty() ? ProgramDirectory(ctx) : parameter, "KEM.CFG");
}

std::string EzyComDirectory(RunContext& ctx) {
  std::string directory = ctx.system.GetEnv("EZY").value_or(std::string());
  if (directory.empty()) directory = ctx.files.CurrentDirectory();
  return HostDirectoryOf(ctx, UpperCase(directory), "CONFIG.EZY");
}

[[noreturn]] void Refuse(RunContext& ctx, const std::string& why) {
  ctx.system.Diagnostic("timbrel: " + why);
  throw Stop{1, why};
}

// The user once on standard error; --quiet, for cron, keeps a run that went well silent.
void Say(RunContext& ctx, const std::string& text) {
  if (!ctx.options.Quiet) ctx.system.Diagnostic("timbrel: " + text);
}

void Become(RunContext& ctx, const platform::HostUser& user, const std::string& because) {
  if (const std::string failure = platform::BecomeUser(user); !failure.empty())
    Refuse(ctx, "cannot run as " + platform::UserText(user) + ", " + because + ": " + failure);
  Say(ctx, "running as " + platform::UserText(user) + ", " + because);
}

}  // namespace

void TakeInstallationOwner(RunContext& ctx) {
  const std::string& asked = ctx.options.RunUser;
  if (!platform::StartedAsRoot()) {
    if (!asked.empty() && asked != platform::CurrentUser().name)
      Refuse(ctx, "--user " + asked + " needs a run started as root");
    return;
  }
  if (asked == "root") {
    Say(ctx, "running as root, as --user root asks");
    return;
  }
  if (!asked.empty()) {
    const std::optional<platform::HostUser> user = platform::UserNamed(asked);
    if (!user) Refuse(ctx, "--user " + asked + ": no such user on this host");
    Become(ctx, *user, "as --user asks");
    return;
  }
  const std::string kem = KemDirectory(ctx);
  const std::string ezy = EzyComDirectory(ctx);
  for (const std::string& directory : {kem, ezy}) {
    const std::optional<platform::HostUser> owner = platform::OwnerOf(directory);
    if (!owner || owner->uid == 0) continue;
    Become(ctx, *owner, "the owner of " + directory);
    return;
  }
  Say(ctx, "running as root: the KEM.CFG directory and the EzyCom system directory are root's");
}

}  // namespace timbrel
