// The check runs the reading half of a run: the BBS records, KEM.CFG with its lists and
// FILEPATH.EZY through the stages' own routines, with the log never opened and the screen kept
// aside. Where a stage would stop the run, its own message is the problem the check names.
#include "run/check.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bbs/bbs_system.h"
#include "bbs/file_path_list.h"
#include "bbs/file_records.h"
#include "config/server_config.h"
#include "frame/run_context.h"
#include "frame/shared_open.h"
#include "frame/stop.h"
#include "index/area_security.h"
#include "index/catalogue.h"
#include "index/path_databases.h"
#include "index/replace.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "run/json_writer.h"
#include "run/run_sequence.h"
#include "text/strings.h"

namespace timbrel {

namespace {

// Every text of the check is UTF-8: the stages' own lines arrive so, the names and texts of the
// records and of KEM.CFG are converted from code page 437 as they are taken.
std::string Utf8(std::string_view cp437) { return platform::Cp437ToUtf8(cp437); }

// One file the check looked for, whether it was there or not. hostPath stays empty unless found is
// true, so the reports test found before they show it.
struct Input {
  std::string what;
  std::string name;  // DOS name
  std::string hostPath;
  bool found = false;
};

// What was decided for one area that has a name. An area left out keeps files at -1 and both
// inputs at their defaults, since its lists are not looked for. The -1 also stays when a taken
// area's list is missing or does not open, which keeps it apart from a list with 0 records.
struct Area {
  std::uint16_t number = 0;
  std::string name, path;
  bool cdRom = false, taken = false;
  std::string reason;
  std::int64_t files = -1;  // file records, when the area is taken and its list is there
  Input list, descriptions;  // its FLH and FLT files, when it is taken
};

// One database a run would put in place. An empty unwritable is the good case; any text in it also
// goes into the problems. The two results are separate: a read-only old file gives directoryFound
// true and a reason in unwritable.
struct Output {
  std::string setting, finalName, temporaryName;
  bool directoryFound = false;
  std::string unwritable;  // why it could not be put in place, if it could not
};

// All that the two reports print. Only problems decides the verdict and the exit level; warnings
// leave both as they are. What an early end did not reach stays empty.
struct Findings {
  std::vector<std::pair<char, std::string>> drives;
  std::string currentDirectory;
  std::vector<Input> inputs;
  std::vector<std::string> security;
  std::vector<Area> areas;
  std::vector<Output> outputs;
  std::string logFile;
  std::vector<std::string> warnings, problems;
};

// Walks the stages in the order of a run, each filling a member the later ones read: bbs_ first,
// then config_, then filePaths_. It serves for one Run, because the findings are moved out of c_
// at the end.
class Checker {
 public:
  // Both are kept by reference and must outlive the checker. shown has to be the stream the stages
  // write their screen lines to, as their messages are recovered from it by position.
  Checker(RunContext& ctx, const std::ostringstream& shown) : ctx_(ctx), shown_(shown) {}

  // Merges the context's warnings after Collect has returned, so they are kept on its early ends
  // too. They are compared after conversion, since those already in found are UTF-8, and a text
  // that is there already is not added twice.
  Findings Run() {
    Findings found = Collect();
    // What the run would tell standard error is a warning of the check as well.
    for (const std::string& cp437 : ctx_.warnings)
      if (const std::string w = Utf8(cp437); std::find(found.warnings.begin(), found.warnings.end(), w) == found.warnings.end())
        found.warnings.push_back(w);
    return found;
  }

