// How one fuzz input stands for several files: the pieces between separators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace timbrel::fuzz {

inline constexpr std::string_view kSeparator = "@@NEXT@@";

// The KEM.CFG lines of the eight databases, each at its usual name below C:\KEM.
inline constexpr std::string_view kDatabaseSettings =
    "Database        C:\\KEM\\DATA\\FILES.IDX\r\n"
    "DescBase        C:\\KEM\\DATA\\FILES.DSC\r\n"
    "PathBase        C:\\KEM\\DATA\\FILES.PTH\r\n"
    "CDIndex         C:\\KEM\\CD\\CDFILES.IDX\r\n"
    "CDDescBase      C:\\KEM\\CD\\CDFILES.DSC\r\n"
    "CDPathIndex     C:\\KEM\\CD\\CDFILES.PTH\r\n"
    "AliasFile       C:\\KEM\\ALIAS\\MAGIC.IDX\r\n"
    "AliasDescBase   C:\\KEM\\ALIAS\\MAGIC.DSC\r\n";

// The input cut at every kSeparator into exactly `count` pieces; missing pieces are empty and
// the last piece takes the rest.
std::vector<std::string_view> Pieces(const std::uint8_t* data, std::size_t size, std::size_t count);

}  // namespace timbrel::fuzz
