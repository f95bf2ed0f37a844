// Which data a lock guards, said so that clang's -Wthread-safety checks it; other compilers
// read the marks as nothing.
#pragma once

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define TIMBREL_TSA(x) __attribute__((x))
#else
#define TIMBREL_TSA(x)
#endif

#define CAPABILITY(x) TIMBREL_TSA(capability(x))
#define SCOPED_CAPABILITY TIMBREL_TSA(scoped_lockable)
#define GUARDED_BY(x) TIMBREL_TSA(guarded_by(x))
#define PT_GUARDED_BY(x) TIMBREL_TSA(pt_guarded_by(x))
#define REQUIRES(...) TIMBREL_TSA(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) TIMBREL_TSA(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) TIMBREL_TSA(acquire_capability(__VA_ARGS__))
#define RELEASE(...) TIMBREL_TSA(release_capability(__VA_ARGS__))

namespace timbrel::platform {

// A moment's pause in a loop that waits for another thread without sleeping.
inline void CpuPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// std::mutex with the marks the checks need.
class CAPABILITY("mutex") Mutex {
 public:
  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class MutexLock;
  std::mutex mutex_;
};

// Holds a Mutex for its scope; Wait lets it go while it waits, as a condition variable does.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_, std::defer_lock) { Take(); }
  ~MutexLock() RELEASE() = default;
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void Wait(std::condition_variable& cv) { cv.wait(lock_); }
  void Unlock() RELEASE() { lock_.unlock(); }
  void Lock() ACQUIRE() { Take(); }

 private:
  // The lock is held for a few instructions at a time: a short while of tries before the
  // sleep spares most of the sleeps and their wakes, each a system call.
  void Take() {
    for (int i = 0; i < 64; ++i) {
      if (lock_.try_lock()) return;
      CpuPause();
    }
    lock_.lock();
  }
  std::unique_lock<std::mutex> lock_;
};

}  // namespace timbrel::platform