 private:
  // A step whose result the later ones need ends the walk when it fails; the others only add their
  // problems, so that one check names as many as it can.
  Findings Collect() {
    // Comes first, so that the drives are reported even when the system records cannot be loaded.
    Drives();
    // c_ is a member, so a plain return would copy it; std::move hands its lists over.
    if (!Stage([&] { bbs_ = LoadBbsSystem(ctx_); })) return std::move(c_);
    AddInput("CONFIG.EZY", TaskFileName(ctx_, bbs_, "CONFIG"));
    AddInput("CONSTANT.EZY", bbs_.SystemPath.Str() + "CONSTANT.EZY");
    // Marks where the gate's own lines begin. If it passes, they are warnings; if it stops, Stage
    // has already made problems of them and they are not read again here.
    const std::size_t before = shown_.str().size();
    if (!Stage([&] { VersionGate(ctx_, bbs_); })) return std::move(c_);
    for (const std::string& line : ShownSince(before)) c_.warnings.push_back(line);
    if (NothingToDo(ctx_.options)) {
      c_.problems.push_back("no work given: none of -C, -R, -A, -P, -L");
      return std::move(c_);
    }
    // Must follow LoadBbsSystem, which fills the flags, and is set here for the later stages that
    // share the context.
    ctx_.ColourCodeFlag = BitIsSet(9, bbs_.SystemFlags());

    if (!Config()) return std::move(c_);
    AddInput("FILEPATH.EZY", bbs_.SystemPath.Str() + "FILEPATH.EZY");
    if (!Stage([&] { filePaths_ = LoadFilePathList(ctx_, bbs_); })) return std::move(c_);
    // The result is dropped on purpose: a stop here is one more problem, and nothing below depends
    // on this stage having passed.
    if (ctx_.options.CreatePasswordList) Stage([&] { RefuseUnwritablePasswordBlocks(ctx_, bbs_, filePaths_); });
    Outputs();
    if (ctx_.options.CompileAliasIndex) Aliases();
    if (ctx_.options.CompileIndices || ctx_.options.CompileCdIndex) Areas();
    return std::move(c_);
  }

  // Runs one of the run's own stages; a stop becomes a problem in the stage's own words.
  template <typename F>
  bool Stage(F&& stage) {
    // Both marks are taken before the stage runs, so that a message left by an earlier stage is
    // not blamed on this one.
    const std::size_t before = shown_.str().size();
    const std::size_t progressBefore = ctx_.progressShown.size();
    // Only a Stop is turned into a problem. Any other exception passes through here and out of
    // RunCheck.
    try {
      stage();
      return true;
    } catch (const Stop& stop) {
      // The stage's progress lines tell how far it came, not why it stopped.
      std::vector<std::string> progress;
      // Trimmed and converted just as the shown lines are, or the search below would not find them
      // equal.
      for (std::size_t i = progressBefore; i < ctx_.progressShown.size(); ++i)
        progress.push_back(Utf8(TrimRight(ctx_.progressShown[i])));
      std::vector<std::string> said;
      for (const std::string& line : ShownSince(before))
        if (!line.starts_with("Exiting with Error ") &&
            std::find(progress.begin(), progress.end(), line) == progress.end())
          said.push_back(line);
      // A stop that left no usable line still needs a problem, or the check would report that the
      // run could complete.
      if (said.empty()) said.push_back("the run stops");
      // Each line becomes a problem of its own: two lines and a stop of level 2 give two problems,
      // both ending in "(error level 2)".
      for (const std::string& line : said) c_.problems.push_back(line + " (error level " + NumberText(stop.level) + ")");
      return false;
    }
  }

  // The plain lines the stages wrote since `from`, UTF-8, without the empty ones.
  std::vector<std::string> ShownSince(std::size_t from) const {
    std::vector<std::string> lines;
    // A copy of the text from the mark on; substr throws if the mark lies past the end, so it must
    // be a size taken earlier from the same stream.
    const std::string text = shown_.str().substr(from);
    std::size_t at = 0;
    // For "one\n\ntwo" the ends are 3, 4 and, with no newline left, the size 8: "one" is kept, the
    // empty line dropped, "two" kept. The next start is then 9, past the size, which ends the
    // loop.
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = TrimRight(text.substr(at, end - at));
      if (!line.empty()) lines.push_back(std::move(line));
      at = end + 1;
    }
    return lines;
  }

  void Drives() {
    // A letter without a host root is not mapped and is left out of the report.
    for (char d = 'A'; d <= 'Z'; ++d)
      if (!ctx_.files.HostRoot(d).empty()) c_.drives.emplace_back(d, ctx_.files.HostRoot(d));
    c_.currentDirectory = Utf8(ctx_.files.CurrentDirectory());
  }

  // Resolves the name as given and keeps the converted full path only for show. The braces fill
  // Input in the order of its fields, so a change of that order must be made here too.
  Input Find(std::string what, const std::string& name) const {
    Input in{std::move(what), Utf8(ctx_.files.FullPath(name)), {}, false};
    const auto resolved = ctx_.files.Resolve(name);
    in.found = resolved.code == 0;
    if (in.found) in.hostPath = resolved.hostPath;
    return in;
  }
  // Records the file even when it is missing. That alone is no problem: the caller decides from
  // the result, or leaves it to the stage that reads the file.
  bool AddInput(std::string what, const std::string& name) {
    c_.inputs.push_back(Find(std::move(what), name));
    return c_.inputs.back().found;
  }

