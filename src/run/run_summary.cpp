// The quiet line and the run report, both read from the run's statistics after it ended.
#include "run/run_summary.h"

#include <vector>

#include "frame/run_context.h"
#include "frame/stop.h"
#include "index/catalogue.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "run/json_writer.h"
#include "text/strings.h"

namespace timbrel {

namespace {

// Either switch counts, so with -R alone the quiet line still names files, areas and missing
// descriptions, while with -A alone it names none of them.
bool BuildsIndex(const RunOptions& o) { return o.CompileIndices || o.CompileCdIndex; }

// Why the run stopped, as the stop itself gave it; never read back from the screen, where a
// counter or a wait may be the last thing shown.
std::string Failure(std::string_view reason) {
  if (!reason.empty()) return platform::Cp437ToUtf8(reason);
  return "stopped";
}

// Only exactly 1 takes the singular; 0 reads as "0 files".
std::string Plural(std::int64_t n, std::string_view one, std::string_view many) {
  return NumberText(n) + " " + std::string(n == 1 ? one : many);
}

void Options(JsonWriter& json, const RunContext& ctx) {
  const RunOptions& o = ctx.options;
  json.Key("options").Object();
  json.Key("configDirectory").Text(o.ConfigDirectory);
  json.Key("task").Number(ctx.statistics.taskNumber);
  json.Key("compileIndices").Bool(o.CompileIndices);
  json.Key("compileCdIndex").Bool(o.CompileCdIndex);
  json.Key("compileAliasIndex").Bool(o.CompileAliasIndex);
  // The key is there in either case; without its switch the value is an empty string, whatever
  // file name the options hold.
  json.Key("passwordList").Text(o.CreatePasswordList ? o.PasswordListFile.View() : "");
  json.Key("pathCheckList").Text(o.CreatePathCheckList ? o.PathCheckListFile.View() : "");
  json.Key("addFreePath").Bool(o.AddFreePath);
  json.Key("debug").Bool(o.DebugMode);
  json.End();
}

// Lists what the run put in place, in the order of statistics.replaced. The sizes are not from the
// statistics: each file is opened and measured while the report is written, so they show the file
// as it is then.
void Databases(JsonWriter& json, RunContext& ctx) {
  json.Key("databases").Array();
  for (const auto& [setting, name] : ctx.statistics.replaced) {
    const Output* out = CatalogueEntry(setting);
    // A setting the catalogue does not know counts as record size 1, and that leaves "records" out
    // below.
    const auto recordSize = static_cast<std::int64_t>(out == nullptr ? 1 : RecordSize(out->record));
    platform::SharedFile file;
    // Size() is asked only when the open succeeded. Otherwise -1 stands for an unknown size, so a
    // reader can tell it from an empty file's 0.
    const std::int64_t bytes =
        file.Open(ctx.files, name, platform::OpenMode::kReadDenyNone) == 0 ? file.Size() : -1;
    file.Close();
    json.Object();
    json.Key("setting").Text(setting);
    json.Key("name").Text(name);
    json.Key("bytes").Number(bytes);
    // An unknown size stays -1 here instead of being divided. The division drops a partial record
    // at the end: 1000 bytes of 300-byte records give 3.
    if (recordSize > 1) json.Key("records").Number(bytes < 0 ? -1 : bytes / recordSize);
    json.End();
  }
  json.End();
}

void Areas(JsonWriter& json, const RunStatistics& s) {
  json.Key("areas").Array();
  for (const AreaStatistics& a : s.areas) {
    json.Object();
    json.Key("number").Number(a.number);
    json.Key("name").Text(a.name);
    json.Key("cdRom").Bool(a.cdRom);
    json.Key("taken").Bool(a.taken);
    json.Key("stored").Number(a.stored);
    json.Key("cdStored").Number(a.cdStored);
    // The reasons for skipping form an object of their own inside the area; the first End() below
    // closes it, the second closes the area.
    json.Key("skipped").Object();
    json.Key("neverIndexed").Number(a.neverIndexed);
    json.Key("offline").Number(a.offline);
    json.Key("pathRefused").Number(a.pathRefused);
    json.Key("indexNotBuilt").Number(a.notBuilt);
    json.End();
    json.Key("descriptionsDamaged").Number(a.damaged);
    json.Key("descriptionsMissing").Number(a.missing);
    json.End();
  }
  json.End();
}

void Changes(JsonWriter& json, const RunChanges& c) {
  // Writes the three counts as members of whichever object is open, so the totals and each area
  // share the same key names.
  auto counts = [&](const ChangeCounts& n) {
    json.Key("added").Number(n.added);
    json.Key("removed").Number(n.removed);
    json.Key("changed").Number(n.changed);
  };
  json.Key("changes").Object();
  json.Key("counted").Bool(c.counted);
  // The totals stand directly in "changes", beside "counted", not in an object of their own. They
  // are written even when "counted" is false, so a reader must look at that flag first.
  counts(c.total);
  json.Key("areas").Array();
  for (const AreaChanges& a : c.areas) {
    json.Object();
    json.Key("number").Number(a.number);
    json.Key("name").Text(a.name);
    counts(a.counts);
    json.End();
  }
  json.End();
  json.Key("listed").Array();
  for (const ListedChange& l : c.listed) {
    json.Object();
    // A sign other than '+' or '-' is reported as "changed".
    json.Key("change").Text(l.sign == '+' ? "added" : l.sign == '-' ? "removed" : "changed");
    json.Key("index").Text(l.index);
    json.Key("area").Number(l.area);
    json.Key("name").Text(l.name);
    json.End();
  }
  json.End();
  json.Key("unlisted").Number(c.unlisted);
  json.End();
}

}  // namespace

std::string ChangesText(const ChangeCounts& c) {
  return "+" + NumberText(c.added) + " -" + NumberText(c.removed) + " ~" + NumberText(c.changed) + " files";
}

bool AllWentWell(const RunContext& ctx, int level) {
  return level == 0 && ctx.warnings.empty() && ctx.statistics.aliasesNotFound.empty() && ctx.statistics.damaged == 0;
}

// The order of the cases matters: a failed run gives only its level and reason, a run that found
// nothing changed gives no counts, and only a run that did its work has its line put together from
// the parts its switches asked for.
std::string QuietLine(const RunContext& ctx, const Stop& end, std::int64_t milliseconds) {
  if (end.level != 0) return "timbrel: error level " + NumberText(end.level) + ": " + Failure(end.reason);
  const RunOptions& o = ctx.options;
  const RunStatistics& s = ctx.statistics;
  // RunStages returns before any stage when it sets this text, so the counts below would describe
  // work that was not done.
  if (!s.nothingChangedSince.empty())
    return "timbrel: ok, nothing changed since " + s.nothingChangedSince + ", " + SecondsText(milliseconds) + " s";
  std::string line = "timbrel: ok";
  if (BuildsIndex(o)) line += ", " + Plural(s.filesStored, "file", "files") + " in " + Plural(s.areasTaken, "area", "areas");
  if (o.CompileCdIndex) line += ", " + Plural(s.cdFilesStored, "CD file", "CD files");
  if (o.CompileAliasIndex) {
    line += ", " + Plural(s.aliasesWritten, "alias", "aliases");
    // The bracket appears only when an alias file was missing, as in "7 aliases (1 not found)".
    if (!s.aliasesNotFound.empty()) line += " (" + NumberText(static_cast<std::int64_t>(s.aliasesNotFound.size())) + " not found)";
  }
  if (BuildsIndex(o)) line += ", " + NumberText(s.missing) + " without description";
  // --quiet alone leaves the changes out, and so does --summary when the run did not count them.
  if (o.Summary && s.changes.counted) line += ", " + ChangesText(s.changes.total);
  return line + ", " + SecondsText(milliseconds) + " s";
}

// Builds the whole document in memory from the statistics and the way the run ended. Each Object()
// and Array() needs its own End() before Str(), which adds the last line end but closes nothing.
// The context is not const because Databases opens files through it.
std::string RunReport(RunContext& ctx, const Stop& end, std::int64_t milliseconds) {
  const RunStatistics& s = ctx.statistics;
  JsonWriter json;
  json.Object();
  json.Key("program").Text("timbrel");
  json.Key("version").Text(kProgramVersion);
  json.Key("arguments").Array();
  for (const std::string& a : ctx.options.Arguments) json.Text(a);
  json.End();
  Options(json, ctx);
  json.Key("errorLevel").Number(end.level);
  json.Key("failure").Text(end.level == 0 ? std::string() : Failure(end.reason));
  json.Key("seconds").Seconds(milliseconds);
  Databases(json, ctx);
  json.Key("files").Object();
  json.Key("stored").Number(s.filesStored);
  json.Key("cdStored").Number(s.cdFilesStored);
  json.Key("areasTaken").Number(s.areasTaken);
  json.Key("descriptionsDamaged").Number(s.damaged);
  json.Key("descriptionsMissing").Number(s.missing);
  json.End();
  Areas(json, s);
  Changes(json, s.changes);
  json.Key("aliases").Object();
  json.Key("written").Number(s.aliasesWritten);
  json.Key("notFound").Array();
  for (const std::string& path : s.aliasesNotFound) json.Text(path);
  // Closes "notFound"; the next End() closes "aliases". Dropping one would put "waits" inside the
  // aliases.
  json.End();
  json.End();
  json.Key("waits").Array();
  for (const LockWait& w : s.waits) {
    json.Object();
    json.Key("name").Text(w.name);
    json.Key("waits").Number(w.waits);
    // Each wait counts as half a second, so 3 waits give 1500 milliseconds, written as 1.5. The
    // figure is worked out from the count, not measured.
    json.Key("seconds").Seconds(500LL * w.waits);
    json.End();
  }
  json.End();
  json.End();
  return json.Str();
}

}  // namespace timbrel
