// The file index and CD index with their description databases.
#pragma once

#include <cstdint>
#include <vector>

#include "index/replace.h"

namespace timbrel {

struct RunContext;

// Kilobytes of a file size, rounded to the nearest whole number, halves to even.
std::int32_t RoundedKilobytes(std::int32_t fileSize);

// The databases whose temporary files stay open or waiting until the end of the file index
// stage: PATHBASE, DATABASE, DESCBASE with -C, CDPATHINDEX, CDINDEX, CDDESCBASE with -R.
std::vector<PendingOutput> FileIndexOutputs(const RunContext& ctx);

void BuildFileIndex(RunContext& ctx);

}  // namespace timbrel
