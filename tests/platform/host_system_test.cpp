// The real machine's environment, heap figures and facts about the running program.
#include "platform/system.h"

#include <stdlib.h>
#include <sys/utsname.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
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

TEST(HostSystemTest, FreeMemoryFallsWhileTheHeapIsHeld) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's heap keeps no figures of its own";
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
