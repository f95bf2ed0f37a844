// kemdump on databases that may be damaged or planted: every table, dump, check, find and diff
// over a set built from the input. The pieces: options (byte 0: which command, byte 1: the
// --limit, 0 none), lines
// added to a KEM.CFG that names the set (a later line overrides), a find pattern, then the
// eight databases: FILES.IDX, .DSC, .PTH, CDFILES.IDX, .DSC, .PTH, MAGIC.IDX, .DSC. A JSON
// answer must be valid JSON in UTF-8; a table and standard error must hold no control byte.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_site.h"
#include "kemdump/kemdump.h"
#include "properties.h"

using namespace timbrel;
using fuzz::Require;

namespace {

constexpr const char* kDatabases[] = {"KEM/DATA/FILES.IDX", "KEM/DATA/FILES.DSC", "KEM/DATA/FILES.PTH",
                                      "KEM/CD/CDFILES.IDX", "KEM/CD/CDFILES.DSC", "KEM/CD/CDFILES.PTH",
                                      "KEM/ALIAS/MAGIC.IDX", "KEM/ALIAS/MAGIC.DSC"};

struct Answer {
  std::string out, err;
};

Answer Kemdump(std::vector<std::string> args) {
  char* buffer = nullptr;
  std::size_t length = 0;
  std::FILE* stream = ::open_memstream(&buffer, &length);
  if (stream == nullptr) std::abort();
  std::ostringstream err;
  kemdump::Run(args, stream, err);
  std::fclose(stream);
  Answer answer{std::string(buffer, length), err.str()};
  std::free(buffer);
  return answer;
}

void Hold(const std::vector<std::string>& args, bool json) {
  std::vector<std::string> all = args;
  if (json) all.insert(all.begin(), "--json");
  const Answer a = Kemdump(all);
  if (json) Require(fuzz::ValidJson(a.out) || a.out.empty(), "kemdump's JSON", a.out);
  else Require(fuzz::TerminalSafe(a.out), "kemdump's table", a.out);
  Require(fuzz::TerminalSafe(a.err), "kemdump's standard error", a.err);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::FuzzSite site;
  static const bool mapped = [] {
    ::setenv("TIMBREL_DRIVE_C", site.root.c_str(), 1);
    ::unsetenv("TASK");
    return true;
  }();
  (void)mapped;
  const auto pieces = fuzz::Pieces(data, size, 11);
  const std::uint8_t command = pieces[0].empty() ? 0 : static_cast<std::uint8_t>(pieces[0][0]);
  const std::uint8_t limit = pieces[0].size() < 2 ? 0 : static_cast<std::uint8_t>(pieces[0][1]);
  site.Write("KEM/KEM.CFG", std::string(fuzz::kDatabaseSettings) + std::string(pieces[1]));
  std::vector<std::string> host;
  for (std::size_t i = 0; i < 8; ++i) {
    site.Write(kDatabases[i], pieces[3 + i]);
    host.push_back((site.root / kDatabases[i]).string());
  }
  const std::string pattern = pieces[2].empty() ? std::string("*.*") : std::string(pieces[2]);

  const std::vector<std::vector<std::string>> commands = {
      {"check", "C:\\KEM"},
      {"find", "C:\\KEM", pattern},
      {"diff", "C:\\KEM", "C:\\KEM"},
      {"index", host[0], host[1], host[2]},
      {"cdindex", host[3], host[4], host[5]},
      {"index", host[3], host[4]},
      {"paths", host[2]},
      {"cdpaths", host[5]},
      {"alias", host[6], host[7]},
      {"diff", host[0], host[3], host[1], host[4]},
      {"diff", host[0], host[6]},
  };
  // One command an input: all of them each time made an input take a tenth of a second.
  std::vector<std::string> args = commands[command % commands.size()];
  if (limit != 0) args.insert(args.begin(), {"--limit", std::to_string(limit - 1)});
  Hold(args, false);
  Hold(args, true);
  return 0;
}
