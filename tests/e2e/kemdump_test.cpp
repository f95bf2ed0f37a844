// kemdump on small databases: a good file set is shown whole, and every file that does not fit
// its format is named with a non-zero exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "text/codec.h"
#include "text/pstring.h"

namespace {

namespace fs = std::filesystem;
using timbrel::PString;

// One finished run of the tool. The status stays -1, which none of the tests expects, when the
// pipe could not be opened or the process did not exit normally.
struct DumpRun {
  int status = -1;
  std::string output;  // stdout and stderr
};

// The command goes through the shell, which splits args at spaces and applies 2>&1, so faults
// printed on standard error can be searched for in the same output. Arguments are not quoted here.
DumpRun Kemdump(const std::string& args) {
  DumpRun run;
  FILE* pipe = ::popen((std::string(KEMDUMP_BINARY) + " " + args + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  // The pipe is read to its end first, so the child is not cut off while it still writes; pclose
  // then waits for it and gives a wait status, not yet an exit code.
  int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Builds one 23-byte index record: name at 0 (a length byte and 12 characters), path number at 13,
// description start at 15 and end at 19. Offsets are written as given, so a test can build a
// record that is wrong.
std::string IndexRecord(const std::string& name, std::uint16_t path, std::int32_t start, std::int32_t end) {
  std::string r(23, '\0');
  auto bytes = timbrel::MutableBytes(reinterpret_cast<std::uint8_t*>(r.data()), r.size());
  timbrel::PutText(bytes, 0, 13, PString<12>(name));
  timbrel::PutU16(bytes, 13, path);
  timbrel::PutI32(bytes, 15, start);
  timbrel::PutI32(bytes, 19, end);
  return r;
}

// Builds one 100-byte alias record: name at 0, path at 13 (a length byte and 60 characters),
// description offsets at 87 and 91, time stamp at 95 and one last byte at 99. Bytes 74 to 86 stay
// zero.
std::string AliasRecord(const std::string& name, const std::string& path, std::int32_t start, std::int32_t end) {
  std::string r(100, '\0');
  auto bytes = timbrel::MutableBytes(reinterpret_cast<std::uint8_t*>(r.data()), r.size());
  timbrel::PutText(bytes, 0, 13, PString<12>(name));
  timbrel::PutText(bytes, 13, 61, PString<60>(path));
  timbrel::PutI32(bytes, 87, start);
  timbrel::PutI32(bytes, 91, end);
  timbrel::PutU32(bytes, 95, 0x1E210000);  // 1 January 1995
  // The alias table test looks for this value in front of the name.
  bytes[99] = 7;
  return r;
}

class KemdumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("timbrel-kemdump-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Write(const std::string& name, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the path is handed to kemdump.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  }
  fs::path dir;
};

// The descriptions are 12 bytes long, so A.ZIP owns 0 to 12 and B.ZIP, from 12 to 12, has an empty
// one: the end offset is exclusive and may equal the file size.
TEST_F(KemdumpTest, ShowsAGoodIndexWithItsDescriptions) {
  auto idx = Write("FILES.IDX", IndexRecord("A.ZIP", 1, 0, 12) + IndexRecord("B.ZIP", 2, 12, 12));
  auto dsc = Write("FILES.DSC", "Hello\rworld\xB0");
  DumpRun table = Kemdump("index " + idx + " " + dsc);
  EXPECT_EQ(table.status, 0) << table.output;
  // CP437 shown as UTF-8, the line break as a visible separator.
  EXPECT_NE(table.output.find("A.ZIP              1           0          12  Hello \xE2\x86\xB5 world\xE2\x96\x91"),
            std::string::npos) << table.output;
  EXPECT_NE(table.output.find("B.ZIP              2          12          12"), std::string::npos);

  DumpRun json = Kemdump("--json --limit 1 index " + idx + " " + dsc);
  EXPECT_EQ(json.status, 0);
  // The count covers the whole index, though the limit leaves just one record shown.
  EXPECT_NE(json.output.find("\"count\": 2"), std::string::npos) << json.output;
  EXPECT_NE(json.output.find("\"description\": \"Hello\\rworld\xE2\x96\x91\""), std::string::npos);
  EXPECT_EQ(json.output.find("B.ZIP"), std::string::npos);  // past the limit
}

// Each case breaks one rule by a little: 25 bytes are one record and 2 over, DescEnd 11 passes a
// 10-byte file by one. Index and alias records are numbered from 0, path records from 1.
TEST_F(KemdumpTest, NamesEveryFileThatDoesNotFitItsFormat) {
  auto dsc = Write("D.DSC", "0123456789");
  struct Case {
    const char* what;
    std::string args;
    std::string fault;
  } cases[] = {
      {"index of a partial record", "index " + Write("P.IDX", IndexRecord("A", 1, 0, 2) + "xx") + " " + dsc,
       "P.IDX: size 25 is not a multiple of the 23-byte record"},
      {"offset past the descriptions", "index " + Write("O.IDX", IndexRecord("A", 1, 4, 11)) + " " + dsc,
       "O.IDX record 0: DescEnd 11 past the end of " + dsc + " (10 bytes)"},
      {"end before start", "index " + Write("E.IDX", IndexRecord("A", 1, 6, 5)) + " " + dsc,
       "E.IDX record 0: DescEnd 5 < DescStart 6"},
      {"name longer than its field", "index " + Write("L.IDX", "\x0D" + IndexRecord("A", 1, 0, 0).substr(1)) + " " + dsc,
       "L.IDX record 0: FileName length 13 exceeds 12"},
      {"path database size", "paths " + Write("F.PTH", std::string(130, '\0')),
       "F.PTH: size 130 is not a multiple of the 128-byte record"},
      {"CD path label", "cdpaths " + Write("C.PTH", std::string(128, '\0') + "\x29" + std::string(40, 'x')),
       "C.PTH record 1: label length 41 exceeds 40"},
      {"alias description offset", "alias " + Write("M.IDX", AliasRecord("NL", "C:\\NL.ZIP", 8, 20)) + " " + dsc,
       "M.IDX record 0: DescEnd 20 past the end of"},
  };
  for (const auto& c : cases) {
    DumpRun run = Kemdump(c.args);
    // Status 1 means a file was read and found at fault; status 2 is for a missing operand or
    // file.
    EXPECT_EQ(run.status, 1) << c.what << "\n" << run.output;
    EXPECT_NE(run.output.find(c.fault), std::string::npos) << c.what << "\n" << run.output;
  }
}

TEST_F(KemdumpTest, ShowsAliasesAndPathDatabases) {
  auto alias = Write("M.IDX", AliasRecord("NODELIST", "C:\\NODES\\NL.ZIP", 0, 4));
  auto adsc = Write("M.DSC", "Nice");
  DumpRun a = Kemdump("alias " + alias + " " + adsc);
  EXPECT_EQ(a.status, 0) << a.output;
  EXPECT_NE(a.output.find("7  NODELIST"), std::string::npos) << a.output;
  EXPECT_NE(a.output.find("C:\\NODES\\NL.ZIP"), std::string::npos);
  EXPECT_NE(a.output.find("1995-01-01 00:00:00"), std::string::npos);
  EXPECT_NE(a.output.find("Nice"), std::string::npos);

  // One CD path record is 169 bytes, 128 for the directory and 41 for the label. The literals are
  // split after the length byte because the D that follows would be read as another hex digit.
  std::string cd(169, '\0');
  cd.replace(0, 7, "\x06" "D:\\CD\\");
  cd.replace(128, 9, "\x08" "Disc one");
  DumpRun c = Kemdump("--json cdpaths " + Write("C.PTH", cd));
  EXPECT_EQ(c.status, 0) << c.output;
  EXPECT_NE(c.output.find("{\"record\": 1, \"directory\": \"D:\\\\CD\\\\\", \"label\": \"Disc one\"}"), std::string::npos)
      << c.output;

  EXPECT_EQ(Kemdump("index " + alias).status, 2);  // a missing operand
  EXPECT_EQ(Kemdump("paths " + (dir / "NONE").string()).status, 2);
  const DumpRun version = Kemdump("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "kemdump 0.91\xC3\x9F" "0906\n");
}

}  // namespace
