// FILEPATH.EZY held in memory, with the separate numbering of hard-disk and CD-ROM paths.
//
// FilePathRecord, 256 bytes:   0  61  Path       length byte + up to 60 characters
//                             61  62  PathLabel  length byte + characters
//                            123   2  Security   16-bit download security level
//                            135   9  Password   EzyCom 1.48 and 1.50: length byte + up to 8
//                                                characters (144 is a minimum age, not read)
//                            138   7  Password   earlier versions: length byte + up to 6 characters
//                            145   1  PathFlags  bit 0 CdRom, bit 1 ShowBad, bit 2 FreePath
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "text/codec.h"
#include "text/pstring.h"
#include "text/text_blocks.h"

namespace timbrel {

struct RunContext;
struct BbsSystem;

// Where a FILEPATH.EZY record keeps its request password, by the installation's version.
enum class PasswordLayout : std::uint8_t {
  kBefore148,  // 138, up to 6 characters
  kFrom148,    // 135, up to 8 characters
};
// VersionText beginning "1.48" or "1.50" has the longer password.
inline PasswordLayout PasswordLayoutOf(std::string_view versionText) {
  return versionText.starts_with("1.48") || versionText.starts_with("1.50") ? PasswordLayout::kFrom148
                                                                             : PasswordLayout::kBefore148;
}

// The record as the file has it.
struct FilePathRecord {
  static constexpr std::size_t kSize = 256;
  std::array<std::uint8_t, kSize> bytes{};

  PString<60> Path() const { return GetText<60>(bytes, 0, 61); }
  PString<61> PathLabel() const { return GetText<61>(bytes, 61, 62); }
  // The same texts where the record holds them.
  std::string_view PathView() const { return PString<60>::Decoded(std::span(bytes).subspan(0, 61)); }
  std::string_view PathLabelView() const { return PString<61>::Decoded(std::span(bytes).subspan(61, 62)); }
  std::uint16_t Security() const { return GetU16(bytes, 123); }
  PString<8> Password(PasswordLayout layout) const {
    if (layout == PasswordLayout::kFrom148) return GetText<8>(bytes, 135, 9);
    return PString<8>(GetText<6>(bytes, 138, 7).View());
  }
  std::uint8_t PathFlags() const { return bytes[145]; }
  bool CdRom() const { return (PathFlags() & 1) != 0; }

  // Writers, for the tools that build an installation.
  void SetPath(const PString<60>& v) { PutText(bytes, 0, 61, v); }
  void SetPathLabel(const PString<61>& v) { PutText(bytes, 61, 62, v); }
  void SetSecurity(std::uint16_t v) { PutU16(bytes, 123, v); }
  void SetPassword(const PString<8>& v, PasswordLayout layout) {
    if (layout == PasswordLayout::kFrom148) PutText(bytes, 135, 9, v);
    else PutText(bytes, 138, 7, PString<6>(v.View()));
  }
  void SetPathFlags(std::uint8_t v) { bytes[145] = v; }
};

// What a node keeps of its record, in the list's text blocks, which never move: the flags, the
// security level, the path's length (and whether a password follows) and the path,
// then the label of a CD-ROM path (only the CD path database writes one) and the password bytes
// when any is set. The node holds where that lies alone.
class FilePathKept {
 public:
  PString<60> Path() const { return PString<60>(PathView()); }
  std::string_view PathView() const { return {text_ + kPathAt, PathSize()}; }  // without a copy
  // Empty for a hard-disk path.
  PString<61> PathLabel() const {
    if (!CdRom()) return {};
    return PString<61>(std::string_view(text_ + LabelAt() + 1, Byte(LabelAt())));
  }
  std::uint16_t Security() const { return static_cast<std::uint16_t>(Byte(kSecurityAt) | Byte(kSecurityAt + 1) << 8); }
  PString<8> Password(PasswordLayout layout) const {
    if ((Byte(kSizesAt) & kPasswordKept) == 0) return {};
    const std::size_t at = CdRom() ? LabelAt() + 1 + Byte(LabelAt()) : LabelAt();
    const auto password = std::span(reinterpret_cast<const std::uint8_t*>(text_) + at, kPasswordSize);
    if (layout == PasswordLayout::kFrom148) return GetText<8>(password, 0, 9);
    return PString<8>(GetText<6>(password, 3, 7).View());
  }
  std::uint8_t PathFlags() const { return Byte(kFlagsAt); }
  bool CdRom() const { return (PathFlags() & 1) != 0; }
  bool ShowBad() const { return (PathFlags() & 2) != 0; }
  bool FreePath() const { return (PathFlags() & 4) != 0; }

 private:
  friend class FilePathList;
  static constexpr std::size_t kFlagsAt = 0, kSecurityAt = 1, kSizesAt = 3, kPathAt = 4;
  // The path has at most 60 characters: the high bit of its length byte tells whether a
  // password follows; a CD-ROM path's flags, that its label does.
  static constexpr std::uint8_t kPathSize = 0x3F, kPasswordKept = 0x80;
  static constexpr std::size_t kPasswordFrom = 135, kPasswordSize = 10;  // both layouts lie within
  static constexpr char kNone[kPathAt] = {};                            // the all-zero record
  std::uint8_t Byte(std::size_t at) const { return static_cast<std::uint8_t>(text_[at]); }
  std::size_t PathSize() const { return Byte(kSizesAt) & kPathSize; }
  std::size_t LabelAt() const { return kPathAt + PathSize(); }
  const char* text_ = kNone;
};

struct FilePathNode {
  std::uint16_t PathNumber = 0;    // within its kind, from 1
  std::uint16_t RecordNumber = 0;  // FILEPATH.EZY record, from 1
  FilePathKept record;
};

class FilePathList {
 public:
  const std::vector<FilePathNode>& Nodes() const { return nodes_; }
  // The node of a record number, or the all-zero node. Direct, no list walk.
  const FilePathNode& FindFilePath(std::uint16_t recordNumber) const;
  // Where a node of this list lies in Nodes(), for tables kept beside them; Nodes().size() for
  // the all-zero node and any other.
  std::size_t IndexOf(const FilePathNode& node) const {
    return &node >= nodes_.data() && &node < nodes_.data() + nodes_.size() ? static_cast<std::size_t>(&node - nodes_.data())
                                                                         : nodes_.size();
  }
  void Append(std::uint16_t pathNumber, std::uint16_t recordNumber, const FilePathRecord& record);
  // Room for `nodes` nodes and the record numbers up to `lastRecord`, taken before the appends.
  void Reserve(std::size_t nodes, std::uint16_t lastRecord);
  void Clear();
  std::uint16_t FilePathCount = 0;
  std::uint16_t CdPathCount = 0;

 private:
  static constexpr std::uint16_t kNoNode = UINT16_MAX;  // at most 65535 records, so nodes
  std::vector<FilePathNode> nodes_;
  std::vector<std::uint16_t> byRecord_;  // record number -> index into nodes_, kNoNode for none
  TextBlocks texts_;
};

// FILEPATH.EZY, every record in use, with the counters on the screen.
FilePathList LoadFilePathList(RunContext& ctx, const BbsSystem& bbs);

}  // namespace timbrel
