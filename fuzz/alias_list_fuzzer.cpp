// Alias definitions: the file as an alias list, and each of its lines as an ALIAS line of
// KEM.CFG. Every entry must come back unchanged from its 100-byte index record.
#include <array>
#include <cstdlib>

#include "config/alias_list.h"
#include "fuzz_site.h"
#include "index/alias_record.h"
#include "platform/files.h"
#include "text/strings.h"
#include "text/words.h"

using namespace timbrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::FuzzSite site;
  site.Clear();
  site.Write("ALIAS.LST", std::string_view(reinterpret_cast<const char*>(data), size));
  RunContext& ctx = site.Context({"C:\\", "-DEBUG"});
  ctx.options.DebugMode = true;
  AliasList list;
  fuzz::UntilStop([&] {
    ReadAliasList(ctx, "C:\\ALIAS.LST", list);
    platform::TextReader reader;
    Check(ctx, reader.Open(ctx.files, "C:\\ALIAS.LST"));
    for (std::string line; reader.ReadLine(line);) {
      const std::string upper = UpperCase(line);
      const BlankWords words(upper);
      if (words.Count() >= 2) AddConfigAlias(ctx, words, list);
    }
  });

  for (const AliasEntry& entry : list) {
    const AliasEntry back = DecodeAliasRecord(EncodeAliasRecord(entry));
    if (back.AliasName != entry.AliasName || back.AliasPath != entry.AliasPath ||
        back.AliasOption != entry.AliasOption || back.AliasDate != entry.AliasDate ||
        back.AliasNumber != entry.AliasNumber || back.DescStart != entry.DescStart ||
        back.DescEnd != entry.DescEnd)
      std::abort();
  }
  return 0;
}