  // Needs bbs_ for the task number. True only when the configuration was read and holds what the
  // switches need; after a failure it still goes on to test the log where it can, so that more
  // problems are named at once.
  bool Config() {
    const std::string& parameter = ctx_.options.ConfigDirectory;
    const std::string directory = parameter.empty() ? ProgramDirectory(ctx_) : parameter;
    const std::string name = FindConfigFile(ctx_, bbs_.TaskNumber, AddBackslash(directory) + "KEM", "CFG");
    if (name.empty()) {
      // A host directory that was given but is missing has a text of its own; otherwise the
      // message names the two files looked for, for task 3 KEM3.CFG or KEM.CFG.
      const std::string where = ctx_.options.MissingHostDirectory.empty()
                                    ? "no KEM" + NumberText(bbs_.TaskNumber) + ".CFG or KEM.CFG in " +
                                          Utf8(AddBackslash(directory))
                                    : MissingDirectoryText(ctx_.options);
      // No stage threw here, so the level is written into the text by hand instead of coming from
      // a Stop.
      c_.problems.push_back("Could not find KEM.CFG ! (" + where + ", error level 2)");
      return false;
    }
    AddInput("KEM.CFG", name);
    // One stage for both calls: if reading stops, the settings are not tested, and if the test
    // stops, config_ has been filled already.
    const bool complete = Stage([&] {
      ReadServerConfig(ctx_, bbs_, config_);
      RequireSettings(ctx_, config_.settings);
    });
    if (!complete) {
      // The settings were read before the test that stopped: name each one missing.
      for (const std::string& missing : MissingSettings()) c_.problems.push_back(missing);
      // With all three empty there is no log name to test. The result would be false further down
      // as well; this only skips the log and path list tests.
      if (config_.settings.DATABASE.Empty() && config_.settings.ALIASFILE.Empty() && config_.settings.LOGFILE.Empty())
        return false;
    }
    c_.logFile = Utf8(config_.settings.LOGFILE);
    if (!c_.logFile.empty()) {
      // The log is appended to: only a log that is not there yet needs its directory's leave.
      const std::string& log = config_.settings.LOGFILE.Str();
      const std::string why = ctx_.files.Exists(log) ? std::string() : Unwritable(log);
      if (!why.empty()) c_.problems.push_back("LOGFILE " + c_.logFile + ": " + why);
    }
    // A list that was loaded but is empty differs from no list at all: with none, another method
    // decides the areas.
    if (config_.PathListLoaded && config_.pathList.empty())
      c_.warnings.push_back("the path list holds no directory: no hard-disk area is taken");
    // Still false after a stop, however well the log test went, so Collect goes no further.
    return complete;
  }

  // The member hides the function of the same name, hence the qualified call; without timbrel::
  // the name would be looked up in the class and not fit the arguments.
  std::vector<std::string> MissingSettings() const {
    std::vector<std::string> missing;
    for (const auto& [setting, neededBy] : timbrel::MissingSettings(ctx_.options, config_.settings))
      missing.push_back(std::string(setting) + " is not set in KEM.CFG (" + std::string(neededBy) + " needs it)");
    return missing;
  }

  // Why the run, as this user, could not put the file `name` in place; empty when it could.
  std::string Unwritable(const std::string& name) const {
    // The tests go from the drive to the directory to the file, and the first that fails gives the
    // reason, so an unmapped drive is not reported as a missing directory.
    const std::string full = ctx_.files.FullPath(name);
    // The null device needs neither a directory nor leave to write, so it is accepted before those
    // are asked about.
    if (platform::IsNullDevice(full)) return {};
    if (full.size() >= 2 && full[1] == ':' && full[0] >= 'A' && full[0] <= 'Z' && ctx_.files.HostRoot(full[0]).empty())
      return std::string("drive ") + full[0] + ": is not mapped: no TIMBREL_DRIVE_" + full[0] + " is set";
    if (!DirectoryExists(name)) return "its directory does not exist";
    // An old file is replaced and a new one created, which are different questions to the host;
    // both answer 0 for yes.
    if (ctx_.files.Exists(name)) {
      if (ctx_.files.MayReplace(name) != 0)
        return "the old file cannot be replaced: it is read-only, or this user may not write it or its directory";
    } else if (ctx_.files.MayCreate(name) != 0) {
      return "its directory does not let this user create files";
    }
    return {};
  }

