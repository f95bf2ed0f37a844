// One record of the last failed file operation for each thread: a failure is reported by the
// stop that follows it on the same thread, so the last one there is the one that counts, and
// a look ahead that fails on the pool never stands in for it.
#include "platform/file_failure.h"

#include <cstring>
#include <utility>

#include "platform/dos_error.h"

namespace timbrel::platform {

namespace {

std::optional<FileFailure>& Last() {
  thread_local std::optional<FileFailure> last;
  return last;
}

}  // namespace

void NoteFileFailure(int code, std::string_view action, std::string_view dosName,
                     std::string_view hostPath, std::string_view reason) {
  Last() = FileFailure{code, std::string(action), std::string(dosName), std::string(hostPath),
                       std::string(reason)};
}

void NoteFileFailure(int code, std::string_view action, std::string_view dosName,
                     std::string_view hostPath, int err) {
  NoteFileFailure(code, action, dosName, hostPath, std::strerror(err));
}

void NoteWriteFailure(int code, std::string_view dosName, std::string_view hostPath, int err,
                      std::string_view action) {
  NoteFileFailure(code, action, dosName, hostPath, err);
  Last()->write = true;
}

const std::optional<FileFailure>& LastFileFailure() { return Last(); }

void RestoreFileFailure(std::optional<FileFailure> failure) { Last() = std::move(failure); }

void ForgetFileFailure() { Last().reset(); }

std::optional<FileFailure> TakeFileFailure(int code) {
  std::optional<FileFailure> failure;
  failure.swap(Last());
  if (failure && failure->code != code && !(failure->write && code == dos::kWriteFault)) failure.reset();
  return failure;
}

}  // namespace timbrel::platform
