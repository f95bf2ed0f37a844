// The one pool: its thread count follows the CPUs the process may use, its threads fit in a
// tight address space, failures reach whoever waits, and a task given up stops its work.
#include "platform/executor.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/side_by_side.h"

namespace timbrel::platform {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The threads that did some of a SideBySide of many items.
std::set<std::thread::id> ThreadsOfSideBySide() {
  std::mutex mutex;
  std::set<std::thread::id> seen;
  SideBySide(4096, [&](std::size_t, std::size_t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // each thread comes for a piece
    const std::lock_guard lock(mutex);
    seen.insert(std::this_thread::get_id());
  }, 1);
  return seen;
}

// Under one CPU nothing is shared out: a task runs when it is waited for, on the caller.
[[noreturn]] void OnOneCpu() {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0 || WorkerCount() != 1) std::_Exit(2);
  const std::set<std::thread::id> seen = ThreadsOfSideBySide();
  std::thread::id ran;
  Task task([&] { ran = std::this_thread::get_id(); });
  task.Wait();
  const std::set<std::thread::id> caller{std::this_thread::get_id()};
  std::_Exit(seen == caller && ran == std::this_thread::get_id() ? 0 : 1);
}

// A dozen threads fit where each reserving 8 MiB of stack would not.
[[noreturn]] void InATightAddressSpace() {
  std::ifstream statm("/proc/self/statm");
  unsigned long pages = 0;
  statm >> pages;
  const rlim_t room = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (40UL << 20);
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = room;
  if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
  std::_Exit(ThreadsOfSideBySide().size() == WorkerCount() ? 0 : 1);
}

class ExecutorTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ExecutorTest, TheThreadsFollowTheCpusAllowed) {
  EXPECT_EXIT(OnOneCpu(), ::testing::ExitedWithCode(0), "");
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve their shadow memory as address space";
  if (WorkerCount() < 4) GTEST_SKIP() << "too few CPUs to tell";
  EXPECT_EXIT(InATightAddressSpace(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ExecutorTest, WhatATaskThrowsReachesItsWait) {
  Task task([] { throw std::runtime_error("task"); });
  EXPECT_THROW(task.Wait(), std::runtime_error);
  // And what a piece of its SideBySide throws, once every other piece has ended.
  std::atomic<int> running{0};
  Task shared([&] {
    SideBySide(10000, [&](std::size_t from, std::size_t to) {
      ++running;
      const bool fails = from <= 5000 && 5000 < to;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      --running;
      if (fails) throw std::runtime_error("item 5000");
    }, 1);
  });
  EXPECT_THROW(shared.Wait(), std::runtime_error);
  EXPECT_EQ(running.load(), 0);
}

// A stop unwinding past a task waits only for the pieces under way.
TEST_F(ExecutorTest, ATaskGivenUpBeginsNoFurtherPieces) {
  if (WorkerCount() < 2) GTEST_SKIP() << "one CPU: the task never begins";
  std::atomic<int> begun{0}, ended{0};
  int pieces = 0;
  {
    Task task([&] {
      SideBySide(1 << 20, [&](std::size_t, std::size_t) {
        ++begun;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++ended;
      }, 1);
    });
    while (begun.load() == 0) std::this_thread::yield();
    pieces = static_cast<int>(WorkerCount() * 4);
  }
  EXPECT_EQ(begun.load(), ended.load());
  EXPECT_LT(ended.load(), pieces);
}

// The one who finishes a job hears whether it found it done, waited for it, or ran it itself:
// the files ahead wake the pool by that.
TEST_F(ExecutorTest, FinishSaysHowTheJobCameToBeDone) {
  if (WorkerCount() < 2) GTEST_SKIP() << "one CPU: every job runs where it is finished";
  struct Held final : Job {
    std::atomic<bool> go{true}, begun{false}, ran{false};
    void Run() override {
      begun = true;
      while (!go.load()) std::this_thread::yield();
      ran = true;
    }
  };
  Executor& executor = Executor::Shared();
  Held never;
  EXPECT_EQ(executor.Finish(never), Executor::Finished::kHere);
  EXPECT_TRUE(never.ran.load());

  Held done;
  executor.Submit(done);
  while (!done.ran.load()) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // its thread marks it done
  EXPECT_EQ(executor.Finish(done), Executor::Finished::kReady);

  Held running;
  running.go = false;
  executor.Submit(running);
  while (!running.begun.load()) std::this_thread::yield();
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    running.go = true;
  });
  EXPECT_EQ(executor.Finish(running), Executor::Finished::kWaited);
  release.join();
}

}  // namespace
}  // namespace timbrel::platform
