// The request server's databases as kemdump reads them: whole files in memory, decoded through
// the program's own record codecs, with every place where a file does not fit its format (or
// does not fit the other databases of its set) named as a fault.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/catalogue.h"
#include "text/codec.h"

namespace kemdump {

struct Faults {
  static constexpr std::size_t kShown = 50;
  std::vector<std::string> shown;  // the first kShown of them
  std::size_t count = 0;
  // The text is built only for the faults that are shown.
  void Add(const std::function<std::string()>& text) {
    if (++count <= kShown) shown.push_back(text());
  }
};

struct DbFile {
  const timbrel::Output* output = nullptr;  // what the catalogue says of it; none for a file named on the command line
  std::string setting;  // "DATABASE", or empty for a file named on the command line
  std::string name;     // as shown: the DOS name of the setting, or the host path
  std::string hostPath;
  bool present = false;
  std::string bytes;
  timbrel::Bytes View() const {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  }
  // The name as faults show it, UTF-8 with no control byte: a DOS name from code page 437, a
  // host path as the host spells it.
  std::string ShownName() const;
  std::string Label() const { return setting.empty() ? ShownName() : setting + " " + ShownName(); }
};

// Reads a host file; nullopt when it cannot be read.
std::optional<DbFile> LoadHostFile(const std::string& hostPath);

// PATHBASE (PathBaseRecord) or CDPATHINDEX (CdPathRecord, with the label). Record k, counting
// from 1, is element k - 1. Texts in code page 437.
struct PathEntry {
  std::string directory;
  std::string label;
};
std::vector<PathEntry> DecodePaths(const DbFile& file, bool cd, Faults& faults);

// DATABASE or CDINDEX with its description database.
struct FileEntry {
  std::string name;
  std::uint16_t path = 0;
  std::int32_t descStart = 0, descEnd = 0;
  std::optional<std::string_view> description;  // into the description database; none when outside it
};
std::vector<FileEntry> DecodeIndex(const DbFile& index, const DbFile& descriptions, Faults& faults);

// ALIASFILE with ALIASDESCBASE.
struct AliasRow {
  std::string name, path, option;
  std::int32_t descStart = 0, descEnd = 0;
  std::uint32_t date = 0;
  std::uint8_t number = 0;
  std::optional<std::string_view> description;
};
std::vector<AliasRow> DecodeAliases(const DbFile& file, const DbFile& descriptions, Faults& faults);

// The checks between databases of one set: each path number inside its path database, and
// the description offsets chained from 0 to the end of the description database.
void CheckPathNumbers(const DbFile& index, const std::vector<FileEntry>& files, const DbFile& paths,
                      std::size_t pathCount, Faults& faults);
void CheckDescriptionChain(const DbFile& index, const std::vector<std::pair<std::int32_t, std::int32_t>>& spans,
                           const DbFile& descriptions, Faults& faults);

// The databases of the catalogue that a KEM.CFG names, read as the program reads its settings
// (the task's own KEM<task>.CFG first, DOS names through the TIMBREL_DRIVE_ map). A setting
// that is not given leaves its file absent.
struct KemSet {
  std::string configName;
  std::string stateHostPath;  // the state file beside the log, empty when there is none
  // The file index, the CD index and the alias index in turn, each its records, descriptions
  // and paths.
  std::vector<DbFile> files;
  // The part of an index; nullptr when the index has no such part.
  DbFile* Of(timbrel::ServerIndex index, timbrel::Part part);
};
// nullopt, with the reason in *error, when no KEM.CFG is found or a file cannot be read.
std::optional<KemSet> LoadKemSet(const std::string& directory, std::string* error);

// A request name against a DOS wildcard: name and extension each, `*` the rest of its part,
// `?` any one character or none at the part's end; letters without regard to case.
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace kemdump
