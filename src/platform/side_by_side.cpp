// Work on many independent items shared out among a few threads.
#include "platform/side_by_side.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace timbrel::platform {

namespace {

// Most of the work is opens and stats, which go on scaling past eight threads.
constexpr std::size_t kMostThreads = 12;

// Threads kept from one call to the next: a run asks for work side by side a few hundred
// times, and a thread made anew each time costs more than many of the items it does.
class Workers {
 public:
  static Workers& Shared() {
    static Workers workers;
    return workers;
  }

  ~Workers() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    threads_.clear();  // joined
  }

  // work over [0, count) in pieces of `piece` items, on the caller and up to `helpers` kept
  // threads; false when no thread could be had, and then nothing was done.
  bool Run(std::size_t count, std::size_t piece, std::size_t helpers,
           const std::function<void(std::size_t, std::size_t)>& work) {
    const std::lock_guard call(callMutex_);  // one call at a time shares the threads
    try {
      while (threads_.size() < helpers) threads_.emplace_back([this] { Serve(); });
    } catch (const std::system_error&) {
      if (threads_.empty()) return false;
    }
    {
      const std::lock_guard lock(mutex_);
      work_ = &work;
      count_ = count;
      piece_ = piece;
      next_ = 0;
      busy_ = std::min(helpers, threads_.size());
      called_ = busy_;
      ++round_;
    }
    wake_.notify_all();
    std::exception_ptr failed;
    try {
      Share(work);
    } catch (...) {
      failed = std::current_exception();
    }
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });  // no thread uses `work` after this
    work_ = nullptr;
    if (!failed) std::swap(failed, failed_);
    failed_ = nullptr;
    if (failed) std::rethrow_exception(failed);
    return true;
  }

 private:
  void Serve() {
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || (round_ != seen && called_ > 0); });
      if (stopping_) return;
      seen = round_;
      --called_;
      const auto* work = work_;
      lock.unlock();
      std::exception_ptr failed;
      try {
        Share(*work);
      } catch (...) {
        failed = std::current_exception();
      }
      lock.lock();
      if (failed && !failed_) failed_ = failed;  // the caller throws it
      if (--busy_ == 0) done_.notify_one();
    }
  }

  // Takes pieces until none is left; after a failure anywhere, none is taken.
  void Share(const std::function<void(std::size_t, std::size_t)>& work) {
    for (;;) {
      const std::size_t from = next_.fetch_add(piece_);
      if (from >= count_) return;
      try {
        work(from, std::min(count_, from + piece_));
      } catch (...) {
        next_ = count_;
        throw;
      }
    }
  }

  std::mutex callMutex_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(std::size_t, std::size_t)>* work_ = nullptr;
  std::size_t count_ = 0, piece_ = 1, busy_ = 0, called_ = 0;
  std::atomic<std::size_t> next_{0};
  std::exception_ptr failed_;
  std::uint64_t round_ = 0;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;  // last: joined before the rest goes
};

thread_local bool insideWork = false;
std::atomic<std::size_t> threadLimit{0};

}  // namespace

void LimitThreads(std::size_t most) { threadLimit = most; }

std::size_t ThreadLimit() { return threadLimit; }

void SideBySide(std::size_t count, const std::function<void(std::size_t, std::size_t)>& work, std::size_t least) {
  const std::size_t workers = std::min<std::size_t>(
      {std::max(1u, std::thread::hardware_concurrency()), kMostThreads, count / std::max<std::size_t>(least, 1),
       threadLimit == 0 ? kMostThreads : threadLimit.load()});
  // Work that asks for work side by side does it itself: the threads are all taken.
  if (workers < 2 || insideWork) return work(0, count);
  // Pieces smaller than a share, so that a thread done early takes over from a slow one.
  const std::size_t piece = std::max<std::size_t>(1, count / (workers * 4));
  const auto marked = [&work](std::size_t from, std::size_t to) {
    struct Inside {
      Inside() { insideWork = true; }
      ~Inside() { insideWork = false; }
    } inside;
    work(from, to);
  };
  if (!Workers::Shared().Run(count, piece, workers - 1, marked)) work(0, count);
}

}  // namespace timbrel::platform
