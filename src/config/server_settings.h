// KEM.CFG: the settings of the request server that say where its databases live.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/pstring.h"

namespace timbrel {

struct RunContext;

struct ServerSettings {
  PString<67> DATABASE, DESCBASE, CDDESCBASE, PATHBASE, CDINDEX, CDPATHINDEX;
  PString<67> ALIASFILE, ALIASDESCBASE, HOMEPATH, LOGFILE;
  PString<255> EZYDLSEC;
  bool EzyDlSecGiven = false;
  bool EZYALLOWOFFLINE = true;
  std::vector<std::string_view> CutKeys;  // keys whose value was longer than the setting holds
};

void ReadServerConfig(RunContext& ctx);
std::string ProgramDirectory(RunContext& ctx);
std::string FindConfigFile(RunContext& ctx, std::string_view baseName, std::string_view extension);
std::string ExpandEnvironment(RunContext& ctx, std::string_view text);
[[noreturn]] void ReportConfigError(RunContext& ctx);

}  // namespace timbrel
