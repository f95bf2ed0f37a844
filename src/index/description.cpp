// One file's description: read from the area's description file, reported when damaged,
// cleaned of control characters and colour codes, or the fixed text when there is none.
#include "index/description.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <span>
#include <string>

#include "bbs/bbs_system.h"
#include "frame/exits.h"
#include "frame/log.h"
#include "frame/run_context.h"
#include "frame/screen_layout.h"
#include "frame/stop.h"
#include "platform/dos_error.h"
#include "text/strings.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace timbrel {

namespace {

bool ColourLetter(unsigned char c) {
  switch (c) {
    case 'B': case 'C': case 'G': case 'M': case 'P': case 'R': case 'W': case 'Y':
    case 'b': case 'c': case 'g': case 'm': case 'p': case 'r': case 'w': case 'y':
      return true;
    default:
      return false;
  }
}

bool Digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The length of the colour code starting at k, 0 when none starts there.
std::size_t ColourCodeAt(std::string_view raw, std::size_t k) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(raw[i]); };
  if (at(k) != '|') return 0;
  if (k + 1 < raw.size() && ColourLetter(at(k + 1))) return 2;
  if (k + 2 < raw.size() && (at(k + 1) == '0' || at(k + 1) == '1') && Digit(at(k + 2))) return 3;
  return 0;
}

// The position of the first byte from k on that is not simply copied: a control character
// (CR among them, though it stays), the zero byte, or '|' when colour codes count; the end
// when there is none. Eight bytes are tested at a time: in each word the lowest flagged byte
// is always one of those (a byte above it may be flagged by the borrow, but never one below).
std::size_t NextToLookAt(std::string_view raw, std::size_t k, bool colourCodes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  const std::uint64_t bars = colourCodes ? kOnes * '|' : 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; k + 8 <= raw.size(); k += 8) {
      std::uint64_t word;
      std::memcpy(&word, raw.data() + k, 8);
      std::uint64_t flags = (word - kOnes * 32) & ~word & kHighs;  // bytes below 32
      if (colourCodes) {
        const std::uint64_t x = word ^ bars;
        flags |= (x - kOnes) & ~x & kHighs;  // bytes equal to '|'
      }
      if (flags != 0) return k + static_cast<std::size_t>(std::countr_zero(flags)) / 8;
    }
  }
  for (; k < raw.size(); ++k) {
    const auto c = static_cast<unsigned char>(raw[k]);
    if (c < 32 || (colourCodes && c == '|')) return k;
  }
  return k;
}

// The bytes from k on up to the next that is not simply copied, copied to text + length; k and
// length are moved past them. Where the machine has the instructions for it, sixteen bytes
// are looked at and copied at once: the copy of each short stretch between two bytes that
// need a look cost more than the look. What is copied past such a byte is written over later,
// and stays within the text, which never runs ahead of the raw bytes.
void CopyPlainRun(std::string_view raw, std::size_t& k, char* text, std::size_t& length, bool colourCodes) {
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi8(31), bar = _mm_set1_epi8('|');
  for (; k + 16 <= raw.size(); k += 16, length += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw.data() + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(text + length), v);
    __m128i flags = _mm_cmpeq_epi8(_mm_min_epu8(v, below), v);  // bytes up to 31
    if (colourCodes) flags = _mm_or_si128(flags, _mm_cmpeq_epi8(v, bar));
    if (const int mask = _mm_movemask_epi8(flags); mask != 0) {
      const auto plain = static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
      k += plain;
      length += plain;
      return;
    }
  }
#endif
  const std::size_t next = NextToLookAt(raw, k, colourCodes);
  std::memcpy(text + length, raw.data() + k, next - k);
  length += next - k;
  k = next;
}

// 0 when the whole description lies in the file, otherwise the read error.
int ReadRaw(platform::RecordFile& file, std::int32_t start, std::span<std::uint8_t> raw) {
  if (start < 0) return dos::kReadPastEnd;
  if (raw.empty()) return start > file.FileSize() ? dos::kReadPastEnd : dos::kOk;
  return file.ReadBytes(start, raw).Code();
}