  bool DirectoryExists(const std::string& name) const {
    std::string directory = platform::SplitPath(ctx_.files.FullPath(name)).directory;
    if (directory.size() > 3 && directory.back() == '\\') directory.pop_back();  // C:\ stays
    return ctx_.files.Exists(directory);
  }

  // Must follow Config, since the names come from its settings.
  void Outputs() {
    const PendingDatabases pending(ctx_.options, config_.settings);
    // The names a run would refuse, in the words of its own stop.
    Stage([&] { pending.CheckNames(ctx_); });
    // Runs even when the name test above stopped, so each output is still listed with its own
    // reason.
    for (const PendingOutput& out : pending.Outputs()) {
      Output o{std::string(out.entry->setting), Utf8(out.finalName), Utf8(out.temporaryName), DirectoryExists(out.finalName),
               Unwritable(out.finalName)};
      if (!o.unwritable.empty()) c_.problems.push_back(o.setting + " " + o.finalName + ": " + o.unwritable);
      c_.outputs.push_back(std::move(o));
    }
    // Only a warning, since the next run settles such a set by itself.
    for (const std::string& journal : pending.InterruptedSets(ctx_))
      c_.warnings.push_back("an earlier run left a set between its renames (journal " + Utf8(journal) +
                            "): the next run completes it or puts the old set back before anything else");
  }

  // A path of at most two characters, such as a bare C:, counts as empty and ends the walk. A
  // missing file does not: it gets its warning and the next entry is looked at.
  void Aliases() {
    for (const AliasEntry& entry : config_.aliasList) {
      if (entry.AliasPath.Size() <= 2) {
        c_.warnings.push_back("an alias with an empty file ends the alias list: the entries after it are not indexed");
        break;
      }
      if (!FileExists(ctx_, entry.AliasPath))
        c_.warnings.push_back("alias " + Utf8(entry.AliasName) + ": Alias file not found " + Utf8(entry.AliasPath) +
                              " (left out of the alias index)");
    }
  }

  void Areas() {
    const std::size_t before = shown_.str().size();
    AnnounceAreaSecurity(ctx_, config_);
    // Taken before the calls below, so that only the lines of the announcement count as the
    // security method.
    c_.security = ShownSince(before);
    if (ctx_.options.CompileCdIndex) WarnOfUnmountedCdDrives(ctx_, filePaths_);
    // Without either setting Judge falls back to the masterlist flag, so areas may still be taken.
    if (!config_.PathListLoaded && !config_.settings.EzyDlSecGiven)
      c_.warnings.push_back("No EZYLIST <Path\\File> or EZYDLSEC <sec> was set in KEM.CFG.");

    const std::string filesName = bbs_.SystemPath.Str() + "FILES.EZY";
    if (!AddInput("FILES.EZY", filesName)) {
      // The mark is a code page 437 byte, so it is joined to the name first and the whole
      // converted once.
      c_.problems.push_back(Utf8("\xFE " + UpperCase(filesName)) + " not found (error level 1)");
      return;
    }
    platform::RecordFile areas;
    // A file that was found may still refuse to open, so this is a separate problem with the DOS
    // code as its reason.
    if (const platform::Status opened =
            areas.Open(ctx_.files, filesName, platform::OpenMode::kReadDenyNone, FileAreaRecord::kSize);
        !opened.Ok()) {
      c_.problems.push_back(Utf8(filesName) + " cannot be opened (DOS error " + NumberText(opened.Code()) + ")");
      return;
    }
    // Built once here and passed to each Judge, rather than once for each area.
    const ListedDirectories listed(config_.pathList);
    const std::uint16_t count = bbs_.MaxFileAreas();
    // The counter is wider than count: with 65535 areas a 16-bit one would wrap to 0 and the loop
    // would not end.
    for (std::uint32_t i = 1; i <= count; ++i) {
      FileAreaRecord record;
      // Areas count from 1 and records from 0. With a count of 100 and 98 records in the file,
      // area 99 asks for record 98 and fails; the areas judged before it stay in the report.
      if (areas.Read(i - 1, record.bytes) != 0) {
        c_.problems.push_back(Utf8(filesName) + " holds fewer than " + NumberText(count) +
                              " area records (Runtime error 100)");
        break;
      }
      // An area without a name is an unused record and does not appear in the report at all.
      if (!record.AreaName().Empty()) Judge(static_cast<std::uint16_t>(i), record, listed);
    }
    (void)areas.Close();  // read only: nothing to lose
  }

