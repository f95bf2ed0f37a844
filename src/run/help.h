// --help and --version: what a sysop on the host asks before anything is set up.
#pragma once

#include <string>

namespace timbrel {

// UTF-8 texts, each line ended by '\n'.
std::string HelpText();
std::string VersionText();

}  // namespace timbrel
