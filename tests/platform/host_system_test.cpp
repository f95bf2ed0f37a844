// The real machine's environment, heap figures and facts about the running program.
#include "platform/system.h"

#include <stdlib.h>
#include <sys/utsname.h>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace timbrel::platform {
namespace {

TEST(HostSystemTest, EnvironmentNamesWithoutRegardToCase) {
  ::setenv("TimbrelTestVar", "mixed", 1);
  ::setenv("TIMBRELTESTEXACT", "upper", 1);
  ::setenv("timbreltestexact", "lower", 1);
  HostSystem system;
  EXPECT_EQ(system.GetEnv("TimbrelTestVar"), "mixed");
  EXPECT_EQ(system.GetEnv("TIMBRELTESTVAR"), "mixed");
  EXPECT_EQ(system.GetEnv("timbreltestexact"), "lower");  // the exact name wins
  EXPECT_EQ(system.GetEnv("TIMBRELTESTEXACT"), "upper");
  EXPECT_EQ(system.GetEnv("TIMBRELTEST"), std::nullopt);
  ::unsetenv("TimbrelTestVar");
  ::unsetenv("TIMBRELTESTEXACT");
  ::unsetenv("timbreltestexact");
}

// Terminal bytes become DOS key codes: arrows and function keys are extended keys, so that only
// a lone ESC can give up a wait.
TEST(HostSystemTest, EscapeSequencesAreExtendedKeys) {
  const struct {
    std::string bytes;
    std::deque<int> codes;
    bool incomplete;
  } cases[] = {
      {"\x1b", {27}, true},
      {"a\r", {'a', 13}, false},
      {"\x1b[A", {0, 72}, false},         // Up
      {"\x1bOB", {0, 80}, false},         // Down, application cursor mode
      {"\x1b[1;5D", {0, 75}, false},      // Ctrl-Left
      {"\x1bOP", {0, 59}, false},         // F1
      {"\x1b[11~", {0, 59}, false},       // F1, older terminals
      {"\x1b[24~", {0, 134}, false},      // F12
      {"\x1b[6~", {0, 81}, false},        // PgDn
      {"\x1b[200~", {0, 0}, false},       // no PC key
      {"\x1bx", {0, 'x'}, false},         // Alt-x
      {"\x1b\x1b", {27, 27}, true},
      {"\x1b[A\x1b", {0, 72, 27}, true},  // an arrow, then ESC
      {"\x1b[", {0, 0}, true},
      {"\x1b[1;", {0, 0}, true},
      {"\x1bO", {0, 0}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    std::deque<int> codes;
    DecodeKeys(c.bytes, codes);
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(EndsInsideEscape(c.bytes), c.incomplete);
  }
}

TEST(HostSystemTest, FreeMemoryFallsWhileTheHeapIsHeld) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' heaps keep no figures of their own";
#endif
  HostSystem system;
  const std::int64_t before = system.FreeMemory();
  EXPECT_GT(before, 0);
  auto block = std::make_unique<std::vector<char>>(4 * 1024 * 1024, 'x');
  const std::int64_t during = system.FreeMemory();
  EXPECT_LE(during, before - 4 * 1024 * 1024);
  EXPECT_GE(system.LargestFreeBlock(), 0);
  EXPECT_LE(system.LargestFreeBlock(), during);
  block.reset();
  EXPECT_GT(system.FreeMemory(), during);
}

TEST(HostSystemTest, MachineFacts) {
  HostSystem system;
  struct utsname u {};
  ASSERT_EQ(::uname(&u), 0);
  EXPECT_EQ(system.HostSystemName(), std::string(u.sysname) + " " + u.release);
  EXPECT_EQ(system.QueryDos(), std::nullopt);
  EXPECT_EQ(system.HostWorkingDirectory(), std::filesystem::current_path().string());
  EXPECT_TRUE(std::filesystem::equivalent(system.ProgramHostPath(), "/proc/self/exe"));
  const DateTime now = system.Now();
  EXPECT_GE(now.year, 2024);
  EXPECT_TRUE(now.dayOfWeek >= 0 && now.dayOfWeek <= 6);
}

}  // namespace
}  // namespace timbrel::platform
