// Every call that changes the disk during a whole run on the sample BBS (a close of a file
// written and a directory's sync included), failed one at a time in-process: each failure
// ends the run with an error level, takes the run's temporary files
// away, and leaves every set of outputs either as it was or wholly as a clean run writes it,
// and a set the failure came before untouched, a failure between its renames included. Then
// the looks at the disk failed, a kill and a power loss at each point.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "faults/fault_site.h"
#include "fixture/fixture.h"
#include "frame/run_context.h"
#include "frame/stop.h"
#include "platform/executor.h"
#include "run/check.h"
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
    // A first run makes the lock files, which every later run then finds.
    platform::ForwardingHostFiles host;
    testing::FakeSystem system;
    (void)Run(host, system);
  }

  const fs::path& Root() const { return bed_.root; }

  // The old outputs back in place; no temporary file and no log left from a run before, so
  // that every run makes the same calls. Every directory looks long settled, so that each run
  // keeps the same listings whenever it comes.
  void Reset() const {
    for (const auto& set : kSets)
      for (const std::string& name : set) WriteHost(Root() / name, "old " + name);
    std::vector<fs::path> directories = {Root()};
    for (const auto& entry : fs::recursive_directory_iterator(Root())) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && entry.path().string().starts_with((Root() / "KEM").string()) &&
          (name.starts_with("$E") || name.ends_with(".LOG")))
        fs::remove(entry.path());
      if (entry.is_directory()) directories.push_back(entry.path());
    }
    const struct timespec settled[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
    for (const fs::path& directory : directories) ::utimensat(AT_FDCWD, directory.c_str(), settled, 0);
  }

  // The level of a whole run with every file call through `host`.
  int Run(FaultyFiles& host) const {
    testing::FakeSystem system;
    return Run(host, system);
  }
  int Run(platform::HostFiles& host, testing::FakeSystem& system, std::vector<std::string>* warnings = nullptr) const {
    platform::DosFileSystem files(Roots(), Root().string(), host);
    Prepare(system);
    platform::Screen screen;
    const std::vector<std::string> args = {installation_.kemDir, "-C", "-R", "-A", "-PC:\\KEM\\REQPWD.INC",
                                           "-LC:\\KEM\\REQPATH.LST", "-F"};
    RunContext ctx(system, files, screen, ParseCommandLine(args).options);
    int level = 0;
    try {
      RunTimbrel(ctx);
    } catch (const Stop& stop) {
      level = stop.level;
    }
    if (warnings != nullptr) *warnings = ctx.warnings;
    return level;
  }

  // What --check with the run's switches prints, every file call through `host`.
  std::string Check(platform::HostFiles& host) const {
    testing::FakeSystem system;
    platform::DosFileSystem files(Roots(), Root().string(), host);
    Prepare(system);
    std::ostringstream shown, out;
    platform::Screen screen(platform::ScreenOutput::kPlain, &shown);
    const std::vector<std::string> args = {"--check", installation_.kemDir, "-C", "-R", "-A"};
    RunContext ctx(system, files, screen, ParseCommandLine(args).options);
    try {
      (void)RunCheck(ctx, shown, out);
    } catch (const Stop&) {
    }
    return out.str();
  }

  std::map<std::string, std::string> Outputs() const {
    std::map<std::string, std::string> outputs;
    for (const auto& set : kSets)
      for (const std::string& name : set) outputs[name] = ReadHost(Root() / name);
    return outputs;
  }

  // The run's temporaries, journals and second names still there.
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(Root() / "KEM"))
      if (entry.path().filename().string().starts_with("$E")) left.push_back(entry.path().string());
    return left;
  }

 private:
  std::array<std::string, 26> Roots() const {
    std::array<std::string, 26> roots{};
    for (const auto& [letter, directory] : drives_.drives)
      roots[static_cast<std::size_t>(letter - 'A')] = directory.string();
    return roots;
  }
  void Prepare(testing::FakeSystem& system) const {
    system.env["EZY"] = installation_.systemDir;
    system.workingDirectory = Root().string();
  }

  testing::TestBed bed_;
  fixture::Installation installation_;
  fixture::DriveMap drives_;
};

// Every piece of work done on the caller, in order, so that the n-th call is the same in every
// run.
class OneThread {
 public:
  OneThread() : before_(platform::ThreadLimit()) { platform::LimitThreads(1); }
  ~OneThread() { platform::LimitThreads(before_); }
  OneThread(const OneThread&) = delete;
  OneThread& operator=(const OneThread&) = delete;

