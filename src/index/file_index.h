// The file index and CD index with their description databases.
#pragma once

#include <cstdint>

namespace timbrel {

struct RunContext;

// Kilobytes of a file size, rounded to the nearest whole number, halves to even.
std::int32_t RoundedKilobytes(std::int32_t fileSize);

void BuildFileIndex(RunContext& ctx);

}  // namespace timbrel
