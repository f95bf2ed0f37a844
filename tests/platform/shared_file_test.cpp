// Sharing modes against other processes that lock the 4 GiB byte the way DOS emulators do,
// and the positional I/O of an open file.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "host_dir.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "platform/files_ahead.h"

namespace timbrel::platform {
namespace {

using testing::DriveC;
using testing::HostDir;

constexpr off_t kShareByte = 0x100000000LL;

struct flock Lock(short type, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return lock;
}

// Another process holding a classic POSIX lock on the share byte until told to let go.
class ChildLock {
 public:
  ChildLock(const std::string& path, short type) {
    if (::pipe(toChild_) != 0 || ::pipe(fromChild_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(toChild_[1]);
      ::close(fromChild_[0]);
      const int fd = ::open(path.c_str(), O_RDWR);
      struct flock lock = Lock(type, kShareByte, 1);
      char answer = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 'L' : 'E';
      if (::write(fromChild_[1], &answer, 1) != 1) ::_exit(1);
      if (::read(toChild_[0], &answer, 1) < 0) ::_exit(1);
      ::close(fd);
      answer = 'U';
      if (::write(fromChild_[1], &answer, 1) != 1) ::_exit(1);
      ::_exit(0);
    }
    ::close(toChild_[0]);
    ::close(fromChild_[1]);
    char answer = 0;
    locked = ::read(fromChild_[0], &answer, 1) == 1 && answer == 'L';
  }
  void Release() {
    char c = 'R';
    ASSERT_EQ(::write(toChild_[1], &c, 1), 1);
    ASSERT_EQ(::read(fromChild_[0], &c, 1), 1);
    ASSERT_EQ(c, 'U');
  }
  ~ChildLock() {
    ::close(toChild_[1]);
    ::close(fromChild_[0]);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  bool locked = false;

 private:
  int toChild_[2] = {-1, -1};
  int fromChild_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// What another process meets while we hold the file: bit 0 its write lock on the whole data
// range failed, bit 1 its read of the data failed, bit 2 the share byte is write-locked.
int ProbeFromChild(const std::string& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int result = 0;
    const int fd = ::open(path.c_str(), O_RDWR);
    struct flock data = Lock(F_WRLCK, 0, kShareByte);
    if (fd < 0 || ::fcntl(fd, F_SETLK, &data) != 0) result |= 1;
    char byte = 0;
    if (fd < 0 || ::pread(fd, &byte, 1, 0) != 1) result |= 2;
    struct flock share = Lock(F_RDLCK, kShareByte, 1);
    if (fd >= 0 && ::fcntl(fd, F_GETLK, &share) == 0 && share.l_type == F_WRLCK) result |= 4;
    ::_exit(result);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::ptrdiff_t OpenFiles() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
}

class SharingTest : public ::testing::Test {
 protected:
  SharingTest() { dir.Write("kem/files.idx", "database"); }
  HostDir dir;
  DosFileSystem fs{DriveC(dir), "/"};
  const char* name = "C:\\KEM\\FILES.IDX";
  std::string Host() const { return dir / "kem/files.idx"; }
};

TEST_F(SharingTest, AnotherProcesssWriteLockDeniesEveryOpenThatReads) {
  ChildLock child(Host(), F_WRLCK);
  ASSERT_TRUE(child.locked);
  SharedFile file;
  EXPECT_EQ(file.Open(fs, name, OpenMode::kReadDenyNone), dos::kAccessDenied);
  EXPECT_EQ(file.Open(fs, name, OpenMode::kReadWriteDenyAll), dos::kAccessDenied);
  EXPECT_EQ(file.OpenForWriting(fs, name), dos::kAccessDenied);
  EXPECT_EQ(file.Create(fs, name), dos::kAccessDenied);
  EXPECT_EQ(file.CreateFresh(fs, name), dos::kAccessDenied);  // another run's temporary file
  EXPECT_EQ(dir.Read("kem/files.idx"), "database");  // a refused create truncates nothing
  EXPECT_FALSE(file.IsOpen());

  child.Release();
  EXPECT_EQ(file.Open(fs, name, OpenMode::kReadDenyNone), 0);
  EXPECT_EQ(file.Open(fs, name, OpenMode::kReadWriteDenyAll), 0);
}

TEST_F(SharingTest, AnotherProcesssReadLockDeniesWritingOnly) {
  ChildLock child(Host(), F_RDLCK);
  ASSERT_TRUE(child.locked);
  SharedFile file;
  EXPECT_EQ(file.Open(fs, name, OpenMode::kReadWriteDenyAll), dos::kAccessDenied);
  EXPECT_EQ(file.OpenForWriting(fs, name), dos::kAccessDenied);
  EXPECT_EQ(file.Create(fs, name), dos::kAccessDenied);
  EXPECT_EQ(file.CreateFresh(fs, name), dos::kAccessDenied);
  EXPECT_EQ(dir.Read("kem/files.idx"), "database");
  EXPECT_EQ(file.Open(fs, name, OpenMode::kReadDenyNone), 0);
  file.Close();

  child.Release();
  EXPECT_EQ(file.Open(fs, name, OpenMode::kReadWriteDenyAll), 0);
}

TEST_F(SharingTest, OurModesNeverLockTheData) {
  for (OpenMode mode : {OpenMode::kReadDenyNone, OpenMode::kReadWriteDenyAll}) {
    SCOPED_TRACE(static_cast<int>(mode));
    SharedFile file;
    ASSERT_EQ(file.Open(fs, name, mode), 0);
    // Another process locks and reads the data freely; deny-all shows on the share byte only.
    EXPECT_EQ(ProbeFromChild(Host()), mode == OpenMode::kReadWriteDenyAll ? 4 : 0);
    // Another open in this process sees no lock anywhere on the data either.
    const int other = ::open(Host().c_str(), O_RDWR);
    struct flock data = Lock(F_WRLCK, 0, kShareByte);
    ASSERT_EQ(::fcntl(other, F_OFD_GETLK, &data), 0);
    EXPECT_EQ(data.l_type, F_UNLCK);
    ::close(other);
  }
}

TEST_F(SharingTest, DenyAllHoldsUntilClosed) {
  SharedFile holder;
  ASSERT_EQ(holder.Open(fs, name, OpenMode::kReadWriteDenyAll), 0);
  SharedFile other;
  EXPECT_EQ(other.Open(fs, name, OpenMode::kReadDenyNone), dos::kAccessDenied);
  SharedFile moved = std::move(holder);
  EXPECT_FALSE(holder.IsOpen());
  EXPECT_EQ(other.Open(fs, name, OpenMode::kReadWriteDenyAll), dos::kAccessDenied);
  moved.Close();
  EXPECT_EQ(other.Open(fs, name, OpenMode::kReadDenyNone), 0);

  // Deny-none announces nothing: a second deny-all open is still possible.
  SharedFile exclusive;
  EXPECT_EQ(exclusive.Open(fs, name, OpenMode::kReadWriteDenyAll), 0);
}

TEST_F(SharingTest, OpenRefusesWhatIsNoFile) {
  dir.MakeDir("kem/sub");
  ASSERT_EQ(::mkfifo((dir / "kem/pipe").c_str(), 0600), 0);
  const std::pair<const char*, int> cases[] = {
      {"C:\\KEM\\SUB", dos::kAccessDenied},
      {"C:\\KEM\\PIPE", dos::kAccessDenied},  // refused at once, never waiting for a writer
      {"C:\\KEM\\NONE.IDX", dos::kFileNotFound},
      {"C:\\NONE\\FILES.IDX", dos::kPathNotFound},
  };
  for (const auto& [dosName, code] : cases) {
    SharedFile file;
    EXPECT_EQ(file.Open(fs, dosName, OpenMode::kReadDenyNone), code) << dosName;
    EXPECT_EQ(file.Create(fs, dosName), code == dos::kFileNotFound ? 0 : code) << dosName;
  }
}

// Names are looked at ahead as spelt: one of another case is left to the usual open, which
// finds it.
TEST_F(SharingTest, ALookAheadTakesOnlyAFreeFileAndWholeSpansWithinIt) {
  dir.Write("kem/AHEAD.IDX", "database");
  const std::string host = dir / "kem/AHEAD.IDX";
  const SpeltName spelt = fs.SpellAhead("C:\\KEM\\AHEAD.IDX");
  std::array<std::uint8_t, 4> four{};
  {
    LookAheadFile file;
    ASSERT_TRUE(file.Open(spelt));
    EXPECT_EQ(file.Size(), 8);
    EXPECT_TRUE(file.Read(4, four));
    EXPECT_EQ(std::string(four.begin(), four.end()), "base");
    EXPECT_FALSE(file.Read(5, four));  // past the end: left to the usual read
    EXPECT_FALSE(file.Read(-1, four));
  }
  {
    ChildLock child(host, F_WRLCK);  // a node denies reading
    ASSERT_TRUE(child.locked);
    LookAheadFile file;
    EXPECT_FALSE(file.Open(spelt));
    EXPECT_FALSE(file.Read(0, four));
  }
  ChildLock child(host, F_RDLCK);  // denies writing only
  ASSERT_TRUE(child.locked);
  dir.MakeDir("kem/SUB");
  ASSERT_EQ(::mkfifo((dir / "kem/PIPE").c_str(), 0600), 0);
  LookAheadFile file;
  EXPECT_TRUE(file.Open(spelt));
  for (const char* dosName : {"C:\\KEM\\SUB", "C:\\KEM\\PIPE", "C:\\KEM\\NONE.IDX", "C:\\NONE\\AHEAD.IDX", name})
    EXPECT_FALSE(file.Open(fs.SpellAhead(dosName))) << dosName;  // the pipe at once, never waiting for a writer
}

// Files looked at ahead come in the order asked, each with its first bytes or not open at
// all; one taken over reads as one opened by the usual open, past its first bytes too.
TEST_F(SharingTest, FilesAheadComeInTurnAndReadAsUsualOnceTakenOver) {
  std::string records;
  for (char c = 'a'; c <= 'z'; ++c) records += std::string(4, c);
  dir.Write("kem/RECORDS.DAT", records);
  dir.Write("kem/HELD.DAT", "held");
  dir.Write("kem/SHORT.DAT", "database");
  ChildLock child(dir / "kem/HELD.DAT", F_WRLCK);
  ASSERT_TRUE(child.locked);

  FilesAhead ahead(fs, 10);
  for (const char* dosName : {"C:\\KEM\\RECORDS.DAT", "C:\\NONE\\RECORDS.DAT", "C:\\KEM\\NONE.DAT",
                           "C:\\KEM\\HELD.DAT", "C:\\KEM\\SHORT.DAT"})
    ahead.Ask(dosName);
  RecordFile file;
  ASSERT_TRUE(ahead.Take(file, 4, "C:\\KEM\\RECORDS.DAT"));
  for (const char* dosName : {"C:\\NONE\\RECORDS.DAT", "C:\\KEM\\NONE.DAT", "C:\\KEM\\HELD.DAT"}) {
    RecordFile other;
    EXPECT_FALSE(ahead.Take(other, 4, dosName)) << dosName;
    EXPECT_FALSE(other.IsOpen()) << dosName;
  }
  RecordFile shorter;
  ASSERT_TRUE(ahead.Take(shorter, 8, "C:\\KEM\\SHORT.DAT"));  // all of a shorter file
  std::array<std::uint8_t, 8> all{};
  ASSERT_EQ(shorter.Read(0, all), 0);
  EXPECT_EQ(std::string(all.begin(), all.end()), "database");

  EXPECT_EQ(file.WholeRecords(), 26);
  std::array<std::uint8_t, 4> record{};
  for (const std::uint32_t index : {0u, 2u, 3u, 25u, 1u}) {
    ASSERT_EQ(file.Read(index, record), 0) << index;
    EXPECT_EQ(std::string(record.begin(), record.end()), records.substr(index * 4, 4));
  }
  EXPECT_EQ(file.Read(26, record), dos::kReadPastEnd);

  // Given back, it is closed on the pool with the next look, at the latest when the look ahead
  // ends.
  const auto before = OpenFiles();
  {
    FilesAhead closing(fs, 10);
    ASSERT_EQ(closing.CloseLater(file), 0);
    EXPECT_FALSE(file.IsOpen());
  }
  EXPECT_EQ(OpenFiles(), before - 1);
}

// Two files asked together come in turn as two asked one by one, the one found in the way
// apart from the other.
TEST_F(SharingTest, FilesAskedTogetherComeInTurn) {
  dir.Write("kem/FIRST.DAT", "first");
  dir.Write("kem/THIRD.DAT", "third");
  FilesAhead ahead(fs, 64);
  ahead.Ask("C:\\KEM\\FIRST.DAT", "C:\\KEM\\NONE.DAT");
  ahead.Ask("C:\\KEM\\NONE.DAT", "C:\\KEM\\THIRD.DAT");
  ahead.Ask("C:\\KEM\\FIRST.DAT");
  const auto read = [&](const char* dosName) {
    RecordFile file;
    if (!ahead.Take(file, 1, dosName)) return std::string("-");
    std::array<std::uint8_t, 5> bytes{};
    EXPECT_EQ(file.ReadBytes(0, bytes), 0) << dosName;
    return std::string(bytes.begin(), bytes.end());
  };
  EXPECT_EQ(read("C:\\KEM\\FIRST.DAT"), "first");
  EXPECT_EQ(read("C:\\KEM\\NONE.DAT"), "-");
  EXPECT_EQ(read("C:\\KEM\\NONE.DAT"), "-");
  EXPECT_EQ(read("C:\\KEM\\THIRD.DAT"), "third");
  EXPECT_EQ(read("C:\\KEM\\FIRST.DAT"), "first");
}

// A stop unwinds past files asked and not taken: those not begun are given up, those begun and
// those given back are closed, and nothing is left open.
TEST_F(SharingTest, FilesAheadGivenUpLeaveNothingOpen) {
  dir.Write("kem/RECORDS.DAT", std::string(4096, 'r'));
  const auto before = OpenFiles();
  {
    FilesAhead ahead(fs, 1024);
    for (int i = 0; i < 200; ++i) ahead.Ask("C:\\KEM\\RECORDS.DAT");
    RecordFile taken;
    ASSERT_TRUE(ahead.Take(taken, 4, "C:\\KEM\\RECORDS.DAT"));
    ASSERT_EQ(ahead.CloseLater(taken), 0);
    ahead.Ask("C:\\KEM\\RECORDS.DAT");  // carries the close
  }
  EXPECT_EQ(OpenFiles(), before);
}

// One file system answers many opens in a directory it found once; a name not there as spelt,
// or a directory changed since, is found again as it was the first time.
TEST_F(SharingTest, OpensFindFilesAfterTheirDirectoryChanged) {
  auto contents = [&](const char* dosName, int wanted) {
    SharedFile file;
    const int code = file.Open(fs, dosName, OpenMode::kReadDenyNone).Code();
    EXPECT_EQ(code, wanted) << dosName;
    if (code != 0) return std::string();
    std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
    std::size_t got = 0;
    EXPECT_EQ(file.ReadAt(0, bytes.data(), bytes.size(), got), 0);
    return bytes.substr(0, got);
  };
  dir.Write("files/area1/FLH1.BBS", "one");
  dir.Write("files/area1/flh2.bbs", "two");
  EXPECT_EQ(contents("C:\\FILES\\AREA1\\FLH1.BBS", 0), "one");
  EXPECT_EQ(contents("C:\\FILES\\AREA1\\FLH2.BBS", 0), "two");
  EXPECT_EQ(contents("C:\\FILES\\AREA1\\FLH3.BBS", dos::kFileNotFound), "");

  std::filesystem::rename(dir / "files/area1", dir / "files/old");
  dir.Write("files/Area1/FLH1.BBS", "new one");
  EXPECT_EQ(contents("C:\\FILES\\AREA1\\FLH1.BBS", 0), "new one");
  std::filesystem::remove_all(dir / "files/Area1");
  EXPECT_EQ(contents("C:\\FILES\\AREA1\\FLH1.BBS", dos::kPathNotFound), "");
}

TEST_F(SharingTest, PositionalReadsAndWrites) {
  SharedFile file;
  ASSERT_EQ(file.Create(fs, "C:\\KEM\\New.Dat"), 0);
  ASSERT_EQ(file.WriteAt(10, "abc", 3), 0);
  EXPECT_EQ(file.Size(), 13);
  char buffer[16] = {};
  std::size_t got = 0;
  ASSERT_EQ(file.ReadAt(8, buffer, sizeof buffer, got), 0);
  EXPECT_EQ(std::string(buffer, got), std::string("\0\0abc", 5));
  ASSERT_EQ(file.Truncate(11), 0);
  EXPECT_EQ(file.Size(), 11);
  EXPECT_EQ(file.Sync(), 0);
  file.Close();
  EXPECT_EQ(file.ReadAt(0, buffer, 1, got), dos::kFileNotOpen);
  EXPECT_EQ(file.WriteAt(0, "x", 1), dos::kFileNotOpen);
  EXPECT_EQ(file.Size(), -1);

  // Create truncates an existing file.
  ASSERT_EQ(file.Create(fs, "C:\\KEM\\FILES.IDX"), 0);
  EXPECT_EQ(file.Size(), 0);
}

// A temporary name is the program's own: a link planted there is removed, never followed, and
// an earlier file there is replaced by a new one with the mode asked for, whatever the umask.
TEST_F(SharingTest, CreateFreshMakesANewFileWhateverLiesAtTheName) {
  dir.Write("victim", "victim");
  dir.Write("kem/stale.inc", "stale passwords");
  ASSERT_EQ(::chmod((dir / "kem/stale.inc").c_str(), 0644), 0);
  ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "kem/link.idx").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "kem/dangling.idx").c_str()), 0);
  dir.MakeDir("kem/sub.idx");
  const mode_t umask = ::umask(0);
  const struct {
    const char* name;
    std::string host;
    bool ownerOnly;
    int code;
    mode_t mode;
  } cases[] = {
      {"C:\\KEM\\LINK.IDX", "kem/link.idx", false, 0, 0644},
      {"C:\\KEM\\DANGLING.IDX", "kem/dangling.idx", false, 0, 0644},
      {"C:\\KEM\\STALE.INC", "kem/stale.inc", true, 0, 0600},
      {"C:\\KEM\\NEW.INC", "kem/NEW.INC", true, 0, 0600},
      {"C:\\KEM\\SUB.IDX", "kem/sub.idx", false, dos::kAccessDenied, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SharedFile file;
    ASSERT_EQ(file.CreateFresh(fs, c.name, c.ownerOnly), c.code);
    if (c.code != 0) continue;
    ASSERT_EQ(file.WriteAt(0, "new", 3), 0);
    file.Close();
    struct stat st {};
    ASSERT_EQ(::lstat((dir / c.host).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, c.mode);
    EXPECT_EQ(dir.Read(c.host), "new");
  }
  ::umask(umask);
  EXPECT_EQ(dir.Read("victim"), "victim");
  EXPECT_FALSE(dir.Exists("nowhere"));

  // Opened for writing, a temporary file is never reached through a link.
  ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "kem/$em.idx").c_str()), 0);
  SharedFile file;
  EXPECT_NE(file.Open(fs, "C:\\KEM\\$EM.IDX", OpenMode::kReadWriteDenyAll), 0);
  EXPECT_EQ(dir.Read("victim"), "victim");
}

}  // namespace
}  // namespace timbrel::platform
