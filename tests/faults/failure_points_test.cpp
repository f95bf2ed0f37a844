// Every call that changes the disk during a whole run on the sample BBS (a close of a file
// written and a directory's sync included), failed one at a time in-process: each failure
// ends the run with an error level, takes the run's temporary files
// away, and leaves every set of outputs either as it was or wholly as a clean run writes it,
// and a set the failure came before untouched. Only a failure between the renames of one set may find that set in between.
#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "faults/fault_site.h"
#include "fixture/fixture.h"
#include "frame/run_context.h"
#include "frame/stop.h"
#include "run/run_sequence.h"
#include "support/faulty_files.h"
#include "support/test_bed.h"

namespace timbrel::faults {
namespace {

namespace fs = std::filesystem;
using testing::FaultyFiles;

// The outputs of the run by the sets that go into place together, below the root.
const std::vector<std::vector<std::string>> kSets = {
    {"KEM/DATA/FILES.IDX", "KEM/DATA/FILES.DSC", "KEM/DATA/FILES.PTH", "KEM/CD/CDFILES.IDX",
     "KEM/CD/CDFILES.DSC", "KEM/CD/CDFILES.PTH"},
    {"KEM/ALIAS/MAGIC.IDX", "KEM/ALIAS/MAGIC.DSC"},
    {"KEM/REQPWD.INC"},
    {"KEM/REQPATH.LST"},
};

// The sample installation, with outputs of an earlier run that no run would write.
class Sample {
 public:
  Sample()
      : installation_(fixture::LoadSiteDescription(fs::path(TIMBREL_SOURCE_DIR) / "sample/sample-bbs.yaml")),
        drives_(fixture::MapDrives(installation_, bed_.root)) {
    fixture::WriteInstallation(installation_, drives_);
  }

  const fs::path& Root() const { return bed_.root; }

  // The old outputs back in place; no temporary file and no log left from a run before, so
  // that every run makes the same calls.
  void Reset() const {
    for (const auto& set : kSets)
      for (const std::string& name : set) WriteHost(Root() / name, "old " + name);
    for (const auto& entry : fs::recursive_directory_iterator(Root() / "KEM")) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && (name.starts_with("$E") || name.ends_with(".LOG")))
        fs::remove(entry.path());
    }
  }

  // The level of a whole run with every file call through `host`.
  int Run(FaultyFiles& host) const {
    testing::FakeSystem system;
    return Run(host, system);
  }
  int Run(platform::HostFiles& host, testing::FakeSystem& system) const {
    std::array<std::string, 26> roots{};
    for (const auto& [letter, directory] : drives_.drives)
      roots[static_cast<std::size_t>(letter - 'A')] = directory.string();
    platform::DosFileSystem files(roots, Root().string(), host);
    system.env["EZY"] = installation_.systemDir;
    system.workingDirectory = Root().string();
    platform::Screen screen;
    const std::vector<std::string> args = {installation_.kemDir, "-C", "-R", "-A", "-PC:\\KEM\\REQPWD.INC",
                                           "-LC:\\KEM\\REQPATH.LST", "-F"};
    RunContext ctx(system, files, screen, ParseCommandLine(args));
    try {
      RunTimbrel(ctx);
    } catch (const Stop& stop) {
      return stop.level;
    }
    return 0;
  }

  std::map<std::string, std::string> Outputs() const {
    std::map<std::string, std::string> outputs;
    for (const auto& set : kSets)
      for (const std::string& name : set) outputs[name] = ReadHost(Root() / name);
    return outputs;
  }

 private:
  testing::TestBed bed_;
  fixture::Installation installation_;
  fixture::DriveMap drives_;
};

// The 1-based numbers of the first and the last call that renamed into one of the set.
std::pair<std::size_t, std::size_t> RenameSpan(const std::vector<FaultyFiles::Call>& calls,
                                               const fs::path& root, const std::vector<std::string>& set) {
  std::pair<std::size_t, std::size_t> span{0, 0};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].kind != FaultyFiles::Kind::kRename) continue;
    for (const std::string& name : set)
      if (fs::path(calls[i].path) == root / name) {
        if (span.first == 0) span.first = i + 1;
        span.second = i + 1;
      }
  }
  return span;
}

