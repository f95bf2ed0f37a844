// Work shared out among kept threads: every item done once, call after call, and a failure
// reaching the caller only when no thread still works on its items.
#include "platform/side_by_side.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "platform/executor.h"

namespace timbrel::platform {
namespace {

// Each count is run three times in a row, so a call that left something behind for the next one
// would show up as an item done twice or not at all.
TEST(SideBySideTest, EveryItemOnceOverManyCallsOfAnySize) {
  for (const std::size_t count : {0, 1, 511, 1024, 5000, 100000, 7, 4096}) {
    for (int call = 0; call < 3; ++call) {
      // The counters start at zero and are atomic, so an item handed to two threads is counted as
      // 2 instead of being lost in a race.
      std::vector<std::atomic<int>> done(count);
      SideBySide(count, [&](std::size_t from, std::size_t to) {
        // A failed assertion here returns from the lambda only; the items of that piece then stay
        // at 0 and fail the check after the call.
        ASSERT_LE(from, to);
        ASSERT_LE(to, count);
        for (std::size_t i = from; i < to; ++i) ++done[i];
      }, 1);
      for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(done[i].load(), 1) << "item " << i << " of " << count;
    }
  }
}

TEST(SideBySideTest, WorkInsideWorkIsDoneWhereItIsAsked) {
  std::atomic<std::size_t> inner{0};
  SideBySide(64, [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      SideBySide(100, [&](std::size_t a, std::size_t b) { inner += b - a; }, 1);
  }, 1);
  EXPECT_EQ(inner.load(), 64u * 100u);
}

TEST(SideBySideTest, AFailureIsThrownToTheCallerAfterTheOthersStopped) {
  std::atomic<int> running{0};
  EXPECT_THROW(SideBySide(10000, [&](std::size_t from, std::size_t to) {
    ++running;
    for (std::size_t i = from; i < to; ++i)
      if (i == 5000) {
        // The count must also drop on the way out by exception, or the check for 0 below would
        // fail even with every thread stopped.
        --running;
        throw std::runtime_error("item 5000");
      }
    --running;
  }, 1), std::runtime_error);
  EXPECT_EQ(running.load(), 0);
  // The threads are still there for the next call.
  std::atomic<std::size_t> items{0};
  SideBySide(10000, [&](std::size_t from, std::size_t to) { items += to - from; }, 1);
  EXPECT_EQ(items.load(), 10000u);
}

TEST(SideBySideTest, LimitedToOneThreadAllWorkIsTheCallersInOrder) {
  LimitThreads(1);
  const std::thread::id caller = std::this_thread::get_id();
  // Needs no lock, as each piece is expected on the calling thread.
  std::vector<std::pair<std::size_t, std::size_t>> pieces;
  SideBySide(100000, [&](std::size_t from, std::size_t to) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    pieces.emplace_back(from, to);
  }, 1);
  bool ahead = false;
  Task work([&] { ahead = std::this_thread::get_id() == caller; });
  work.Wait();
  // The limit outlives this scope, so it is reset before the results are compared.
  LimitThreads(0);
  EXPECT_EQ(pieces, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 100000}}));
  EXPECT_TRUE(ahead);
}

}  // namespace
}  // namespace timbrel::platform
