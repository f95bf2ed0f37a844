// The EZYDLSEC text of KEM.CFG against a download security level (the input's first two
// bytes, little-endian).
#include "index/area_security.h"
#include "text/pstring.h"

using namespace timbrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto level = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
  // The setting holds at most 255 characters, as KEM.CFG's reader keeps it.
  const PString<255> text(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
  SecurityListed(text.Str(), level);
  return 0;
}
