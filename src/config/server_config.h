// KEM.CFG: the settings of the request server that say where its databases live, and the path
// list and alias definitions read on the way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/alias_list.h"
#include "config/path_list.h"
#include "text/pstring.h"

namespace timbrel {

struct RunContext;
struct BbsSystem;
struct RunOptions;

struct ServerSettings {
  PString<67> DATABASE, DESCBASE, CDDESCBASE, PATHBASE, CDINDEX, CDPATHINDEX;
  PString<67> ALIASFILE, ALIASDESCBASE, HOMEPATH, LOGFILE;
  PString<255> EZYDLSEC;
  bool EzyDlSecGiven = false;
  bool EZYALLOWOFFLINE = true;
  std::vector<std::string_view> CutKeys;  // keys whose value was longer than the setting holds
};

// What ReadServerConfig gives the stages after it.
struct ServerConfig {
  ServerSettings settings;
  PathList pathList;
  bool PathListLoaded = false;
  // EZYLIST files that are not there, upper case, each with the host's words for it.
  std::vector<std::pair<std::string, std::string>> missingPathLists;
  AliasList aliasList;
  bool AliasListLoaded = false;
};

// Finds and reads KEM.CFG for the task of `bbs`, opening the log at its LOGFILE line, then
// checks that the requested work has its settings.
ServerConfig ReadServerConfig(RunContext& ctx, const BbsSystem& bbs);
// The same into `config`, which keeps what was read when the reading stops the run.
void ReadServerConfig(RunContext& ctx, const BbsSystem& bbs, ServerConfig& config);
std::string ProgramDirectory(RunContext& ctx);
std::string FindConfigFile(RunContext& ctx, std::uint8_t taskNumber, std::string_view baseName,
                           std::string_view extension);
std::string ExpandEnvironment(RunContext& ctx, std::string_view text);
[[noreturn]] void ReportConfigError(RunContext& ctx);
// The first argument as typed, a host directory that is not there.
std::string MissingDirectoryText(const RunOptions& options);

}  // namespace timbrel
