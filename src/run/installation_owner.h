// Started as root, a run takes the user of the installation's owner before it reads a file of
// the BBS or writes anything, so that it can do nothing the owner could not do by hand.
#pragma once

namespace timbrel {

struct RunContext;

// The owner of the KEM.CFG directory or, where that is root, of the EzyCom system directory;
// root stays only when both are root's or with --user root, and --user NAME names another
// user. Standard error says once which user the run took. A user that cannot be taken, or
// --user in a run not started as root, ends the run with level 1 and the reason on standard
// error.
void TakeInstallationOwner(RunContext& ctx);

}  // namespace timbrel
