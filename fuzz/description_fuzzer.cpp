// One file's description: the cleaning of raw description bytes, and the reading of a
// description through a fuzzed file header (the first piece) from a fuzzed description file
// (the second). Byte 0 of the input switches colour codes on.
#include <cstdlib>

#include "bbs/bbs_system.h"
#include "bbs/file_records.h"
#include "fuzz_site.h"
#include "index/description.h"

using namespace timbrel;

namespace {

// What every cleaned text must be: within the buffer and free of control characters but CR.
void CheckCleaned(const Description& out, std::size_t rawSize) {
  if (out.length > kDescriptionCapacity || out.length > rawSize) std::abort();
  for (std::size_t i = 0; i < out.length; ++i) {
    const auto c = static_cast<unsigned char>(out.text[i]);
    if (c < 32 && c != 13) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::FuzzSite site;
  if (size < 1) return 0;
  const bool colourCodes = (data[0] & 1) != 0;
  const auto pieces = fuzz::Pieces(data + 1, size - 1, 2);

  Description out;
  const std::size_t length = CleanDescription(pieces[1], colourCodes, out);
  if (length != out.length) std::abort();
  CheckCleaned(out, pieces[1].size());

  site.Clear();
  site.Write("FLT00001.BBS", pieces[1]);
  RunContext& ctx = site.Context({"C:\\"});
  ctx.ColourCodeFlag = colourCodes;
  FileHeaderRecord header;
  std::copy_n(pieces[0].begin(), std::min(pieces[0].size(), header.bytes.size()), header.bytes.begin());
  platform::RecordFile file;
  if (file.Open(ctx.files, "C:\\FLT00001.BBS", platform::OpenMode::kReadDenyNone, 1) != 0) std::abort();
  fuzz::UntilStop([&] {
    const DescriptionStatus status = ReadDescription(ctx, BbsSystem{}, &file, header, 1, out);
    if (status != DescriptionStatus::Read && out.View() != kNoDescription) std::abort();
    if (status == DescriptionStatus::Read) CheckCleaned(out, header.DescLength());
  });
  return 0;
}
