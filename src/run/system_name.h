// The name of the operating system for the start banner.
#pragma once

#include <string>

#include "platform/system.h"

namespace timbrel {

// The DOS / DR-DOS / Novell DOS / 4DOS naming rule from the three queries' results.
std::string OperatingSystemName(const platform::DosQueries& q);
// The rule where the DOS queries exist, otherwise the host's own name; cut to 40.
std::string OperatingSystemName(platform::System& system);

}  // namespace timbrel
