// The switches of the command line, read once before the screen is built.
#pragma once

#include <string_view>

#include "text/pstring.h"

namespace timbrel {

// Code page 437: "0.91" then sharp s (0xE1) then "0906".
inline constexpr std::string_view kProgramVersion = "0.91\xE1" "0906";

struct RunOptions {
  bool DebugMode = false;
  bool CompileIndices = false;     // -C
  bool CompileAliasIndex = false;  // -A, and -C unless -A-
  bool CompileCdIndex = false;     // -R
  bool CreatePasswordList = false;
  PString<79> PasswordListFile;
  bool CreatePathCheckList = false;
  PString<79> PathCheckListFile;
  bool AddFreePath = false;        // -F
  bool ShowUsage = false;          // -?
};

}  // namespace timbrel