 private:
  std::size_t before_;
};

// "old", "new" or "mixed" for each set of `outputs`.
std::vector<std::string> SetStates(const std::map<std::string, std::string>& outputs,
                                   const std::map<std::string, std::string>& fresh) {
  std::vector<std::string> states;
  for (const auto& set : kSets) {
    bool old = true, isNew = true;
    for (const std::string& name : set) {
      old = old && outputs.at(name) == "old " + name;
      isNew = isNew && outputs.at(name) == fresh.at(name);
    }
    states.push_back(old ? "old" : isNew ? "new" : "mixed");
  }
  return states;
}

// A set's journal or an old file's second name, which the run removes once the set is in place.
bool SetKeeping(const FaultyFiles::Call& call) {
  const std::string name = fs::path(call.path).filename().string();
  return call.kind == FaultyFiles::Kind::kRemove && (name.starts_with("$EJ") || name.starts_with("$EB"));
}

// The 1-based number of the call from which a failure finds the set in place: the first
// removal of its journal or backups after its first rename, or the call after its only rename.
std::size_t InPlaceFrom(const std::vector<FaultyFiles::Call>& calls, const fs::path& root,
                        const std::vector<std::string>& set) {
  std::size_t first = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (first == 0 && calls[i].kind == FaultyFiles::Kind::kRename)
      for (const std::string& name : set)
        if (fs::path(calls[i].path) == root / name) first = i + 1;
    if (first != 0 && set.size() == 1) return first + 1;
    if (first != 0 && SetKeeping(calls[i])) return i + 1;
  }
  return 0;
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

  std::vector<std::size_t> inPlace;
  for (const auto& set : kSets) {
    inPlace.push_back(InPlaceFrom(clean.calls, sample.Root(), set));
    ASSERT_NE(inPlace.back(), 0u) << set.front() << " was never put in place";
  }

  // No exception for a failure between the renames of a set: the old names come back.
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
      if (!(SetKeeping(point) && entry.path() == fs::path(point.path))) {  // the next run clears that one
        EXPECT_FALSE(entry.path().filename().string().starts_with("$E")) << entry.path() << " stayed";
      }

    for (std::size_t s = 0; s < kSets.size(); ++s) {
      const bool old = n < inPlace[s];
      for (const std::string& name : kSets[s]) {
        const std::string& expected = old ? "old " + name : fresh.at(name);
        EXPECT_TRUE(outputs.at(name) == expected) << name << (old ? " is no longer the old one" : " is not the new one");
      }
    }
  }
  std::cout << "[ points   ] " << points << " file calls failed one at a time\n";
  RecordProperty("failure_points", static_cast<int>(points));
}

// A look at the disk that fails (an open of an existing file, a read, a stat of a file or a
// name, a directory listing, a lock), at points spread over a whole run: the run may count a
// description it cannot read as damaged and go on, or stop, but each set is wholly the old one
// or wholly replaced, and no temporary file stays.
TEST(FailurePointsTest, AFailedLookAtTheDiskLeavesEachSetWhollyOldOrWhollyNew) {
  const OneThread oneThread;
  Sample sample;
  sample.Reset();
  FaultyFiles clean;
  clean.reads = true;
  ASSERT_EQ(sample.Run(clean), 0);
  using Kind = FaultyFiles::Kind;
  for (const Kind kind : {Kind::kOpen, Kind::kRead, Kind::kStat, Kind::kList, Kind::kLock}) {
    std::vector<std::size_t> points;
    for (std::size_t i = 0; i < clean.calls.size(); ++i)
      if (clean.calls[i].kind == kind) points.push_back(i + 1);
    ASSERT_FALSE(points.empty()) << "no " << testing::KindName(kind) << " in a run";
    constexpr std::size_t kTried = 12;
    const std::size_t step = std::max<std::size_t>(1, points.size() / kTried);
    for (std::size_t p = 0; p < points.size(); p += step) {
      const std::size_t n = points[p];
      const FaultyFiles::Call& point = clean.calls[n - 1];
      SCOPED_TRACE("call " + std::to_string(n) + ": the " + testing::KindName(kind) + " of " + point.path);
      sample.Reset();
      FaultyFiles host;
      host.reads = true;
      host.failAt = n;
      sample.Run(host);
      ASSERT_GE(host.calls.size(), n);
      ASSERT_EQ(host.calls[n - 1].path, point.path) << "the run took another way to the failure";
      EXPECT_TRUE(sample.Temporaries().empty()) << sample.Temporaries().front() << " stayed";
      const std::map<std::string, std::string> outputs = sample.Outputs();
      for (const auto& set : kSets) {
        std::size_t old = 0;
        for (const std::string& name : set) old += outputs.at(name) == "old " + name ? 1 : 0;
        EXPECT_TRUE(old == 0 || old == set.size()) << set.front() << ": " << old << " of " << set.size() << " old";
      }
    }
    std::cout << "[ points   ] " << (points.size() + step - 1) / step << " of " << points.size() << " "
              << testing::KindName(kind) << "s failed\n";
  }
}