void ReportReadError(RunContext& ctx, const BbsSystem& bbs, platform::RecordFile& file,
                     const FileHeaderRecord& header, std::uint16_t area, int code) {
  const std::string name = header.FileName().Str();
  const std::string start = NumberText(header.DescStart());
  const std::string length = NumberText(header.DescLength());
  WriteMessage(ctx, colour::kError,
               "! \xC0> Error " + NumberText(code) + " (Area " + NumberText(area) + ", File " +
                   name + ", Start " + start + ", Length " + length + ")");
  WriteLog(ctx, LogKind::kProblem,
           "Error " + NumberText(code) + " Reading " + AreaFileName(bbs, area, AreaFile::kDescriptions) +
               ", Filepos " + start + ", Length " + length);
  WriteLog(ctx, LogKind::kProblem,
           "\xC0\xC4\xC4\xC4> FileArea " + NumberText(area) + ", File " + name + ", DescFilesize " +
               NumberText(file.FileSize()) + ", Attr1: " + NumberText(header.Attr1()));
}

}  // namespace

void Description::Assign(std::string_view fixed) {
  length = std::min(fixed.size(), kDescriptionCapacity);
  std::copy_n(fixed.begin(), length, text.begin());
}

std::size_t CleanDescription(std::string_view raw, bool colourCodes, Description& out) {
  raw = raw.substr(0, kDescriptionCapacity);
  char* const text = out.text.data();
  std::size_t length = 0;
  for (std::size_t k = 0; k < raw.size();) {
    CopyPlainRun(raw, k, text, length, colourCodes);
    if (k == raw.size()) break;
    const auto c = static_cast<unsigned char>(raw[k]);
    if (c == '|') {
      const std::size_t code = ColourCodeAt(raw, k);
      if (code == 0) text[length++] = raw[k];
      k += code == 0 ? 1 : code;
    } else if (c == 0) {
      break;
    } else if (c == 13) {
      text[length++] = raw[k++];
    } else {
      k += 2;  // a control character takes the next character with it
    }
  }
  out.length = length;
  return length;
}

DescriptionStatus ReadDescription(RunContext& ctx, const BbsSystem& bbs,
                                  platform::RecordFile* descriptionFile,
                                  const FileHeaderRecord& header, std::uint16_t area,
                                  Description& out) {
  DescriptionStatus status = DescriptionStatus::NoDescription;
  if (descriptionFile != nullptr) {
    std::array<std::uint8_t, kDescriptionCapacity> raw;  // only the bytes read are looked at
    const std::size_t length = std::min<std::size_t>(header.DescLength(), kDescriptionCapacity);
    const int code = ReadRaw(*descriptionFile, header.DescStart(), std::span(raw.data(), length));
    if (code != dos::kOk) {
      ReportReadError(ctx, bbs, *descriptionFile, header, area, code);
      status = DescriptionStatus::ReadError;
    } else {
      return DescriptionOf(header, std::span(raw.data(), length), ctx.ColourCodeFlag, out);
    }
  }
  out.Assign(kNoDescription);
  return status;
}

DescriptionStatus DescriptionOf(const FileHeaderRecord& header, std::span<const std::uint8_t> raw, bool colourCodes,
                                Description& out) {
  if (header.DescLength() < 2) {
    out.Assign(kNoDescription);
    return DescriptionStatus::NoDescription;
  }
  CleanDescription(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()), colourCodes, out);
  return DescriptionStatus::Read;
}

void AppendDescription(RunContext& ctx, platform::RecordFile& database, std::int32_t& offset,
                       std::string_view description, std::string_view setting) {
  if (description.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - offset)) {
    const std::string text = std::string(setting) + " would pass 2 GiB, more than its offsets can hold";
    WriteMessage(ctx, colour::kError, text);
    WriteLog(ctx, LogKind::kProblem, text);
    ExitWithError(ctx, dos::kWriteFault);
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(description.data());
  Check(ctx, database.WriteBytes(offset, std::span(bytes, description.size())));
  offset += static_cast<std::int32_t>(description.size());
}

}  // namespace timbrel
