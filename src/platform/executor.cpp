#include "platform/executor.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <utility>

namespace timbrel::platform {

namespace {

constexpr std::size_t kMostThreads = 12;

// About a quarter of a millisecond of looks for work before a thread out of it sleeps, by at
// most two threads at once: more of them rush the lock together when the work comes. At 1.6 M
// files the file index hands a piece over every few dozen microseconds, and with 40 us the
// threads were asleep for most of them.
constexpr int kLooks = 12000;
constexpr std::size_t kMostLooking = 2;

// The work on these threads is opens, stats, reads into buffers of the heap and short loops:
// a fraction of this, where the default would reserve 8 MiB of address space each. The
// sanitizers' frames are larger.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kStackBytes = 4 << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr std::size_t kStackBytes = 4 << 20;
#else
constexpr std::size_t kStackBytes = 512 << 10;
#endif
#else
constexpr std::size_t kStackBytes = 512 << 10;
#endif

// Made for each thread; joined when the program ends.
std::array<pthread_t, kMostThreads> made;

std::atomic<std::size_t> threadLimit{0};

}  // namespace

void LimitThreads(std::size_t most) { threadLimit = most; }

std::size_t ThreadLimit() { return threadLimit; }

std::size_t WorkerCount() {
  // The CPUs allowed can change while it runs, so they are asked again now and then; asked for
  // each job, the system call was a tenth of the file index's thread at 65,000 areas.
  constexpr std::int64_t kAskedFor = 50'000'000;  // ns
  static std::atomic<int> allowed{0};
  static std::atomic<std::int64_t> askedAt{0};
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch()).count();
  if (allowed.load(std::memory_order_relaxed) == 0 || now - askedAt.load(std::memory_order_relaxed) > kAskedFor) {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    allowed.store(sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? std::max(CPU_COUNT(&cpus), 1) : 1,
                  std::memory_order_relaxed);
    askedAt.store(now, std::memory_order_relaxed);
  }
  const std::size_t most = threadLimit == 0 ? kMostThreads : std::min(kMostThreads, threadLimit.load());
  return std::clamp<std::size_t>(static_cast<std::size_t>(allowed.load(std::memory_order_relaxed)), 1, most);
}

Executor& Executor::Shared() {
  static Executor executor;
  return executor;
}

Executor::~Executor() {
  std::size_t threads = 0;
  {
    MutexLock lock(mutex_);
    stopping_ = true;
    threads = threads_;
  }
  work_.notify_all();
  for (std::size_t t = 0; t < threads; ++t) pthread_join(made[t], nullptr);
}

void Executor::Grow() {
  if (cannotGrow_ || idle_ > 0 || threads_ + 1 >= WorkerCount()) return;
  MakeThread();
}

void Executor::MakeThreadsAhead() {
  MutexLock lock(mutex_);
  if (threads_ > 0 || cannotGrow_ || WorkerCount() < 2) return;
  ahead_ = true;
  MakeThread();
}

void Executor::MakeThread() {
#ifdef M_ARENA_MAX
  // One heap for all threads: an arena of its own for each keeps the blocks it freed apart
  // from the others', and a dozen of them held more than all the run's data.
  if (threads_ == 0) mallopt(M_ARENA_MAX, 1);
#endif
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    cannotGrow_ = true;
    return;
  }
  pthread_attr_setstacksize(&attributes, kStackBytes);
  // Signals go to the main thread, which waits for them; the threads never see one.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  const auto serve = [](void* executor) -> void* {
    static_cast<Executor*>(executor)->Serve();
    return nullptr;
  };
  if (pthread_create(&made[threads_], &attributes, serve, this) == 0)
    ++threads_;
  else
    cannotGrow_ = true;  // the jobs are run by those who wait for them
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  pthread_attr_destroy(&attributes);
}

void Executor::Submit(Job& job, bool wake) {
  Job* const one[] = {&job};
  Submit(one, wake);
}

void Executor::Submit(std::span<Job* const> jobs, bool wake) {
  // On one thread no thread made before takes it either: it is done where it is waited for.
  const bool alone = WorkerCount() < 2;
  std::size_t notify = 0;
  {
    MutexLock lock(mutex_);
    for (Job* job : jobs) {
      job->failed_ = nullptr;
      job->finished_.store(false, std::memory_order_relaxed);
      if (alone) {
        job->state_ = Job::State::kIdle;
        continue;
      }
      job->state_ = Job::State::kQueued;
      job->next_ = nullptr;
      if (tail_ != nullptr)
        tail_->next_ = job;
      else
        head_ = job;
      tail_ = job;
      Grow();
    }
    SetHasWork();
    // A thread still looking for work takes a job without being woken.
    if (wake && !alone && jobs.size() > looking_) notify = std::min(jobs.size() - looking_, idle_);
  }
  // Many jobs wake the threads with one call.
  if (notify == 1) work_.notify_one();
  if (notify > 1) work_.notify_all();
}

