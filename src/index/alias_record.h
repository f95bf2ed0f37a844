// The alias index record of ALIASFILE, 100 bytes, no header:
//   0  13  AliasName     length byte + up to 12 characters
//  13  61  AliasPath     length byte + up to 60 characters
//  74  13  AliasOption   length byte + up to 12 characters
//  87   4  DescStart     signed offset in ALIASDESCBASE
//  91   4  DescEnd       signed offset just past the description
//  95   4  AliasDate     DOS time in the low word, date in the high word
//  99   1  AliasNumber
// The fields are those of AliasEntry, which config/ fills from the definitions; the codec sits
// here beside the other server records, above config/.
#pragma once

#include <array>
#include <cstdint>

#include "config/alias_list.h"
#include "text/codec.h"

namespace timbrel {

constexpr std::size_t kAliasRecordSize = 100;
inline constexpr TextField kAliasNameField{0, 12};
inline constexpr TextField kAliasPathField{13, 60};
inline constexpr TextField kAliasOptionField{74, 12};

std::array<std::uint8_t, kAliasRecordSize> EncodeAliasRecord(const AliasEntry& entry);
AliasEntry DecodeAliasRecord(Bytes record);

}  // namespace timbrel
