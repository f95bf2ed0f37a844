// Descriptions: cleaning of colour codes and control characters, the reads at a header's
// offsets, the fallback text and the report of a damaged description.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>

#include "index/description.h"
#include "index_site.h"

namespace timbrel {
namespace {

using testing::IndexSite;
using namespace std::string_literals;

// A control character other than the carriage return takes the byte after it along. In
// "one\r\ntwo" the line feed removes the "t", which leaves "one\rwo"; in "\x1A\0rest" the zero
// byte is removed in this way and so does not end the text.
TEST(CleanDescription, RemovesColourCodesAndControlCharacters) {
  const struct {
    std::string raw;
    bool colourCodes;
    std::string clean;
  } cases[] = {
      {"|05Hello|b world", true, "Hello world"},
      {"|05Hello|b world", false, "|05Hello|b world"},
      {"|2x", true, "|2x"},
      {"|19|20|Y|y|Q", true, "|20|Q"},
      {"end|", true, "end|"},
      {"end|1", true, "end|1"},  // a code that would run past the end is no code
      {"one\r\ntwo", true, "one\rwo"},
      {"one\x01\x7F" "x", false, "onex"},
      {"cut\0here"s, false, "cut"},
      {"\x1A\0rest"s, false, "rest"},  // the zero byte went with the control character
      {"last\x1B", false, "last"},
      {"\xB0\xDB box", false, "\xB0\xDB box"},
  };
  for (const auto& c : cases) {
    Description out;
    // Fills the buffer with stale bytes, so that a wrong length shows up as "#" in the view.
    out.text.fill('#');
    EXPECT_EQ(CleanDescription(c.raw, c.colourCodes, out), c.clean.size()) << c.raw;
    EXPECT_EQ(std::string(out.View()), c.clean) << c.raw;
  }
}

// The rules one byte at a time, against which the cleaning that copies whole runs is held.
std::string CleanedByteByByte(std::string_view raw, bool colourCodes) {
  // The limit applies to the raw bytes, before anything is removed. Codes within the first
  // kDescriptionCapacity bytes therefore make the result shorter and do not let later bytes move
  // up.
  raw = raw.substr(0, kDescriptionCapacity);
  std::string clean;
  for (std::size_t k = 0; k < raw.size();) {
    // The unsigned type matters: as a signed char, 0xB0 would be negative, pass the test for less
    // than 32 and be dropped as a control character.
    const auto c = static_cast<unsigned char>(raw[k]);
    // Colour codes are tested first, and a bar that begins no complete code falls through to the
    // copy at the end. So "|20" and "|Q" stay as they are, and "end|1" keeps its last two bytes.
    if (colourCodes && c == '|' && k + 1 < raw.size() && std::string_view("BCGMPRWYbcgmprwy").find(raw[k + 1]) != std::string_view::npos) {
      k += 2;
    } else if (colourCodes && c == '|' && k + 2 < raw.size() && (raw[k + 1] == '0' || raw[k + 1] == '1') &&
               raw[k + 2] >= '0' && raw[k + 2] <= '9') {
      k += 3;
    } else if (c == 0) {
      break;
    } else if (c < 32 && c != 13) {
      // The step of two may pass the end when the control character is the last byte; the loop
      // condition then ends the loop.
      k += 2;
    } else {
      clean += raw[k++];
    }
  }
  return clean;
}

// Runs of every length around the eight- and sixteen-byte steps, with the bytes that need care
// at every place in them, in buffers that held a longer description before.
TEST(CleanDescription, CopiesRunsAsTheByteRulesDo) {
  // The pieces sit at the edges of the rules: 0x1F and the space on either side of 32, and "{" and
  // "}" right beside the bar in the character set. Broken codes such as "|1" can be completed by
  // the piece that follows, as "|1" and "0" make "|10".
  const char pieces[][4] = {"|", "|1", "|19", "|b", "|x", "\r", "\n", "\x01", "\x1F", " ", "\x7F",
                            "\xFF", "\xB3", "{", "}", "A", "0", "1"};
  // A fixed start value makes each run of the test use the same texts, so a failure can be
  // repeated.
  std::uint64_t state = 1995;
  auto next = [&state](std::size_t n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The shift drops the low bits, which repeat after short periods in a generator of this kind.
    return static_cast<std::size_t>((state >> 33) % n);
  };
  Description out;
  for (int round = 0; round < 4000; ++round) {
    std::string raw;
    // The first 3000 rounds aim at 0 to 39 bytes, the last 1000 at 2000 to 2199. The loop below
    // appends whole pieces, so a text can come out a few bytes longer than its target.
    const std::size_t size = round < 3000 ? next(40) : 2000 + next(200);
    while (raw.size() < size) raw += next(4) == 0 ? std::string(pieces[next(std::size(pieces))]) : "abcdefgh"s.substr(next(8));
    // About one text in fifty gets a zero byte at a random place, which covers both the early end
    // and the zero byte that a control character takes along.
    if (!raw.empty() && next(50) == 0) raw[next(raw.size())] = '\0';
    for (bool colourCodes : {false, true}) {
      // Fills the buffer to its capacity before each comparison, so that bytes left from a longer
      // text cannot go unnoticed.
      CleanDescription(std::string(kDescriptionCapacity, '#'), false, out);
      const std::size_t length = CleanDescription(raw, colourCodes, out);
      ASSERT_EQ(std::string(out.View()), CleanedByteByByte(raw, colourCodes)) << raw << " " << colourCodes;
      ASSERT_EQ(length, out.length);
    }
  }
}

// The area's description file C:\EZY\FILEBASE\AREA1\FLT00007.BBS with the given bytes.
struct DescriptionFile {
  // The file is written after Install and before the open, so the open handle sees exactly these
  // bytes. The record size 1 makes its positions byte offsets, as the headers give them. EXPECT is
  // used because the fatal ASSERT macros cannot stand in a constructor.
  explicit DescriptionFile(std::string bytes) {
    site.Install();
    site.bed.WriteFile("EZY/FILEBASE/AREA1/FLT00007.BBS", bytes);
    EXPECT_EQ(file.Open(*site.bed.files, "C:\\EZY\\FILEBASE\\AREA1\\FLT00007.BBS",
                        platform::OpenMode::kReadDenyNone, 1),
              0);
  }
  // Builds a header with a fixed name and attribute, which come back in the error texts as
  // TOOLS.ZIP and Attr1: 4. With available false the reader gets a null file and answers with the
  // fallback text.
  DescriptionStatus Read(std::int32_t start, std::uint16_t length, Description& out,
                         bool available = true) {
    FileHeaderRecord header;
    header.SetDescStart(start);
    header.SetDescLength(length);
    header.SetAttr1(4);
    header.SetFileName("TOOLS.ZIP");
    return ReadDescription(site.ctx(), site.ezy, available ? &file : nullptr, header, 7, out);
  }
  // The site is declared before the file and so destroyed after it; the file must not outlive the
  // file system it was opened on.
  IndexSite site;
  platform::RecordFile file;
};

TEST(ReadDescription, ReadsTheHeadersRun) {
  // Offsets 0 and 10 begin the two texts, 20 to 23 hold four control characters, and the 2100
  // letters begin at 24, which makes 2124 bytes. The last of the cases starts exactly at the end
  // with length 0, which counts as no description and not as damage.
  const std::string bytes = "0123456789Second one\x01\x02\x03\x04" + std::string(2100, 'x');
  const struct {
    std::int32_t start;
    std::uint16_t length;
    bool available;
    std::string text;
    DescriptionStatus status;
  } cases[] = {
      {0, 10, true, "0123456789", DescriptionStatus::Read},
      {10, 10, true, "Second one", DescriptionStatus::Read},
      {20, 4, true, "", DescriptionStatus::Read},  // only control characters
      {0, 1, true, std::string(kNoDescription), DescriptionStatus::NoDescription},
      {0, 0, true, std::string(kNoDescription), DescriptionStatus::NoDescription},
      {0, 10, false, std::string(kNoDescription), DescriptionStatus::NoDescription},
      {24, 2100, true, std::string(2048, 'x'), DescriptionStatus::Read},
      {static_cast<std::int32_t>(bytes.size()), 0, true, std::string(kNoDescription),
       DescriptionStatus::NoDescription},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "," + std::to_string(c.length));
    // A new site for each case, so that the check for no messages sees just the read under test.
    DescriptionFile f(bytes);
    Description out;
    EXPECT_EQ(f.Read(c.start, c.length, out, c.available), c.status);
    EXPECT_EQ(std::string(out.View()), c.text);
    EXPECT_TRUE(f.site.Messages().empty());
  }
}

TEST(ReadDescription, ReportsADamagedDescription) {
  const struct {
    std::int32_t start;
    // Against a file of 20 bytes: a start past the end, a run from 15 to 25 that crosses it, a
    // negative start, and a start of 30 with length 0. The length 0 does not excuse a start past
    // the end, whereas a start at the very end is accepted.
    std::uint16_t length;
  } cases[] = {{25, 2}, {15, 10}, {-4, 10}, {30, 0}};
  for (const auto& c : cases) {
    const std::string start = std::to_string(c.start), length = std::to_string(c.length);
    SCOPED_TRACE(start + "," + length);
    DescriptionFile f("twenty bytes of text");
    Description out;
    EXPECT_EQ(f.Read(c.start, c.length, out), DescriptionStatus::ReadError);
    EXPECT_EQ(std::string(out.View()), kNoDescription);
    EXPECT_EQ(f.site.Messages(),
              (std::vector<std::string>{testing::U(
                  "! \xC0> Error 100 (Area 7, File TOOLS.ZIP, Start " + start + ", Length " + length + ")")}));
    EXPECT_EQ(f.site.Log(),
              (std::vector<std::string>{
                  "! Error 100 Reading C:\\EZY\\FILEBASE\\AREA1\\FLT00007.BBS, Filepos " + start +
                      ", Length " + length,
                  "! \xC0\xC4\xC4\xC4> FileArea 7, File TOOLS.ZIP, DescFilesize 20, Attr1: 4"}));
  }
}

// The server reads the offsets as signed 32-bit numbers: the last description that still ends
// within them is written, the one that would pass them stops the run with nothing written.
TEST(AppendDescription, StopsBeforeTheOffsetsWouldPass2GiB) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  IndexSite site;
  site.Install();
  site.bed.WriteFile("KEM/$EM.DSC", "");
  platform::RecordFile database;
  ASSERT_EQ(database.Open(*site.bed.files, "C:\\KEM\\$EM.DSC", platform::OpenMode::kReadWriteDenyAll, 1), 0);
  Description description;
  description.Assign("0123456789");

