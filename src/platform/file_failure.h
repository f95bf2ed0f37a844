// The last file operation that failed, kept so that the stop it leads to can name the file on
// standard error: the DOS name, the host path it resolved to, and the host's reason.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace timbrel::platform {

void NoteFileFailure(int code, std::string_view action, std::string_view dosName,
                     std::string_view hostPath, std::string_view reason);
// The same with the host's words for errno.
void NoteFileFailure(int code, std::string_view action, std::string_view dosName,
                     std::string_view hostPath, int err);
// A failure noted for a write, or for the sync or close of a file written.
void NoteWriteFailure(int code, std::string_view dosName, std::string_view hostPath, int err,
                      std::string_view action = "write");
// A file opened as asked: what failed before it was handled by its caller.
void ForgetFileFailure();
// The last failure, still kept.
const std::optional<FileFailure>& LastFileFailure();
// Puts back a failure kept aside, for work done while a stop unwinds.
void RestoreFileFailure(std::optional<FileFailure> failure);
// The last failure when it is the one that gave `code`; it is forgotten either way.
std::optional<FileFailure> TakeFileFailure(int code);

}  // namespace timbrel::platform
