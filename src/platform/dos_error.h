// The result codes the program reacts to: DOS error codes of failed calls and the run-time
// codes of the general failure report.
#pragma once

namespace timbrel::dos {

inline constexpr int kOk = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kReadPastEnd = 100;
inline constexpr int kWriteFault = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kGeneralFailure = 162;
inline constexpr int kOutOfMemory = 203;

// A host errno as the DOS code a DOS program would have seen for the same failure.
[[nodiscard]] int FromErrno(int err);

}  // namespace timbrel::dos
