// Text files: the line rules of the reader, CR LF from the writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_dir.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "support/faulty_files.h"

namespace timbrel::platform {
namespace {

using testing::DriveC;
using testing::HostDir;

class TextFileTest : public ::testing::Test {
 protected:
  HostDir dir;
  DosFileSystem fs{DriveC(dir), "/"};
};

std::vector<std::string> EmptyLinesThen(std::size_t empty, std::vector<std::string> last) {
  std::vector<std::string> lines(empty);
  lines.insert(lines.end(), last.begin(), last.end());
  return lines;
}

TEST_F(TextFileTest, TextLinesFollowTheLineRules) {
  // Lines of 0 to 17 bytes, so that their ends fall at every place of the eight bytes looked at
  // together, made of bytes next to the three that end a line (one off, or the high bit set).
  std::string nearEnds, lastByZ = "01234567890\x1A" + std::string(16, 'X');
  std::vector<std::string> nearLines;
  const std::string near("\x8D\x8A\x9A\x0C\x0E\x0B\x19\x1B\xFF\x00" "abcdefg", 17);
  for (std::size_t n = 0; n <= 17; ++n) {
    std::string text;
    for (std::size_t k = 0; k < n; ++k) text += near[(k + n) % near.size()];
    nearEnds += text + (n % 3 == 0 ? "\r\n" : n % 3 == 1 ? "\n" : "\r");
    nearLines.push_back(text);
  }
  struct Case {
    const char* label;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR, CR LF and a lone LF", "A\rB\r\nC\nD\r", {"A", "B", "C", "D"}},
      {"LF lines", "A\nB\n\nC", {"A", "B", "", "C"}},
      {"LF then CR", "A\n\rB", {"A", "", "B"}},
      {"byte-order mark skipped", "\xEF\xBB\xBF" "A\r\nB\n", {"A", "B"}},
      {"byte-order mark alone", "\xEF\xBB\xBF", {}},
      {"byte-order mark only at the start", "A\n\xEF\xBB\xBF" "B\n", {"A", "\xEF\xBB\xBF" "B"}},
      {"part of a mark stays", "\xEF\xBB" "A\n", {"\xEF\xBB" "A"}},
      {"long LF line cut, rest skipped", std::string(300, 'x') + "\nNEXT\n", {std::string(255, 'x'), "NEXT"}},
      {"empty lines", "A\r\n\r\n\rB\r\n", {"A", "", "", "B"}},
      {"no CR at the end", "A\r\nlast", {"A", "last"}},
      {"^Z ends the file", std::string("A\r\n\x1A" "B\r\n"), {"A"}},
      {"^Z inside a line", std::string("AB\x1A" "CD\r\n"), {"AB"}},
      {"LF after CR at the end", "A\r\n", {"A"}},
      {"empty file", "", {}},
      {"long line cut, rest skipped", std::string(300, 'x') + "yyy\r\nNEXT\r\n",
       {std::string(255, 'x'), "NEXT"}},
      // The CR ends the first buffer and its LF starts the next one.
      {"CR LF across a buffer", std::string(65535, 'a') + "\r\nb", {std::string(255, 'a'), "b"}},
      // A line begun in the first buffer ends in the next one, and so does the file, at a ^Z.
      {"line across a buffer", std::string(65534, '\n') + "WXYZ\r\nV\x1A", EmptyLinesThen(65534, {"WXYZ", "V"})},
      {"ends at every place of eight bytes", nearEnds, nearLines},
      {"^Z past the first eight bytes", lastByZ, {"01234567890"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    dir.Write("KEM.CFG", c.bytes);
    TextReader reader;
    ASSERT_EQ(reader.Open(fs, "c:\\kem.cfg"), 0);
    std::vector<std::string> lines;
    std::string line;
    while (reader.ReadLine(line)) lines.push_back(line);
    EXPECT_EQ(lines, c.lines);
    EXPECT_FALSE(reader.ReadLine(line));
    EXPECT_EQ(reader.Error(), 0);
  }
  TextReader missing;
  EXPECT_EQ(missing.Open(fs, "C:\\NONE.CFG"), dos::kFileNotFound);
  std::string line;
  EXPECT_FALSE(missing.ReadLine(line));
}

TEST_F(TextFileTest, TextWriterEndsLinesWithCrLf) {
  TextWriter writer;
  EXPECT_EQ(writer.WriteLine("not open"), dos::kFileNotOpen);
  ASSERT_EQ(writer.Create(fs, "C:\\CHECK.LST"), 0);
  EXPECT_EQ(writer.WriteLine("C:\\FILES\\"), 0);
  EXPECT_EQ(writer.WriteLine(""), 0);
  const std::string longLine(70000, 'z');  // more than the buffer holds
  EXPECT_EQ(writer.WriteLine(longLine), 0);
  EXPECT_EQ(writer.Sync(), 0);
  EXPECT_EQ(writer.WriteLine("end"), 0);
  EXPECT_EQ(writer.Close(), 0);
  EXPECT_EQ(dir.Read("CHECK.LST"), "C:\\FILES\\\r\n\r\n" + longLine + "\r\nend\r\n");
}

// A list is checked at its end: the write that failed stays the writer's answer, with what
// failed, through the lines after it and the close.
TEST_F(TextFileTest, AFailedWriteIsTheWritersAnswerUpToItsClose) {
  ::timbrel::testing::FaultyFiles faulty;
  const DosFileSystem failing(DriveC(dir), "/", faulty);
  TextWriter writer;
  ASSERT_TRUE(writer.Create(failing, "C:\\CHECK.LST").Ok());
  faulty.failAt = faulty.calls.size() + 1;
  EXPECT_TRUE(writer.WriteLine("C:\\FILES\\").Ok());  // not written yet
  EXPECT_EQ(writer.Flush(), dos::kWriteFault);
  for (const Status& answer : {writer.WriteLine("C:\\MORE\\"), writer.Sync(), writer.Close()}) {
    EXPECT_EQ(answer, dos::kWriteFault);
    ASSERT_NE(answer.Failure(), nullptr);
    EXPECT_EQ(Describe(*answer.Failure()),
              "cannot write C:\\CHECK.LST (" + (dir / "CHECK.LST") + "): No space left on device");
  }
}

}  // namespace
}  // namespace timbrel::platform
