// One piece of work done on a thread of its own while the caller goes on with its own.
#pragma once

#include <exception>
#include <functional>
#include <thread>

namespace timbrel::platform {

// The work starts at once, on a thread of its own, or on the caller before the constructor
// returns when no thread is to be had. Wait joins it and throws what it threw; the destructor
// joins it too, so that nothing it uses goes first.
class WorkAhead {
 public:
  explicit WorkAhead(std::function<void()> work);
  WorkAhead(const WorkAhead&) = delete;
  WorkAhead& operator=(const WorkAhead&) = delete;
  ~WorkAhead() = default;

  void Wait();

 private:
  std::function<void()> work_;
  std::exception_ptr failed_;
  std::jthread thread_;  // last: it starts when the rest is there
};

}  // namespace timbrel::platform
