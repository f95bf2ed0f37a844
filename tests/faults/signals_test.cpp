// Ctrl-C, SIGTERM and SIGHUP end a run at once and in order: the databases stay old, the run's
// own temporary files go, the log names the signal, and the level is 128 + its number.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "faults/fault_site.h"

namespace timbrel::faults {
namespace {

TEST(SignalsTest, ASignalDuringAWaitEndsTheRunInOrder) {
  const struct {
    int signal;
    const char* name;
  } cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultSite site;
    site.WriteBase(GeneratedBase(6, 20, 30, 1));
    ASSERT_EQ(site.Run({"-C", "-A-"}).level, 0);  // last night's databases
    const Files old = site.Databases();
    site.RemoveLog();
    // The server holds a database: the run waits at its replacement, temporaries written.
    platform::SharedFile hold = site.Hold("C:\\KEM\\DATA\\FILES.DSC");
    Child child = site.Start({"-C", "-A-"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(child.Running()) << "the run did not wait";
    const auto sent = std::chrono::steady_clock::now();
    child.Kill(c.signal);
    const Outcome outcome = child.Wait(10);
    const auto took = std::chrono::steady_clock::now() - sent;
    ASSERT_TRUE(outcome.Exited()) << "ended by the signal itself, not by the run";
    EXPECT_EQ(outcome.level, 128 + c.signal) << outcome.output;
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_TRUE(site.Databases() == old) << "a database was replaced";
    EXPECT_TRUE(site.TemporaryFiles().empty()) << "the run's temporary files stayed";
    const std::vector<std::string> log = site.LogMessages();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), std::string("Ended by ") + c.name);
    EXPECT_NE(outcome.output.find(std::string("timbrel: ended by ") + c.name), std::string::npos) << outcome.output;
  }
}

}  // namespace
}  // namespace timbrel::faults