  // Ten bytes from kMax - 10 end exactly at 2147483647, the largest offset that fits. One place
  // further on they would end at 2147483648, which a signed 32-bit number cannot hold.
  std::int32_t offset = kMax - 10;
  AppendDescription(site.ctx(), database, offset, description.View(), "DESCBASE");
  EXPECT_EQ(offset, kMax);
  EXPECT_EQ(database.FileSize(), kMax);
  offset = kMax - 9;
  EXPECT_EQ(site.bed.StopLevel([&] { AppendDescription(site.ctx(), database, offset, description.View(), "DESCBASE"); }),
            101);
  // The refusal comes before the write and before the offset moves, so both the offset and the
  // file size are still what they were.
  EXPECT_EQ(offset, kMax - 9);
  EXPECT_EQ(database.FileSize(), kMax);
  const std::string text = "DESCBASE would pass 2 GiB, more than its offsets can hold";
  EXPECT_TRUE(site.Shown(text));
  EXPECT_TRUE(site.Logged("! " + text));
  EXPECT_TRUE(site.Shown("Exiting with Error 101"));
  // Closed first and then deleted, because the file now has a size of almost 2 GiB.
  EXPECT_EQ(database.Close(), 0);
  std::filesystem::remove(site.bed.Host("KEM/$EM.DSC"));
}

}  // namespace
}  // namespace timbrel