TEST(FailurePointsTest, EveryFailedFileCallLeavesEachSetOldOrNewAndALevel) {
  Sample sample;
  sample.Reset();
  FaultyFiles clean;
  ASSERT_EQ(sample.Run(clean), 0);
  const std::map<std::string, std::string> fresh = sample.Outputs();
  const std::size_t points = clean.calls.size();
  for (const FaultyFiles::Call& call : clean.calls)
    EXPECT_TRUE(call.path.starts_with((sample.Root() / "KEM").string())) << "the run changed " << call.path;

  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (const auto& set : kSets) {
    spans.push_back(RenameSpan(clean.calls, sample.Root(), set));
    ASSERT_NE(spans.back().first, 0u) << set.front() << " was never put in place";
  }

  std::size_t betweenRenames = 0;
  for (std::size_t n = 1; n <= points; ++n) {
    const FaultyFiles::Call& point = clean.calls[n - 1];
    SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(points) + ": the " +
                 testing::KindName(point.kind) + " of " + point.path);
    sample.Reset();
    FaultyFiles host;
    host.failAt = n;
    const int level = sample.Run(host);
    const std::map<std::string, std::string> outputs = sample.Outputs();
    EXPECT_NE(level, 0);
    for (const auto& entry : fs::recursive_directory_iterator(sample.Root() / "KEM"))
      EXPECT_FALSE(entry.path().filename().string().starts_with("$E")) << entry.path() << " stayed";

    for (std::size_t s = 0; s < kSets.size(); ++s) {
      const auto [first, last] = spans[s];
      if (first < n && n <= last) {
        ++betweenRenames;
        continue;
      }
      for (const std::string& name : kSets[s]) {
        const std::string& expected = n <= first ? "old " + name : fresh.at(name);
        EXPECT_TRUE(outputs.at(name) == expected) << name << (n <= first ? " is no longer the old one" : " is not the new one");
      }
    }
  }
  std::cout << "[ points   ] " << points << " file calls failed one at a time, " << betweenRenames
            << " of them between the renames of one set\n";
  RecordProperty("failure_points", static_cast<int>(points));
}

// A read or a stat of an open file that fails, at points spread over a whole run: the run may
// count a description it cannot read as damaged and go on, or stop, but each set is wholly the
// old one or wholly replaced, and no temporary file stays.
TEST(FailurePointsTest, AFailedReadOrStatLeavesEachSetWhollyOldOrWhollyNew) {
  Sample sample;
  sample.Reset();
  FaultyFiles clean;
  clean.reads = true;
  ASSERT_EQ(sample.Run(clean), 0);
  std::vector<std::size_t> points;
  for (std::size_t i = 0; i < clean.calls.size(); ++i)
    if (clean.calls[i].kind == FaultyFiles::Kind::kRead || clean.calls[i].kind == FaultyFiles::Kind::kStat)
      points.push_back(i + 1);
  ASSERT_FALSE(points.empty());
  constexpr std::size_t kTried = 40;
  const std::size_t step = std::max<std::size_t>(1, points.size() / kTried);
  for (std::size_t p = 0; p < points.size(); p += step) {
    const std::size_t n = points[p];
    const FaultyFiles::Call& point = clean.calls[n - 1];
    SCOPED_TRACE("call " + std::to_string(n) + ": the " + testing::KindName(point.kind) + " of " + point.path);
    sample.Reset();
    FaultyFiles host;
    host.reads = true;
    host.failAt = n;
    sample.Run(host);
    for (const auto& entry : fs::recursive_directory_iterator(sample.Root() / "KEM"))
      EXPECT_FALSE(entry.path().filename().string().starts_with("$E")) << entry.path() << " stayed";
    const std::map<std::string, std::string> outputs = sample.Outputs();
    for (const auto& set : kSets) {
      std::size_t old = 0;
      for (const std::string& name : set) old += outputs.at(name) == "old " + name ? 1 : 0;
      EXPECT_TRUE(old == 0 || old == set.size()) << set.front() << ": " << old << " of " << set.size() << " old";
    }
  }
}

// A signal that arrives while a set goes into place (here: at one of its renames) takes effect
// right after that set, never in the middle and never lost; after the last set the work is
// complete, and the run says so and ends as usual.
class SignalAtRename : public FaultyFiles {
 public:
  SignalAtRename(testing::FakeSystem& system, std::string target) : system_(system), target_(std::move(target)) {}
  int Rename(const std::string& from, const std::string& to) override {
    if (fs::path(to).filename() == target_) system_.stopSignal = SIGTERM;
    return FaultyFiles::Rename(from, to);
  }

 private:
  testing::FakeSystem& system_;
  std::string target_;
};

TEST(FailurePointsTest, ASignalDuringASetTakesEffectRightAfterIt) {
  Sample sample;
  sample.Reset();
  FaultyFiles clean;
  ASSERT_EQ(sample.Run(clean), 0);
  const std::map<std::string, std::string> fresh = sample.Outputs();
  const struct {
    const char* rename;  // the signal arrives at this rename
    std::size_t setsPlaced;  // of kSets: the index set is last, after the alias set and the lists
    int level;
  } cases[] = {{"MAGIC.IDX", 1, 128 + SIGTERM}, {"REQPWD.INC", 2, 128 + SIGTERM}, {"FILES.IDX", 4, 0}};
  const std::size_t placeOrder[] = {1, 2, 3, 0};  // kSets in the order they go into place
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rename);
    sample.Reset();
    testing::FakeSystem system;
    SignalAtRename host(system, c.rename);
    EXPECT_EQ(sample.Run(host, system), c.level);
    const std::map<std::string, std::string> outputs = sample.Outputs();
    for (std::size_t k = 0; k < std::size(placeOrder); ++k)
      for (const std::string& name : kSets[placeOrder[k]])
        EXPECT_EQ(outputs.at(name), k < c.setsPlaced ? fresh.at(name) : "old " + name) << name;
    const std::string said = system.diagnostics.empty() ? "" : system.diagnostics.back();
    EXPECT_NE(said.find(c.level == 0 ? "SIGTERM came after the work was complete" : "ended by SIGTERM"),
              std::string::npos) << said;
  }
}

}  // namespace
}  // namespace timbrel::faults