  // Decides whether a run takes the area and says why. The decision is AreaIncluded's; the reason
  // is worked out separately below, so a change in the order of its rules must be followed here.
  void Judge(std::uint16_t number, const FileAreaRecord& record, const ListedDirectories& listed) {
    const RunOptions& o = ctx_.options;
    const FilePathNode& node = filePaths_.FindFilePath(record.PathRecordNumber());
    const FilePathKept& path = node.record;
    Area a;
    a.number = number;
    a.name = Utf8(record.AreaName());
    a.path = Utf8(path.Path());
    a.cdRom = path.CdRom();
    const bool hasPath = !path.Path().Empty();
    // Without a path AreaIncluded is not asked and the area counts as taken.
    a.taken = !hasPath || AreaIncluded(ctx_.options, config_, listed, node, record);
    const std::string kind = a.cdRom ? "CD-ROM" : "hard-disk";
    // The first case that fits gives the reason. The switches come before the path list and the
    // list before EZYDLSEC, so a CD-ROM area without -R is put down to the switch even when a path
    // list is loaded.
    if (!hasPath) a.reason = "its path record " + NumberText(record.PathRecordNumber()) + " does not exist: taken unchecked";
    else if (a.cdRom && !o.CompileCdIndex) a.reason = "a CD-ROM area, and -R is not given";
    else if (!a.cdRom && !o.CompileIndices) a.reason = "a hard-disk area, and -C is not given";
    else if (config_.PathListLoaded && a.cdRom) a.reason = "every CD-ROM area is taken with a path list";
    else if (config_.PathListLoaded) a.reason = std::string(a.taken ? "listed" : "not listed") + " in the path list";
    else if (config_.settings.EzyDlSecGiven)
      a.reason = "level " + NumberText(path.Security()) + (a.taken ? " is" : " is not") + " in EZYDLSEC " +
                 Utf8(config_.settings.EZYDLSEC);
    else a.reason = std::string("masterlist flag ") + (a.taken ? "set" : "clear");

    // Only a taken area needs its files, so a missing list of an area left out is no problem.
    if (a.taken) {
      WarnOfMissingDownloadDirectory(ctx_, number, node);
      a.list = Find("file records", AreaFileName(bbs_, number, AreaFile::kHeaders));
      a.descriptions = Find("descriptions", AreaFileName(bbs_, number, AreaFile::kDescriptions));
      if (a.list.found) {
        platform::RecordFile headers;
        if (headers.Open(ctx_.files, AreaFileName(bbs_, number, AreaFile::kHeaders), platform::OpenMode::kReadDenyNone,
                         FileHeaderRecord::kSize) == 0)
          a.files = headers.WholeRecords();
        (void)headers.Close();
      }
      // Points into a, so it has to run before a is moved away below. With both files missing the
      // area gives two problems.
      for (const Input* in : {&a.list, &a.descriptions})
        if (!in->found)
          c_.problems.push_back("area " + NumberText(number) + ": " + Utf8("\xFE ") + in->name + " not found (error level 1)");
    }
    c_.areas.push_back(std::move(a));
  }