void Executor::SetHasWork() {
  if (hasWork_.load(std::memory_order_relaxed) != (head_ != nullptr)) hasWork_.store(head_ != nullptr, std::memory_order_release);
}

Job* Executor::Unlink(Job& job) {
  Job* before = nullptr;
  for (Job* j = head_; j != nullptr; before = j, j = j->next_) {
    if (j != &job) continue;
    (before != nullptr ? before->next_ : head_) = j->next_;
    if (tail_ == j) tail_ = before;
    j->next_ = nullptr;
    SetHasWork();
    return j;
  }
  return nullptr;
}

void Executor::RunHere(Job& job) noexcept {
  try {
    job.Run();
  } catch (...) {
    job.failed_ = std::current_exception();
  }
}

Executor::Finished Executor::Finish(Job& job) {
  bool here = false;
  Finished finished = Finished::kReady;
  {
    MutexLock lock(mutex_);
    if (job.state_ == Job::State::kQueued) {
      Unlink(job);
      here = true;
    } else if (job.state_ == Job::State::kIdle) {
      here = true;
    } else if (job.state_ != Job::State::kDone) {
      finished = Finished::kWaited;
      // Most jobs are short: a look at them for a while spares the sleep and its wake.
      lock.Unlock();
      for (int i = 0; i < kLooks && !job.finished_.load(std::memory_order_acquire); ++i) CpuPause();
      lock.Lock();
      while (job.state_ != Job::State::kDone) lock.Wait(done_);
    }
    // Out of the queue, a job run here is seen by no thread but this one: it is idle again
    // for the pool as it starts, and the lock is taken once.
    job.state_ = Job::State::kIdle;
  }
  if (here) RunHere(job);
  if (job.failed_) std::rethrow_exception(std::exchange(job.failed_, nullptr));
  return here ? Finished::kHere : finished;
}

bool Executor::Withdraw(Job& job) noexcept {
  MutexLock lock(mutex_);
  if (job.state_ == Job::State::kQueued) Unlink(job);
  const bool never = job.state_ == Job::State::kQueued || job.state_ == Job::State::kIdle;
  while (job.state_ == Job::State::kRunning) lock.Wait(done_);
  job.state_ = Job::State::kIdle;
  job.failed_ = nullptr;
  return never;
}

void Executor::Serve() {
  MutexLock lock(mutex_);
  // One at a time, the lock let go between them: work submitted meanwhile is taken at once.
  while (ahead_ && !stopping_ && !cannotGrow_ && threads_ + 1 < WorkerCount()) {
    MakeThread();
    lock.Unlock();
    lock.Lock();
  }
  ahead_ = false;
  for (;;) {
    // Work comes in bursts a few microseconds apart, and a wake costs a system call on each
    // side (more on a virtual machine): a thread out of work looks for more a little while
    // before it sleeps.
    if (!stopping_ && head_ == nullptr && looking_ < kMostLooking) {
      ++looking_;
      lock.Unlock();
      for (int i = 0; i < kLooks && !hasWork_.load(std::memory_order_acquire); ++i) CpuPause();
      lock.Lock();
      --looking_;
    }
    while (!stopping_ && head_ == nullptr) {
      ++idle_;
      lock.Wait(work_);
      --idle_;
    }
    if (stopping_) return;
    Job& job = *head_;
    Unlink(job);
    job.state_ = Job::State::kRunning;
    lock.Unlock();
    RunHere(job);
    lock.Lock();
    job.state_ = Job::State::kDone;
    job.finished_.store(true, std::memory_order_release);
    done_.notify_all();
  }
}

namespace {

// The cancel mark of the Task whose work runs on this thread, for the SideBySide it calls.
thread_local const std::atomic<bool>* currentCancel = nullptr;

}  // namespace

const std::atomic<bool>* CurrentCancel() { return currentCancel; }

void SetCurrentCancel(const std::atomic<bool>* cancel) { currentCancel = cancel; }

Task::Task(std::function<void()> work) : work_(std::move(work)) { Executor::Shared().Submit(*this); }

Task::~Task() {
  if (waited_) return;
  cancelled_ = true;
  Executor::Shared().Withdraw(*this);
}

void Task::Wait() {
  waited_ = true;
  Executor::Shared().Finish(*this);
}

void Task::Run() {
  const std::atomic<bool>* outer = CurrentCancel();
  SetCurrentCancel(&cancelled_);
  try {
    work_();
  } catch (...) {
    SetCurrentCancel(outer);
    throw;
  }
  SetCurrentCancel(outer);
}

}  // namespace timbrel::platform
