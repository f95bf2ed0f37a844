// Alias (magic name) definitions from ALIAS lines and alias list files.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>

#include "text/pstring.h"

namespace timbrel {

struct RunContext;

// One alias definition; index/alias_record.h writes it as the record of ALIASFILE.
struct AliasEntry {
  // In memory the numbers stand first, so that an entry takes no padding: 100 bytes.
  std::int32_t DescStart = 0;
  std::int32_t DescEnd = 0;
  std::uint32_t AliasDate = 0;
  PString<12> AliasName;
  PString<60> AliasPath;
  PString<12> AliasOption;
  std::uint8_t AliasNumber = 0;
};
// In the order of definition. Held in blocks, so that a growing list never copies itself into a
// larger block while the old one is still held.
using AliasList = std::deque<AliasEntry>;

// One definition appended to `list`: an ALIAS line of KEM.CFG, a line of an alias list file.
void AddConfigAlias(RunContext& ctx, std::string_view line, std::uint8_t wordCount, AliasList& list);
void AddListAlias(RunContext& ctx, std::string_view line, std::uint8_t wordCount, AliasList& list);
// Appends the definitions of the file `name`; false when there is no such file.
bool ReadAliasList(RunContext& ctx, std::string_view name, AliasList& list);

}  // namespace timbrel