// A kill right before or right after any rename of a set, and the next run: by the time it
// makes its first output, every set is wholly old or wholly new again, and it said which set it
// made whole.
// From the kill on, nothing the run does reaches the disk: what is left is what a kill leaves.
class KillAtRename : public FaultyFiles {
 public:
  KillAtRename(std::size_t at, bool after) : at_(at), after_(after) {}
  int Open(const std::string& path, int flags, mode_t mode, int& fd) override {
    return Writes(flags) ? EIO : FaultyFiles::Open(path, flags, mode, fd);
  }
  int OpenAt(int directory, const char* path, int flags, mode_t mode, int& fd) override {
    return Writes(flags) ? EIO : FaultyFiles::OpenAt(directory, path, flags, mode, fd);
  }
  int WriteAt(int fd, const void* data, std::size_t n, off_t pos, std::size_t& written) override {
    written = 0;
    return dead ? EIO : FaultyFiles::WriteAt(fd, data, n, pos, written);
  }
  int Truncate(int fd, off_t size) override { return dead ? EIO : FaultyFiles::Truncate(fd, size); }
  int Sync(int fd) override { return dead ? EIO : FaultyFiles::Sync(fd); }
  int Remove(const std::string& path) override { return dead ? EIO : FaultyFiles::Remove(path); }
  int Link(const std::string& from, const std::string& to) override { return dead ? EIO : FaultyFiles::Link(from, to); }
  int Rename(const std::string& from, const std::string& to) override {
    if (dead) return EIO;
    const bool here = ++renames_ == at_;
    if (here && !after_) dead = true;
    if (dead) return EIO;
    const int err = FaultyFiles::Rename(from, to);
    if (here) dead = true;
    return err;
  }
  bool dead = false;

 private:
  // An open that could change the disk, after the kill.
  bool Writes(int flags) const { return dead && ((flags & O_CREAT) != 0 || (flags & O_ACCMODE) != O_RDONLY); }
  std::size_t at_, renames_ = 0;
  bool after_;
};

class OutputsAtFirstTemporary : public FaultyFiles {
 public:
  explicit OutputsAtFirstTemporary(const Sample& sample) : sample_(sample) {}
  int Open(const std::string& path, int flags, mode_t mode, int& fd) override {
    if (!seen && (flags & O_CREAT) != 0 && fs::path(path).filename().string().starts_with("$EM")) {
      seen = true;
      outputs = sample_.Outputs();
    }
    return FaultyFiles::Open(path, flags, mode, fd);
  }
  bool seen = false;
  std::map<std::string, std::string> outputs;

 private:
  const Sample& sample_;
};

// The next run: every set wholly old or wholly new by the time it makes its first output; then
// it completes, and no temporary stays.
void ExpectTheNextRunMakesEverySetWhole(const Sample& sample, const std::map<std::string, std::string>& fresh) {
  const std::vector<std::string> before = SetStates(sample.Outputs(), fresh);
  testing::FakeSystem system;
  OutputsAtFirstTemporary next(sample);
  std::vector<std::string> warnings;
  EXPECT_EQ(sample.Run(next, system, &warnings), 0);
  // A set that was already new is not said to have been completed or restored.
  for (std::size_t s = 0; s < kSets.size(); ++s) {
    if (before[s] != "new") continue;
    std::string name = "C:\\" + kSets[s].front();
    std::replace(name.begin(), name.end(), '/', '\\');
    for (const std::string& w : warnings)
      EXPECT_FALSE(w.starts_with("Completed the set " + name) || w.starts_with("Restored the old set " + name)) << w;
  }
  ASSERT_TRUE(next.seen);
  const std::vector<std::string> states = SetStates(next.outputs, fresh);
  for (std::size_t s = 0; s < kSets.size(); ++s)
    EXPECT_NE(states[s], "mixed") << kSets[s].front() << "'s set is mixed when the next run makes its first output";
  EXPECT_TRUE(sample.Outputs() == fresh);
  const std::vector<std::string> left = sample.Temporaries();
  EXPECT_TRUE(left.empty()) << left.front() << " stayed";
}

