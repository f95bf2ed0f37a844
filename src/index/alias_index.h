// The alias index and its description database.
#pragma once

namespace timbrel {

struct RunContext;
class PendingDatabases;

// Writes ALIASFILE and ALIASDESCBASE and puts the pair in place.
void BuildAliasIndex(RunContext& ctx, PendingDatabases& pending);

}  // namespace timbrel
