// The operating-system name of the start banner: DOS with its version, the DR-DOS family by
// its release code, and a 4DOS shell on top; on a host without DOS, the host's own name.
#include "run/system_name.h"
#include "text/strings.h"

#include <cstdint>


namespace timbrel {

namespace {

constexpr std::size_t kMaxName = 40;
constexpr std::size_t kMaxDrDosName = 25;
constexpr std::uint8_t kDrDosSystemCode = 0x10;
constexpr std::uint16_t kFourDosInstalled = 0x44DD;

std::string HexByte(std::uint8_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

std::string DrDosName(std::uint8_t releaseCode) {
  switch (releaseCode) {
    case 0x63: return "DR-DOS 3.41";
    case 0x64: return "DR-DOS 3.42";
    case 0x65: return "DR-DOS 5.00";
    case 0x66: return "DR-DOS ";
    case 0x67: return "DR-DOS 6.00";
    case 0x71: return "DR-DOS 6.0 Mar'93";
    case 0x72: return "Novell DOS 7.0";
    default: return "DR-DOS (" + HexByte(releaseCode) + "h)";  // a release this table predates
  }
}

}  // namespace

std::string OperatingSystemName(const platform::DosQueries& q) {
  std::string name;
  if (q.drDosCarry) {
    name = "DOS " + NumberText(q.dosMajor) + "." + NumberText(q.dosMinor);
  } else {
    name = DrDosName(q.drDosAl);
    if (q.drDosAh != kDrDosSystemCode) name += ".mU";
    name = std::string(Cut(name, kMaxDrDosName));
  }
  if (q.fourDosAx == kFourDosInstalled) {
    name += " + 4DOS " + NumberText(q.fourDosBl) + "." + NumberText(q.fourDosBh);
    if (q.fourDosDl > 0) name += " (" + NumberText(q.fourDosDl) + ")";
  }
  return std::string(Cut(name, kMaxName));
}

std::string OperatingSystemName(platform::System& system) {
  const std::optional<platform::DosQueries> q = system.QueryDos();
  return std::string(Cut(q ? OperatingSystemName(*q) : system.HostSystemName(), kMaxName));
}

}  // namespace timbrel
