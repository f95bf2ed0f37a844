// Record files through their read-ahead window and gathered writes, and what a failing write of
// a record or text file reports.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "host_dir.h"
#include "platform/dos_error.h"
#include "platform/files.h"

namespace timbrel::platform {
namespace {

using testing::DriveC;
using testing::HostDir;

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7) % 251);
  return bytes;
}

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

class FilesTest : public ::testing::Test {
 protected:
  HostDir dir;
  DosFileSystem fs{DriveC(dir), "/"};

  // An empty file opened deny-all, as a database being written.
  void CreateOpen(RecordFile& file, const char* name, std::uint16_t recordSize) {
    SharedFile created;
    ASSERT_EQ(created.Create(fs, name), 0);
    created.Close();
    ASSERT_EQ(file.Open(fs, name, OpenMode::kReadWriteDenyAll, recordSize), 0);
  }
};

TEST_F(FilesTest, SequentialRecordsAcrossTheWindowAndTheShortLastOne) {
  // 200000 bytes: records of 23 bytes straddle every 64 KiB window boundary; the last is short.
  const std::string content = Pattern(200000);
  dir.Write("DATA.BIN", content);
  RecordFile file;
  ASSERT_EQ(file.Open(fs, "C:\\DATA.BIN", OpenMode::kReadDenyNone, 23), 0);
  EXPECT_EQ(file.WholeRecords(), 200000 / 23);
  std::vector<std::uint8_t> record(23);
  for (std::uint32_t i = 0; i < 200000 / 23; ++i) {
    ASSERT_EQ(file.Read(i, record), 0) << i;
    ASSERT_EQ(std::string(record.begin(), record.end()), content.substr(i * 23, 23)) << i;
  }
  EXPECT_EQ(file.Read(200000 / 23, record), dos::kReadPastEnd);
  EXPECT_EQ(file.Read(200000, record), dos::kReadPastEnd);

  // Backwards, and a read larger than the window.
  ASSERT_EQ(file.Read(3, record), 0);
  EXPECT_EQ(std::string(record.begin(), record.end()), content.substr(69, 23));
  std::vector<std::uint8_t> big(100000);
  ASSERT_EQ(file.ReadBytes(50000, big), 0);
  EXPECT_EQ(std::string(big.begin(), big.end()), content.substr(50000, 100000));
  big.resize(150001);
  EXPECT_EQ(file.ReadBytes(50000, big), dos::kReadPastEnd);

  // A read-ahead smaller than a record, and one that holds a record and a half.
  for (std::size_t window : {std::size_t{16}, std::size_t{35}}) {
    file.SetReadAhead(window);
    for (std::uint32_t i : {0u, 1u, 2u, 4000u, 3u, 200000u / 23 - 1}) {
      ASSERT_EQ(file.Read(i, record), 0) << window << " " << i;
      EXPECT_EQ(std::string(record.begin(), record.end()), content.substr(i * 23, 23)) << window << " " << i;
    }
    EXPECT_EQ(file.Read(200000 / 23, record), dos::kReadPastEnd) << window;
  }
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(file.Read(0, record), dos::kFileNotOpen);
}

TEST_F(FilesTest, WritesAreReadBackBeforeAndAfterTheyReachTheDisk) {
  RecordFile file;
  CreateOpen(file, "C:\\$EM.IDX", 100);
  std::vector<std::uint8_t> record(100);
  for (std::uint32_t i = 0; i < 1000; ++i) {
    std::fill(record.begin(), record.end(), static_cast<std::uint8_t>(i));
    ASSERT_EQ(file.Write(i, record), 0);
  }
  EXPECT_EQ(file.FileSize(), 100000);
  for (std::uint32_t i : {0u, 654u, 999u}) {
    ASSERT_EQ(file.Read(i, record), 0);
    EXPECT_EQ(record[0], static_cast<std::uint8_t>(i));
    EXPECT_EQ(record[99], static_cast<std::uint8_t>(i));
  }

  // A window read while a write was pending must not hide that write, nor one made later.
  ASSERT_EQ(file.Flush(), 0);
  ASSERT_EQ(file.WriteBytes(1000, Bytes("pending")), 0);
  ASSERT_EQ(file.Read(0, record), 0);
  std::vector<std::uint8_t> text(7);
  ASSERT_EQ(file.ReadBytes(1000, text), 0);
  EXPECT_EQ(std::string(text.begin(), text.end()), "pending");
  ASSERT_EQ(file.WriteBytes(500, Bytes("later")), 0);
  text.resize(5);
  ASSERT_EQ(file.ReadBytes(500, text), 0);
  EXPECT_EQ(std::string(text.begin(), text.end()), "later");
  ASSERT_EQ(file.WriteBytes(0, std::vector<std::uint8_t>(70000, 'w')), 0);  // past the buffer
  ASSERT_EQ(file.ReadBytes(500, text), 0);
  EXPECT_EQ(std::string(text.begin(), text.end()), "wwwww");
  ASSERT_EQ(file.WriteBytes(500, Bytes("later")), 0);
  ASSERT_EQ(file.WriteBytes(1000, Bytes("pending")), 0);

  // Out of order and beyond the end: the gap reads as zeros.
  ASSERT_EQ(file.WriteBytes(200000, Bytes("end")), 0);
  ASSERT_EQ(file.WriteBytes(3, Bytes("start")), 0);
  EXPECT_EQ(file.FileSize(), 200003);
  EXPECT_EQ(file.Close(), 0);

  const std::string disk = dir.Read("$EM.IDX");
  ASSERT_EQ(disk.size(), 200003u);
  EXPECT_EQ(disk.substr(0, 10), "wwwstartww");
  EXPECT_EQ(disk.substr(69990, 20), std::string(10, 'w') + std::string(10, static_cast<char>(700 % 256)));
  EXPECT_EQ(disk.substr(500, 5), "later");
  EXPECT_EQ(disk.substr(1000, 7), "pending");
  EXPECT_EQ(disk.substr(99900, 100), std::string(100, static_cast<char>(999 % 256)));
  EXPECT_EQ(disk.substr(100000, 10), std::string(10, '\0'));
  EXPECT_EQ(disk.substr(200000), "end");
}

TEST_F(FilesTest, ALostWriteIsReported) {
  dir.Write("DATA.BIN", "abc");
  RecordFile file;
  ASSERT_EQ(file.Open(fs, "C:\\DATA.BIN", OpenMode::kReadDenyNone, 1), 0);
  EXPECT_EQ(file.WriteBytes(0, Bytes("x")), 0);  // gathered, not yet written
  EXPECT_EQ(file.Close(), dos::kWriteFault);
  EXPECT_EQ(dir.Read("DATA.BIN"), "abc");

  // A full disk, played by a file size limit in a child process.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit {1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int result = 0;
    RecordFile records;
    SharedFile created;
    if (created.Create(fs, "C:\\FULL.IDX") != 0) ::_exit(90);
    created.Close();
    if (records.Open(fs, "C:\\FULL.IDX", OpenMode::kReadWriteDenyAll, 1) != 0) ::_exit(91);
    if (records.WriteBytes(0, std::vector<std::uint8_t>(2000, 'r')) != 0) ::_exit(92);
    if (records.Close() == dos::kWriteFault) result |= 1;
    TextWriter text;
    if (text.Create(fs, "C:\\FULL.TXT") != 0) ::_exit(93);
    for (int i = 0; i < 200; ++i) (void)text.WriteLine("a line of text");  // kept for Close
    if (text.Close() == dos::kWriteFault) result |= 2;
    ::_exit(result);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

}  // namespace
}  // namespace timbrel::platform
