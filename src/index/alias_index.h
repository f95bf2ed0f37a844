// The alias index and its description database.
#pragma once

namespace timbrel {

struct RunContext;

void BuildAliasIndex(RunContext& ctx);

}  // namespace timbrel
