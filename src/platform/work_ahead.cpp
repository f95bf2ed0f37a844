// One piece of work done on a thread of its own while the caller goes on with its own.
#include "platform/work_ahead.h"

#include <system_error>
#include <utility>

#include "platform/side_by_side.h"

namespace timbrel::platform {

WorkAhead::WorkAhead(std::function<void()> work) : work_(std::move(work)) {
  const auto run = [this] {
    try {
      work_();
    } catch (...) {
      failed_ = std::current_exception();
    }
  };
  if (ThreadLimit() == 1) {
    run();  // the work in order, before the caller's
    return;
  }
  try {
    thread_ = std::jthread(run);
  } catch (const std::system_error&) {
    run();  // the same work, before the caller's
  }
}

void WorkAhead::Wait() {
  if (thread_.joinable()) thread_.join();
  if (failed_) std::rethrow_exception(std::exchange(failed_, nullptr));
}

}  // namespace timbrel::platform