  RunContext& ctx_;
  const std::ostringstream& shown_;
  BbsSystem bbs_;
  ServerConfig config_;
  FilePathList filePaths_;
  Findings c_;
};

// The sections on security and areas appear only when they hold something; the others always do,
// so a reader can tell an empty list from a part that was not reached only by the problems at the
// end.
void Plain(const Findings& c, const RunContext& ctx, std::ostream& out) {
  out << "Drives\n";
  for (const auto& [drive, host] : c.drives) out << "  " << drive << ":  " << host << "\n";
  out << "  current directory " << c.currentDirectory << "\n";
  out << "Read\n";
  for (const Input& in : c.inputs)
    out << "  " << (in.found ? "found    " : "MISSING  ") << in.name << "  (" << in.what
        << (in.found ? ", " + in.hostPath : std::string()) << ")\n";
  if (!c.security.empty()) out << "Area security\n";
  for (const std::string& line : c.security) out << "  " << line << "\n";
  if (!c.areas.empty()) out << "Areas\n";
  for (const Area& a : c.areas) {
    // Area 12 gives "     12  taken      " and then its name, path and reason; both words are
    // padded to one width to keep the names in line.
    std::string line = "  " + RightAligned(a.number, 5) + "  " + (a.taken ? "taken      " : "left out   ") +
                       a.name + " (" + a.path + "): " + a.reason;
    // A count of 0 is printed; only the -1 of an uncounted list is left out.
    if (a.files >= 0) line += ", " + NumberText(a.files) + " files";
    out << line << "\n";
  }
  out << "Writes\n";
  for (const Output& o : c.outputs)
    out << "  " << o.setting << "  " << o.finalName << "  through " << o.temporaryName
        << (o.unwritable.empty() ? "" : "  (" + o.unwritable + ")") << "\n";
  out << "  LOGFILE  " << (c.logFile.empty() ? std::string("(none)") : c.logFile) << "\n";
  for (const std::string& w : c.warnings) out << "warning: " << w << "\n";
  for (const std::string& p : c.problems) out << "problem: " << p << "\n";
  out << (c.problems.empty() ? "ok: a run with these switches could complete\n"
                             : NumberText(static_cast<std::int64_t>(c.problems.size())) +
                                   (c.problems.size() == 1 ? " problem" : " problems") +
                                   ": a run with these switches would not complete\n");
  (void)ctx;
}

// Each Object and Array is closed by an End of its own, in reverse order, so a key added here must
// stay inside the right pair.
void Json(const Findings& c, std::ostream& out) {
  JsonWriter json;
  json.Object();
  json.Key("couldComplete").Bool(c.problems.empty());
  json.Key("drives").Array();
  for (const auto& [drive, host] : c.drives) {
    json.Object();
    // The letter is made a string first: a char plus a literal would move a pointer instead of
    // joining them.
    json.Key("drive").Utf8(std::string(1, drive) + ":");
    json.Key("host").Utf8(host);
    json.End();
  }
  json.End();
  json.Key("currentDirectory").Utf8(c.currentDirectory);
  // Writes no key itself, so it serves both as an element of the inputs and as the value after a
  // key in an area.
  auto input = [&](const Input& in) {
    json.Object();
    json.Key("what").Utf8(in.what);
    json.Key("name").Utf8(in.name);
    json.Key("found").Bool(in.found);
    json.Key("host").Utf8(in.hostPath);
    json.End();
  };
  json.Key("inputs").Array();
  for (const Input& in : c.inputs) input(in);
  json.End();
  json.Key("security").Array();
  for (const std::string& line : c.security) json.Utf8(line);
  json.End();
  json.Key("areas").Array();
  for (const Area& a : c.areas) {
    json.Object();
    json.Key("number").Number(a.number);
    json.Key("name").Utf8(a.name);
    json.Key("path").Utf8(a.path);
    json.Key("cdRom").Bool(a.cdRom);
    json.Key("taken").Bool(a.taken);
    json.Key("reason").Utf8(a.reason);
    // An area left out lacks these three keys, so a reader must look at taken first. files is -1
    // here when the list could not be counted.
    if (a.taken) {
      json.Key("files").Number(a.files);
      json.Key("fileRecords");
      input(a.list);
      json.Key("descriptions");
      input(a.descriptions);
    }
    json.End();
  }
  json.End();
  json.Key("outputs").Array();
  for (const Output& o : c.outputs) {
    json.Object();
    json.Key("setting").Utf8(o.setting);
    json.Key("name").Utf8(o.finalName);
    json.Key("temporaryName").Utf8(o.temporaryName);
    json.Key("directoryFound").Bool(o.directoryFound);
    // Only yes or no; the reason stands among the problems.
    json.Key("writable").Bool(o.unwritable.empty());
    json.End();
  }
  json.End();
  json.Key("logFile").Utf8(c.logFile);
  json.Key("warnings").Array();
  for (const std::string& w : c.warnings) json.Utf8(w);
  json.End();
  json.Key("problems").Array();
  for (const std::string& p : c.problems) json.Utf8(p);
  json.End();
  json.End();
  // The document is built whole before any of it reaches the stream.
  out << json.Str();
}

}  // namespace

// Returns the exit level from the same test the reports use for their verdict, so the text and the
// level cannot disagree.
int RunCheck(RunContext& ctx, const std::ostringstream& shown, std::ostream& out) {
  // Set before the first stage, since any of them may write to the log; it stays set afterwards.
  ctx.log.neverOpen = true;
  // The checker is gone after this line; the findings own all their texts and refer to nothing in
  // it.
  const Findings c = Checker(ctx, shown).Run();
  if (ctx.options.Json) Json(c, out);
  else Plain(c, ctx, out);
  return c.problems.empty() ? 0 : 1;
}

}  // namespace timbrel