TEST(FailurePointsTest, AKillAtAnyRenameLeavesNoSetMixedOnceTheNextRunStarts) {
  Sample sample;
  sample.Reset();
  FaultyFiles clean;
  ASSERT_EQ(sample.Run(clean), 0);
  const std::map<std::string, std::string> fresh = sample.Outputs();
  std::size_t renames = 0;
  for (const FaultyFiles::Call& call : clean.calls) renames += call.kind == FaultyFiles::Kind::kRename;
  for (std::size_t k = 1; k <= renames; ++k)
    for (const bool after : {false, true}) {
      SCOPED_TRACE("killed " + std::string(after ? "after" : "before") + " rename " + std::to_string(k));
      sample.Reset();
      KillAtRename killed(k, after);
      (void)sample.Run(killed);
      ASSERT_TRUE(killed.dead) << "the run never came there";
      if (k == 1 && after) {  // a set between its renames: the check says so and leaves it
        FaultyFiles looking;
        EXPECT_NE(sample.Check(looking).find("between its renames"), std::string::npos);
      }
      ExpectTheNextRunMakesEverySetWhole(sample, fresh);
    }
}

// A power loss at any point of a whole run: the disk then holds each file as of its last sync
// and each directory's names as of its last sync. Each set is wholly old or wholly new, or left
// between its renames with its journal, which the check names; the next run makes every set
// wholly old or wholly new before it writes anything, then completes, and no temporary stays,
// also when a second loss comes while it makes such a set whole.
// Between two syncs the disk a loss leaves is the same, so a loss right after each sync covers
// every one there is.
TEST(FailurePointsTest, APowerLossAtAnyPointLeavesEachSetWhollyOldOrWhollyNew) {
  const OneThread oneThread;
  Sample sample;
  sample.Reset();
  FaultyFiles clean;
  ASSERT_EQ(sample.Run(clean), 0);
  const std::map<std::string, std::string> fresh = sample.Outputs();
  std::vector<std::size_t> points;
  for (std::size_t i = 0; i + 1 < clean.calls.size(); ++i)
    if (clean.calls[i].kind == FaultyFiles::Kind::kSync) points.push_back(i + 2);
  ASSERT_FALSE(points.empty());
  std::size_t between = 0, again = 0;
  for (const std::size_t n : points) {
    const FaultyFiles::Call& synced = clean.calls[n - 2];
    SCOPED_TRACE("lost after call " + std::to_string(n - 1) + ", the sync of " + synced.path);
    sample.Reset();
    FaultyFiles host;
    host.WatchDurability((sample.Root() / "KEM").string());
    host.failAt = n;
    (void)sample.Run(host);
    ASSERT_TRUE(host.Lose()) << "the run never came there";
    const std::vector<std::string> lost = SetStates(sample.Outputs(), fresh);
    if (std::find(lost.begin(), lost.end(), "mixed") != lost.end()) {
      ++between;
      FaultyFiles looking;
      EXPECT_NE(sample.Check(looking).find("between its renames"), std::string::npos)
          << "a set is mixed and nothing says so";
      // A second loss while the next run makes the set whole, after each of its syncs.
      FaultyFiles recovering;
      ASSERT_EQ(sample.Run(recovering), 0);
      for (std::size_t i = 0; i + 1 < recovering.calls.size(); ++i) {
        if (recovering.calls[i].kind != FaultyFiles::Kind::kSync) continue;
        SCOPED_TRACE("lost again after call " + std::to_string(i + 1) + " of the next run, the sync of " +
                     recovering.calls[i].path);
        ASSERT_TRUE(host.Lose());
        FaultyFiles second;
        second.WatchDurability((sample.Root() / "KEM").string());
        second.failAt = i + 2;
        (void)sample.Run(second);
        ASSERT_TRUE(second.Lose());
        ++again;
        ExpectTheNextRunMakesEverySetWhole(sample, fresh);
      }
      ASSERT_TRUE(host.Lose());
    }
    ExpectTheNextRunMakesEverySetWhole(sample, fresh);
  }
  std::cout << "[ points   ] a power loss after each of " << points.size() << " syncs, " << between
            << " left a set between its renames; " << again << " second losses in the run after\n";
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
