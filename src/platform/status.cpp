// A failure is made only when a call fails: the calls that succeed cost an int and a null pointer.
#include "platform/status.h"

#include <cstring>
#include <utility>

#include "platform/dos_error.h"

namespace timbrel::platform {

// A copy gets its own FileFailure, since a unique_ptr cannot be shared; without one, only the code
// is copied.
Status::Status(const Status& other)
    : code_(other.code_), failure_(other.failure_ ? std::make_unique<FileFailure>(*other.failure_) : nullptr) {}

Status& Status::operator=(const Status& other) {
  // The temporary picks the move assignment, so this does not call itself, and if allocating the
  // copy throws, the old value is still whole.
  if (this != &other) *this = Status(other);
  return *this;
}

Status Status::Failed(int code, std::string_view action, std::string_view dosName, std::string_view hostPath,
                      std::string_view reason) {
  Status status(code);
  status.failure_ = std::make_unique<FileFailure>(FileFailure{std::string(action), std::string(dosName),
                                                              std::string(hostPath), std::string(reason)});
  return status;
}

Status Status::Failed(int code, std::string_view action, std::string_view dosName, std::string_view hostPath,
                      int err) {
  // strerror's text may be overwritten by a later call, so the overload above copies it into the
  // failure at once.
  return Failed(code, action, dosName, hostPath, std::strerror(err));
}

Status Status::Refusing(Refusal refusal) && {
  // A bare code has nowhere to keep the refusal: Refused() goes on giving kNone.
  if (failure_) failure_->refusal = refusal;
  return std::move(*this);
}

Status Status::AsWriteFault() && {
  // Success stays 0; a 5, say, becomes 101.
  if (code_ != dos::kOk) code_ = dos::kWriteFault;
  return std::move(*this);
}

std::string Describe(const FileFailure& failure) {
  std::string text = "cannot " + failure.action + " " + failure.dosName;
  if (!failure.hostPath.empty()) text += " (" + failure.hostPath + ")";
  return text + ": " + failure.reason;
}

}  // namespace timbrel::platform
