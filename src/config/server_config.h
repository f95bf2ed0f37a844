// KEM.CFG: the settings of the request server that say where its databases live, and the path
// list and alias definitions read on the way.
#pragma once

#include <array>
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

// The settings that name a file, in the order KEM.CFG's keys are known: what the outputs'
// catalogue (index/catalogue.h) and the reports name them by.
struct FileSetting {
  std::string_view key;
  PString<67> ServerSettings::*value;
};
inline constexpr std::array<FileSetting, 10> kFileSettings{{
    {"DATABASE", &ServerSettings::DATABASE},
    {"DESCBASE", &ServerSettings::DESCBASE},
    {"CDDESCBASE", &ServerSettings::CDDESCBASE},
    {"PATHBASE", &ServerSettings::PATHBASE},
    {"CDINDEX", &ServerSettings::CDINDEX},
    {"CDPATHINDEX", &ServerSettings::CDPATHINDEX},
    {"ALIASFILE", &ServerSettings::ALIASFILE},
    {"ALIASDESCBASE", &ServerSettings::ALIASDESCBASE},
    {"HOMEPATH", &ServerSettings::HOMEPATH},
    {"LOGFILE", &ServerSettings::LOGFILE},
}};
// The value of the file setting `key`; nullptr for a key that is none.
const PString<67>* SettingValue(const ServerSettings& settings, std::string_view key);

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

// Finds and reads KEM.CFG for the task of `bbs`, opening the log at its LOGFILE line. Whether
// the requested work has its settings is RequireSettings' (index/catalogue.h).
ServerConfig ReadServerConfig(RunContext& ctx, const BbsSystem& bbs);
// The same into `config`, which keeps what was read when the reading stops the run.
void ReadServerConfig(RunContext& ctx, const BbsSystem& bbs, ServerConfig& config);
std::string ProgramDirectory(RunContext& ctx);
std::string FindConfigFile(RunContext& ctx, std::uint8_t taskNumber, std::string_view baseName,
                           std::string_view extension);
std::string ExpandEnvironment(RunContext& ctx, std::string_view text);
// "one or more Paths are not set": level 1.
[[noreturn]] void ReportConfigError(RunContext& ctx);
// The first argument as typed, a host directory that is not there.
std::string MissingDirectoryText(const RunOptions& options);

}  // namespace timbrel
