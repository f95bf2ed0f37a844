// Text files by the program's line rules: read in chunks and split at CR (with an LF behind it)
// or at a lone LF, written with CR LF line ends through one buffer.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/dos_error.h"
#include "platform/files.h"

namespace timbrel::platform {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kMaxLine = 255;
constexpr std::uint8_t kEndOfFile = 26;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Where in [begin, end) a line or the file ends: CR, LF or character 26. Lines run to tens of
// characters, so eight bytes are tested at a time for the three (x has a zero byte exactly when
// (x - 0x01..01) & ~x & 0x80..80 is not zero), and the eight that hold one byte by byte.
const std::uint8_t* LineStop(const std::uint8_t* begin, const std::uint8_t* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  const auto holds = [](std::uint64_t eight, std::uint8_t c) {
    const std::uint64_t x = eight ^ (kOnes * c);
    return ((x - kOnes) & ~x & kHighs) != 0;
  };
  for (std::uint64_t eight = 0; end - begin >= 8; begin += 8) {
    std::memcpy(&eight, begin, 8);
    if (holds(eight, '\r') || holds(eight, '\n') || holds(eight, kEndOfFile)) break;
  }
  return std::find_if(begin, end, [](std::uint8_t c) { return c == '\r' || c == '\n' || c == kEndOfFile; });
}

}  // namespace

Status TextReader::Open(const DosFileSystem& fs, std::string_view name) {
  Close();
  Status opened = file_.Open(fs, name, OpenMode::kReadDenyNone);
  // Lines the run itself appends (an alias list that is also the log) are not read back, or
  // the reading would never end.
  end_ = opened.Ok() ? file_.Size() : 0;
  return opened;
}

bool TextReader::Fill() {
  if (at_ < buffer_.size()) return true;
  buffer_.resize(static_cast<std::size_t>(std::clamp<std::int64_t>(end_ - pos_, 0, kChunk)));
  at_ = 0;
  std::size_t got = 0;
  error_ = file_.ReadAt(pos_, buffer_.data(), buffer_.size(), got);
  buffer_.resize(error_.Ok() ? got : 0);
  pos_ += static_cast<std::int64_t>(buffer_.size());
  return !buffer_.empty();
}

bool TextReader::ReadLine(std::string& line) {
  line.clear();
  if (ended_ || !file_.IsOpen()) return false;
  if (pos_ == 0 && Fill()) {
    // A Linux editor may start the file with a UTF-8 byte-order mark; it is no part of a line.
    const std::string_view head(reinterpret_cast<const char*>(buffer_.data()),
                                std::min(buffer_.size(), kByteOrderMark.size()));
    if (head == kByteOrderMark) at_ = head.size();
  }
  for (;;) {
    if (!Fill()) {
      // The text behind the last CR is a line of its own when it holds anything.
      ended_ = true;
      return error_.Ok() && !line.empty();
    }
    // The line's text up to its end in this chunk goes over at once.
    const std::uint8_t* const begin = buffer_.data() + at_;
    const std::uint8_t* const end = buffer_.data() + buffer_.size();
    const std::uint8_t* const stop = LineStop(begin, end);
    const auto taken = static_cast<std::size_t>(stop - begin);
    line.append(reinterpret_cast<const char*>(begin), std::min(taken, kMaxLine - line.size()));
    at_ += taken;
    if (stop == end) continue;
    const std::uint8_t c = *stop;
    if (c == kEndOfFile) {
      ended_ = true;
      return !line.empty();
    }
    ++at_;
    if (c == '\r' && Fill() && buffer_[at_] == '\n') ++at_;
    return true;  // CR, CR LF, or LF as a Linux editor ends a line
  }
}

void TextReader::Close() {
  (void)file_.Close();
  buffer_.clear();
  at_ = 0;
  pos_ = 0;
  end_ = 0;
  ended_ = false;
  error_ = Status();
}

// A list the run keeps is closed and checked before this; what is left here belongs to a run
// that stops anyway.
TextWriter::~TextWriter() { (void)Flush(); }

Status TextWriter::Create(const DosFileSystem& fs, std::string_view name, bool ownerOnly) {
  if (Status closed = Close(); !closed.Ok()) return closed;
  return file_.CreateFresh(fs, name, ownerOnly);
}

Status TextWriter::WriteLine(std::string_view line) {
  if (!file_.IsOpen()) return dos::kFileNotOpen;
  buffer_ += line;
  buffer_ += "\r\n";
  if (buffer_.size() >= kChunk) return Flush();
  return error_;
}

Status TextWriter::Flush() {
  if (buffer_.empty() || !file_.IsOpen()) return error_;
  if (Status written = file_.WriteAt(pos_, buffer_.data(), buffer_.size()); written.Ok())
    pos_ += static_cast<std::int64_t>(buffer_.size());
  else if (error_.Ok())  // the first failure is the one to tell
    error_ = std::move(written).AsWriteFault();
  buffer_.clear();
  return error_;
}

Status TextWriter::Sync() {
  if (!file_.IsOpen()) return dos::kFileNotOpen;
  if (Flush().Ok())
    if (Status synced = file_.Sync(); !synced.Ok()) error_ = std::move(synced).AsWriteFault();
  return error_;
}

Status TextWriter::Close() {
  Status status = Flush();  // the first failure since the creation, if any
  if (Status closed = file_.Close(); !closed.Ok() && status.Ok()) status = std::move(closed).AsWriteFault();
  buffer_.clear();
  pos_ = 0;
  error_ = Status();
  return status;
}

}  // namespace timbrel::platform
