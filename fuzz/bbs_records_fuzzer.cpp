// EzyCom's own records as the program finds them: CONFIG.EZY, CONSTANT.EZY and FILEPATH.EZY
// (the first three pieces), and a task number text for -N (the fourth). The files are written
// over the same three names each time; nothing below reads or writes any other.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bbs/bbs_system.h"
#include "bbs/file_path_list.h"
#include "fuzz_site.h"
#include "text/codec.h"

using namespace timbrel;

namespace {

// Every area's two files are looked up at the start of a run, a few microseconds each here;
// more areas are the same work again, and 65,535 of them made an input take half a second.
// The names of the areas asked for are still made below.
constexpr std::uint16_t kMostAreasLookedUp = 8;

std::string WithAreasCapped(std::string_view constant, std::uint16_t& asked) {
  std::string bytes(constant);
  const std::size_t at = BbsSystem::kMaxFileAreasOffset;
  if (bytes.size() < at + 2) return bytes;
  asked = static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8);
  if (asked > kMostAreasLookedUp) {
    const auto capped = static_cast<std::uint16_t>(asked % kMostAreasLookedUp);
    bytes[at] = static_cast<char>(capped & 0xFF);
    bytes[at + 1] = static_cast<char>(capped >> 8);
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::FuzzSite site;
  const auto pieces = fuzz::Pieces(data, size, 4);
  std::uint16_t asked = 0;
  site.Write("EZY/CONFIG.EZY", pieces[0]);
  site.Write("EZY/CONSTANT.EZY", WithAreasCapped(pieces[1], asked));
  site.Write("EZY/FILEPATH.EZY", pieces[2]);
  const std::string_view task = pieces[3].substr(0, 16);

  RunContext& ctx = site.Context({"C:\\KEM", "-N" + std::string(task)});
  fuzz::UntilStop([&] {
    BbsSystem bbs = LoadBbsSystem(ctx);
    TaskFileName(ctx, bbs, "CONFIG");
    LoadFilePathList(ctx, bbs);
    // The names of the highest areas the record asked for, made in a row as the run makes
    // them, are those made one by one.
    const std::uint16_t last = std::max<std::uint16_t>(asked, 1);
    const std::uint16_t first = static_cast<std::uint16_t>(std::max(1, last - 120));
    for (const AreaFile kind : {AreaFile::kHeaders, AreaFile::kDescriptions, AreaFile::kListing, AreaFile::kBanner}) {
      std::vector<std::string> names(last - first + 1u);
      AreaFileNames(bbs, first, kind, names);
      for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] != AreaFileName(bbs, static_cast<std::uint16_t>(first + i), kind)) std::abort();
    }
  });
  return 0;
}
