// The alias index and its description database.
#pragma once

#include <vector>

#include "index/replace.h"

namespace timbrel {

struct RunContext;

std::vector<PendingOutput> AliasIndexOutputs(const RunContext& ctx);

void BuildAliasIndex(RunContext& ctx);

}  // namespace timbrel
