// Databases are written under a temporary name and put in place only when complete, waiting
// while the request server holds the old one. The server reads them as sets, so a set goes
// into place whole or not at all.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "index/catalogue.h"
#include "platform/files.h"

namespace timbrel {

struct RunContext;
struct RunOptions;
struct ServerSettings;

// Directory part, "$EM", extension; cut to 67.
std::string TemporaryName(std::string_view finalName);
// For the text lists: the list's own stem, and the list's whole directory (a list name holds
// 79 characters, more than a database's temporary name).
std::string ListTemporaryName(std::string_view finalName, std::string_view stem);

// Puts the temporary files of the final names in place of the old databases, in the order
// given, all of them or none: every old database must pass the opening test (with its waits)
// and be one the run may replace before the first is renamed. One that holds the set up is
// logged by name and ends the run as the lone database would. `settings`, when given, name
// each database for the report.
void ReplaceSet(RunContext& ctx, std::span<const std::string> finalNames,
                std::span<const std::string_view> settings = {});
// A set of one.
void ReplaceFile(RunContext& ctx, std::string_view finalName);

struct PendingOutput {
  const Output* entry;  // in the catalogue: its setting ("DATABASE", "-P") and set among others
  std::string finalName;
  std::string temporaryName;
  bool created = false;  // its temporary file is this run's and not yet in place
};

// Owns the outputs of one run from before the first is created until each set is in place.
class PendingDatabases {
 public:
  // The outputs the switches ask for, in the catalogue's order.
  PendingDatabases(const RunOptions& options, const ServerSettings& settings);

  // Once, before any output exists: a name longer than its setting or switch holds, and
  // outputs that share a final file, or a temporary file while both exist, end the run with
  // level 1, each named in the Messages window and the log. Then waits while another run works
  // in a directory of these outputs (ESC gives up with level 2), and holds them for this run.
  void Claim(RunContext& ctx);
  // Once the run holds its directories, before any output is made: a set an earlier run left
  // between its renames (a journal beside it) is completed or put back wholly old, and the
  // log and standard error say which.
  void Recover(RunContext& ctx);
  // The journals of such sets, for the check.
  std::vector<std::string> InterruptedSets(RunContext& ctx) const;
  // The first half of Claim alone, for the check, which holds nothing.
  void CheckNames(RunContext& ctx) const;

  const std::string& TemporaryNameOf(std::string_view setting) const;
  // Creates the output's temporary file empty and opens it read-write deny-all through
  // OpenShared, in records of the output's size; false when the sysop gave up waiting.
  bool Create(RunContext& ctx, platform::RecordFile& file, std::string_view setting);
  // A text list under its temporary name; one that holds passwords mode 0600.
  void CreateList(RunContext& ctx, platform::TextWriter& writer, std::string_view setting);
  // The set's closed temporary files in place of the old outputs; a list is synced and closed
  // by its writer first.
  void Replace(RunContext& ctx, OutputSet set);

  // The temporary files this run has created and not yet put in place, for a run that stops
  // early to take away.
  std::vector<std::string> CreatedTemporaries() const;
  void RemoveCreatedTemporaries(const platform::DosFileSystem& fs) noexcept;

  std::span<const PendingOutput> Outputs() const { return outputs_; }

 private:
  PendingOutput& Find(std::string_view setting);
  const PendingOutput& Find(std::string_view setting) const;
  void WaitForOtherRuns(RunContext& ctx);

  std::vector<PendingOutput> outputs_;
  std::vector<std::string_view> cutNames_;  // settings and switches whose value was cut
};

}  // namespace timbrel
