// Alias (magic name) definitions from ALIAS lines and alias list files.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "text/codec.h"
#include "text/pstring.h"

namespace timbrel {

struct RunContext;

// The first 100 bytes of an entry are the alias index record, byte for byte:
//   0  13  AliasName     length byte + up to 12 characters
//  13  61  AliasPath     length byte + up to 60 characters
//  74  13  AliasOption   length byte + up to 12 characters
//  87   4  DescStart     signed, little-endian
//  91   4  DescEnd       signed
//  95   4  AliasDate     DOS time in the low word, date in the high word
//  99   1  AliasNumber
struct AliasEntry {
  static constexpr std::size_t kRecordSize = 100;
  // In memory the numbers stand first, so that an entry takes no padding: 100 bytes.
  std::int32_t DescStart = 0;
  std::int32_t DescEnd = 0;
  std::uint32_t AliasDate = 0;
  PString<12> AliasName;
  PString<60> AliasPath;
  PString<12> AliasOption;
  std::uint8_t AliasNumber = 0;

  void Encode(MutableBytes record) const;  // record.size() == 100; unused bytes zero
  static AliasEntry Decode(Bytes record);
};
using AliasList = std::vector<AliasEntry>;  // in the order of definition

// One definition appended to `list`: an ALIAS line of KEM.CFG, a line of an alias list file.
void AddConfigAlias(RunContext& ctx, std::string_view line, std::uint8_t wordCount, AliasList& list);
void AddListAlias(RunContext& ctx, std::string_view line, std::uint8_t wordCount, AliasList& list);
// Appends the definitions of the file `name`; false when there is no such file.
bool ReadAliasList(RunContext& ctx, std::string_view name, AliasList& list);

}  // namespace timbrel
