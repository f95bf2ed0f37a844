// A parallel-for on the shared pool.
#include "platform/side_by_side.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>

#include "platform/executor.h"

namespace timbrel::platform {

namespace {

thread_local bool insideWork = false;

// What the pieces of one call share: the next item, and the first failure, after which no
// piece is taken. A cancelled Task that made the call takes none either.
struct Shared {
  const std::function<void(std::size_t, std::size_t)>& work;
  const std::size_t count, piece;
  const std::atomic<bool>* cancel;
  std::atomic<std::size_t> next{0};

  void Share() {
    const std::atomic<bool>* outer = CurrentCancel();
    SetCurrentCancel(cancel);
    struct Inside {
      const std::atomic<bool>* outer;
      explicit Inside(const std::atomic<bool>* o) : outer(o) { insideWork = true; }
      ~Inside() {
        insideWork = false;
        SetCurrentCancel(outer);
      }
    } inside(outer);
    for (;;) {
      if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return;
      const std::size_t from = next.fetch_add(piece);
      if (from >= count) return;
      try {
        work(from, std::min(count, from + piece));
      } catch (...) {
        next = count;
        throw;
      }
    }
  }
};

class Helper final : public Job {
 public:
  Shared* shared = nullptr;

 private:
  void Run() override { shared->Share(); }
};

}  // namespace

void SideBySide(std::size_t count, const std::function<void(std::size_t, std::size_t)>& work, std::size_t least) {
  const std::size_t workers = std::min(WorkerCount(), count / std::max<std::size_t>(least, 1));
  // Work that asks for work side by side does it itself: the threads are all taken.
  if (workers < 2 || insideWork) return work(0, count);
  // Pieces smaller than a share, so that a thread done early takes over from a slow one.
  Shared shared{work, count, std::max<std::size_t>(1, count / (workers * 4)), CurrentCancel()};
  std::array<Helper, 16> helpers;
  std::array<Job*, 16> asking{};
  const std::size_t asked = std::min(workers - 1, helpers.size());
  Executor& executor = Executor::Shared();
  for (std::size_t h = 0; h < asked; ++h) {
    helpers[h].shared = &shared;
    asking[h] = &helpers[h];
  }
  executor.Submit(std::span(asking).first(asked));
  std::exception_ptr failed;
  try {
    shared.Share();
  } catch (...) {
    failed = std::current_exception();
  }
  // Each helper is done, or run here on no pieces left: none uses `work` after this.
  for (std::size_t h = 0; h < asked; ++h) {
    try {
      executor.Finish(helpers[h]);
    } catch (...) {
      if (!failed) failed = std::current_exception();
    }
  }
  if (failed) std::rethrow_exception(failed);
}

}  // namespace timbrel::platform
