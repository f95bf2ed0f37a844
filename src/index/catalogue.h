// The catalogue of outputs: each database and list a run can write, with the setting that names
// it, the set it goes into place with, its record, and the switches that write it and need
// it. Replacement, the settings rule, --check, the summary and the report, and kemdump read it,
// so that an output is described once. It lives in index/ because it names the record codecs,
// which live here; config/ below it knows the settings by their keys only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "frame/run_options.h"
#include "index/alias_record.h"
#include "index/index_record.h"
#include "index/path_record.h"
#include "text/pstring.h"

namespace timbrel {

struct RunContext;
struct ServerSettings;

// The switches that ask for outputs, in the order the settings rule names them.
enum class Switch : std::uint8_t { kAliasIndex, kFileIndex, kCdIndex, kPasswordList, kPathCheckList };

struct SwitchEntry {
  Switch id;
  std::string_view name;
  bool RunOptions::*given;
  PString<79> RunOptions::*listName;  // the list the switch names; nullptr for an index switch
};
inline constexpr std::array<SwitchEntry, 5> kSwitches{{
    {Switch::kAliasIndex, "-A", &RunOptions::CompileAliasIndex, nullptr},
    {Switch::kFileIndex, "-C", &RunOptions::CompileIndices, nullptr},
    {Switch::kCdIndex, "-R", &RunOptions::CompileCdIndex, nullptr},
    {Switch::kPasswordList, "-P", &RunOptions::CreatePasswordList, &RunOptions::PasswordListFile},
    {Switch::kPathCheckList, "-L", &RunOptions::CreatePathCheckList, &RunOptions::PathCheckListFile},
}};

using Switches = std::uint8_t;
constexpr Switches Bit(Switch s) { return static_cast<Switches>(1u << static_cast<unsigned>(s)); }
// The switches `options` gives.
Switches Given(const RunOptions& options);

// The groups of outputs that are put in place together; kNone for a setting that names no output.
enum class OutputSet : std::uint8_t { kAliasIndex, kFileIndex, kPasswordList, kPathCheckList, kNone };

// The server's indexes, each a database of records with its descriptions (and paths).
enum class ServerIndex : std::uint8_t { kAlias, kFile, kCd, kNone };
constexpr std::string_view IndexName(ServerIndex index) {
  switch (index) {
    case ServerIndex::kAlias: return "alias";
    case ServerIndex::kFile: return "file";
    case ServerIndex::kCd: return "cd";
    case ServerIndex::kNone: break;
  }
  return {};
}

// What an output holds, and so its codec.
enum class Record : std::uint8_t { kAlias, kIndex, kPath, kCdPath, kDescriptions, kLines, kNone };
enum class Part : std::uint8_t { kRecords, kDescriptions, kPaths, kNone };
constexpr Part PartOf(Record record) {
  switch (record) {
    case Record::kAlias:
    case Record::kIndex: return Part::kRecords;
    case Record::kPath:
    case Record::kCdPath: return Part::kPaths;
    case Record::kDescriptions: return Part::kDescriptions;
    case Record::kLines:
    case Record::kNone: break;
  }
  return Part::kNone;
}
// Bytes a record of the output takes: 1 for the description bytes, 0 for a text list.
constexpr std::size_t RecordSize(Record record) {
  switch (record) {
    case Record::kAlias: return kAliasRecordSize;
    case Record::kIndex: return IndexRecord::kSize;
    case Record::kPath: return PathBaseRecord::kSize;
    case Record::kCdPath: return CdPathRecord::kSize;
    case Record::kDescriptions: return 1;
    case Record::kLines:
    case Record::kNone: break;
  }
  return 0;
}

struct Output {
  std::string_view setting;  // the KEM.CFG key, or the switch that names a list
  OutputSet set;
  ServerIndex index;
  Record record;
  Switches writtenBy;
  Switches neededBy;  // the switches that stop without the setting
  std::string_view stem;  // of a list's temporary name; a database's is TemporaryName's
  bool ownerOnly = false;  // it holds passwords: made 0600, never readable by others
};

// The switches as bits, for the table below.
namespace switch_bits {
inline constexpr Switches kA = Bit(Switch::kAliasIndex), kC = Bit(Switch::kFileIndex), kR = Bit(Switch::kCdIndex),
                          kP = Bit(Switch::kPasswordList), kL = Bit(Switch::kPathCheckList);
}  // namespace switch_bits

// In the order the outputs are made and each set is put in place: the alias set, the
// hard-disk databases before the CD-ROM ones with each path database first, the lists. Then
// the settings the switches need that name no output.
inline constexpr std::array<Output, 12> kCatalogue = [] {
  using namespace switch_bits;
  // setting, set, index, record, written by, needed by, a list's stem (and whether it holds passwords)
  return std::array<Output, 12>{{
      {"ALIASFILE",     OutputSet::kAliasIndex,    ServerIndex::kAlias, Record::kAlias,        kA, kA | kC | kR, {}},
      {"ALIASDESCBASE", OutputSet::kAliasIndex,    ServerIndex::kAlias, Record::kDescriptions, kA, kA | kC | kR, {}},
      {"PATHBASE",      OutputSet::kFileIndex,     ServerIndex::kFile,  Record::kPath,         kC, kC | kR,      {}},
      {"DATABASE",      OutputSet::kFileIndex,     ServerIndex::kFile,  Record::kIndex,        kC, kC | kR,      {}},
      {"DESCBASE",      OutputSet::kFileIndex,     ServerIndex::kFile,  Record::kDescriptions, kC, kC | kR,      {}},
      {"CDPATHINDEX",   OutputSet::kFileIndex,     ServerIndex::kCd,    Record::kCdPath,       kR, kR,           {}},
      {"CDINDEX",       OutputSet::kFileIndex,     ServerIndex::kCd,    Record::kIndex,        kR, kR,           {}},
      {"CDDESCBASE",    OutputSet::kFileIndex,     ServerIndex::kCd,    Record::kDescriptions, kR, kR,           {}},
      // The lists' temporary files carry stems of their own, so they never meet a database's.
      {"-P",            OutputSet::kPasswordList,  ServerIndex::kNone,  Record::kLines,        kP, 0,            "$EP", true},
      {"-L",            OutputSet::kPathCheckList, ServerIndex::kNone,  Record::kLines,        kL, 0,            "$EL"},
      {"HOMEPATH",      OutputSet::kNone,          ServerIndex::kNone,  Record::kNone,         0,  kA | kC | kR, {}},
      {"LOGFILE",       OutputSet::kNone,          ServerIndex::kNone,  Record::kNone,         0,  kA | kC | kR, {}},
  }};
}();

// The entry of `setting`; nullptr for one the catalogue does not hold.
const Output* CatalogueEntry(std::string_view setting);
// The entry of an index's part; nullptr when it has none (the alias index has no paths).
const Output* CatalogueEntry(ServerIndex index, Part part);

// The name the output is written to: its KEM.CFG setting's value, or the file its switch names.
std::string_view OutputName(const Output& output, const RunOptions& options, const ServerSettings& settings);

// A setting a given switch needs that KEM.CFG leaves unset (shorter than three characters).
struct MissingSetting {
  std::string_view setting;
  std::string_view neededBy;  // the switch, "-C"
};
// Switch by switch in the order of kSwitches, each switch's settings in KEM.CFG's order.
std::vector<MissingSetting> MissingSettings(const RunOptions& options, const ServerSettings& settings);
// Stops the run with level 1 when a given switch lacks a setting it needs.
void RequireSettings(RunContext& ctx, const ServerSettings& settings);

}  // namespace timbrel
