// The one pool of threads behind all work done side by side: the parallel-for (SideBySide),
// a task run while its caller goes on (Task), and the prefetching opener (FilesAhead).
//
// One policy sets the number of threads: the CPUs this process may run on, at most twelve
// (most of the work is opens and stats, which scale that far). Threads are made when first
// needed, with small stacks, and kept. A job waited for and not taken by a thread yet is run
// by the one who waits, so that no wait hangs on threads busy elsewhere or never made; what a
// job throws is thrown where it is waited for.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <span>

#include "platform/thread_safety.h"

namespace timbrel::platform {

// Threads doing work at once, the caller's included: at least 1.
std::size_t WorkerCount();
// At most `most` of them (0: as many as the policy gives). With 1 every piece of work is done
// on the caller, in order: a run so gives the outputs that the threads must give too.
void LimitThreads(std::size_t most);
std::size_t ThreadLimit();

// Work handed to the pool. Its owner keeps it alive until Finish or Withdraw has returned.
class Job {
 public:
  Job() = default;
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  virtual ~Job() = default;

 protected:
  virtual void Run() = 0;

 private:
  friend class Executor;
  enum class State : unsigned char { kIdle, kQueued, kRunning, kDone };
  Job* next_ = nullptr;    // in the queue; guarded by the pool's mutex
  State state_ = State::kIdle;  // guarded by the pool's mutex
  std::atomic<bool> finished_{false};  // for the one who waits, to look at without the lock
  std::exception_ptr failed_;
};

class Executor {
 public:
  static Executor& Shared();
  ~Executor();

  // Queues the job; `wake` false leaves it to a thread that comes for work anyway, or to the
  // one who waits for it: a wake costs a system call on each side.
  void Submit(Job& job, bool wake = true);
  // The same for each of `jobs`, in order.
  void Submit(std::span<Job* const> jobs, bool wake = true);
  // How a job came to be done for the one who finishes it.
  enum class Finished { kReady, kWaited, kHere };
  // Done when this returns: run here when no thread took it, waited for otherwise; throws
  // what it threw.
  Finished Finish(Job& job);
  // Takes a job back that no thread took yet: true when it will never run. Otherwise waits
  // for it, and what it threw is dropped.
  bool Withdraw(Job& job) noexcept;
  // Has the threads made ahead of the first work, while the caller goes on with its own: the
  // first thread makes the others.
  void MakeThreadsAhead();

 private:
  Executor() = default;
  void Serve();
  void Grow() REQUIRES(mutex_);
  void MakeThread() REQUIRES(mutex_);
  static void RunHere(Job& job) noexcept;
  Job* Unlink(Job& job) REQUIRES(mutex_);
  void SetHasWork() REQUIRES(mutex_);

  Mutex mutex_;
  std::condition_variable work_;  // a thread waits for a job
  std::condition_variable done_;  // a caller waits for a job taken by a thread
  Job* head_ GUARDED_BY(mutex_) = nullptr;
  Job* tail_ GUARDED_BY(mutex_) = nullptr;
  std::size_t threads_ GUARDED_BY(mutex_) = 0;
  std::size_t idle_ GUARDED_BY(mutex_) = 0;
  std::size_t looking_ GUARDED_BY(mutex_) = 0;  // out of work and not asleep yet
  bool stopping_ GUARDED_BY(mutex_) = false;
  bool cannotGrow_ GUARDED_BY(mutex_) = false;
  bool ahead_ GUARDED_BY(mutex_) = false;  // threads are being made ahead
  // A job is queued, for the threads looking without the lock; last, on a line of its own, so
  // that their looks do not slow the lock's users down.
  alignas(64) std::atomic<bool> hasWork_{false};
};

// One piece of work on a thread of the pool while the caller goes on with its own. Wait
// gives what it threw; a Task given up without Wait (a stop unwinding) is cancelled: not run
// when not started, and its SideBySide takes no further pieces.
class Task final : private Job {
 public:
  explicit Task(std::function<void()> work);
  ~Task() override;

  void Wait();

 private:
  void Run() override;
  std::function<void()> work_;
  std::atomic<bool> cancelled_{false};
  bool waited_ = false;
};

// The cancel mark of the Task whose work runs on this thread, null outside one: a SideBySide
// called there carries it to its pieces.
const std::atomic<bool>* CurrentCancel();
void SetCurrentCancel(const std::atomic<bool>* cancel);

}  // namespace timbrel::platform
