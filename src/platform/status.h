// What a file call answers: its DOS code and, when it failed, what failed, so that the stop it
// leads to can name the file on standard error: the DOS name, the host path it resolved to,
// and the host's reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace timbrel::platform {

// Why an open was refused with 5. Only another open's sharing mode passes with time; DOS gives
// 5 for the others too, but no wait can end them.
enum class Refusal : std::uint8_t {
  kNone,
  kSharing,     // another open's sharing mode denies this access
  kNotAFile,    // a directory, a named pipe or a device
  kPermission,  // the host's permissions (or a read-only file system) refuse it
};

struct FileFailure {
  std::string action;    // "open", "create", "read", ...
  std::string dosName;
  std::string hostPath;  // empty when the name leads to no host directory
  std::string reason;
  Refusal refusal = Refusal::kNone;
};

// 0, or a DOS code with the failure behind it when the call knows one. All is well on nearly
// every call: then it holds no failure and allocates nothing.
class Status {
 public:
  Status() = default;
  // A code alone: the caller words the failure itself, or there is nothing more to tell.
  Status(int code) : code_(code) {}
  Status(const Status& other);
  Status& operator=(const Status& other);
  Status(Status&&) noexcept = default;
  Status& operator=(Status&&) noexcept = default;
  ~Status() = default;

  static Status Failed(int code, std::string_view action, std::string_view dosName, std::string_view hostPath,
                       std::string_view reason);
  // The same with the host's words for errno.
  static Status Failed(int code, std::string_view action, std::string_view dosName, std::string_view hostPath,
                       int err);

  bool Ok() const { return code_ == 0; }
  int Code() const { return code_; }
  const FileFailure* Failure() const { return failure_.get(); }
  Refusal Refused() const { return failure_ ? failure_->refusal : Refusal::kNone; }
  // The same failure, of an open refused for `refusal`.
  Status Refusing(Refusal refusal) &&;
  // A failure as a write fault (101), the code a file of records gives for any failed write;
  // the failure behind it stays.
  Status AsWriteFault() &&;

  friend bool operator==(const Status& status, int code) { return status.code_ == code; }

 private:
  int code_ = 0;
  std::unique_ptr<FileFailure> failure_;
};

// "cannot create C:\KEM\CD\$EM.PTH (/srv/bbs/KEM/CD/$EM.PTH): No such file or directory"
std::string Describe(const FileFailure& failure);

}  // namespace timbrel::platform
