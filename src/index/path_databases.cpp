// PATHBASE and CDPATHINDEX from the file path records, with the request password include list
// and the request path check list, all in one pass over the list.
#include "index/path_databases.h"

#include <algorithm>
#include <array>
#include <string>

#include "frame/exits.h"
#include "frame/log.h"
#include "frame/run_context.h"
#include "frame/screen_layout.h"
#include "frame/stop.h"
#include "index/catalogue.h"
#include "index/path_record.h"
#include "index/replace.h"
#include "platform/files.h"
#include "text/strings.h"

namespace timbrel {

namespace {

// A text list written under its temporary name and given its final name once complete.
struct ListOutput {
  // The catalogue key of the list, -P or -L. It selects the temporary name in PendingDatabases
  // and, in Finish, the output set to put in place.
  std::string_view setting;
  // Serves the messages only; the rename uses the name PendingDatabases holds, which is cut to 79
  // characters.
  std::string finalName;
  platform::TextWriter writer;

  // The setting must be an output of this run, or the lookup in PendingDatabases throws. Once
  // created, the temporary file is marked there, so that a stopped run can remove it.
  void Create(RunContext& ctx, PendingDatabases& pending) {
    pending.CreateList(ctx, writer, setting);
  }
  void Line(RunContext& ctx, std::string_view line) { Check(ctx, writer.WriteLine(line)); }
  // The order matters: the lines are synced and the file closed before the rename, so that the
  // final name never stands for a list still being written.
  void Finish(RunContext& ctx, PendingDatabases& pending) {
    Check(ctx, writer.Sync());
    Check(ctx, writer.Close());
    // Replace works on a set, so the catalogue turns the setting into one. A list equal byte for
    // byte to the one in place is not renamed.
    pending.Replace(ctx, CatalogueEntry(setting)->set);
  }
};

std::array<std::uint8_t, PathBaseRecord::kSize> PathRecordOf(const FilePathKept& r) {
  return PathBaseRecord{PString<127>(r.Path().View())}.Encode();
}

std::array<std::uint8_t, CdPathRecord::kSize> CdPathRecordOf(const FilePathKept& r) {
  return CdPathRecord{PString<127>(r.Path().View()), PString<40>(r.PathLabel().View())}.Encode();
}

void WriteFreePathBlock(RunContext& ctx, ListOutput& list, const std::string& directory) {
  list.Line(ctx, "FreeFile        " + directory + "*.*");
  list.Line(ctx, "");
}

// The password goes to the list only: the server reads it there in the clear.
void WritePasswordBlock(RunContext& ctx, ListOutput& list, const FilePathKept& r,
                        const std::string& directory, const PString<8>& password) {
  list.Line(ctx, "RequestPassword");
  list.Line(ctx, "   PATH " + directory);
  list.Line(ctx, "   PSWD " + password.Str());
  // Written only to switch it off; a record with ShowBad set gets no line.
  if (!r.ShowBad()) list.Line(ctx, "   SHOWBAD OFF");
  list.Line(ctx, "   INCLUDE ALL_User");
  list.Line(ctx, "");
}

bool HoldsControlCharacter(std::string_view text) {
  // Compared as unsigned: where char is signed, a CP437 letter such as 0x84 would be -124, count
  // as less than 32 and be refused.
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 32 || byte == 127;
  });
}

// A CR LF in a path would put lines of its own choosing (a FreeFile for the whole disk) into
// the server's configuration: such a record stays out of the lists. One that gives a password
// block never comes here (RefuseUnwritablePasswordBlocks).
bool FitForLists(RunContext& ctx, const FilePathNode& node) {
  if (!HoldsControlCharacter(node.record.Path().View())) return true;
  const std::string text = "FILEPATH.EZY record " + NumberText(node.RecordNumber) +
                           " holds a control character, left out of the lists";
  WriteMessage(ctx, colour::kError, text);
  WriteLog(ctx, LogKind::kProblem, text);
  return false;
}

void OpenDatabase(RunContext& ctx, PendingDatabases& pending, platform::RecordFile& file,
                  std::string_view setting, std::string_view message) {
  if (!pending.Create(ctx, file, setting)) ExitWithError(ctx, 2);
  WriteMessage(ctx, colour::kNormal, std::string(message) + pending.TemporaryNameOf(setting));
}

}  // namespace

// Does not look at the options itself, so the caller decides by -P whether to run it. It ends the
// run at the first record it refuses.
void RefuseUnwritablePasswordBlocks(RunContext& ctx, const BbsSystem& bbs, const FilePathList& filePaths) {
  const PasswordLayout layout = PasswordLayoutOf(bbs.VersionText());
  for (const FilePathNode& node : filePaths.Nodes()) {
    const PString<8> password = node.record.Password(layout);
    // Without a password there is no block to lose; a bad path in such a record is left to
    // FitForLists.
    if (password.Empty()) continue;
    // The path is tested first, so a record with both fields bad is reported for its path.
    const char* field = HoldsControlCharacter(node.record.Path().View()) ? "Path"
                        : HoldsControlCharacter(password.View())         ? "Password"
                                                                          : nullptr;
    if (field == nullptr) continue;
    const std::string text =
        "FILEPATH.EZY record " + NumberText(node.RecordNumber) + ": a control character in its " + field;
    WriteMessage(ctx, colour::kError, text);
    WriteLog(ctx, LogKind::kProblem, text);
    Warn(ctx, text + "; its password block cannot be written, and the old -P list stays");
    ExitWithError(ctx, 1);
  }
}

void WritePathDatabases(RunContext& ctx, PendingDatabases& pending, const BbsSystem& bbs,
                        const FilePathList& filePaths) {
  const RunOptions& o = ctx.options;
  ListOutput passwords{"-P", o.PasswordListFile.Str(), {}};
  ListOutput pathCheck{"-L", o.PathCheckListFile.Str(), {}};

  ShowStatus(ctx, "Write kEM File/CD Path Database ...");
  platform::RecordFile pathBase, cdPathBase;
  if (o.CompileIndices)
    OpenDatabase(ctx, pending, pathBase, "PATHBASE", "Write kEM FilePath Database ");
  if (o.CompileCdIndex)
    OpenDatabase(ctx, pending, cdPathBase, "CDPATHINDEX", "Write kEM CD-Path Database ");
  if (o.CreatePasswordList) {
    if (o.DebugMode) WriteLog(ctx, LogKind::kDebug, "Creating RequestPassword file " + passwords.finalName);
    passwords.Create(ctx, pending);
    WriteMessage(ctx, colour::kNormal, "Write kEM Password include List " + passwords.finalName);
  }
  if (o.CreatePathCheckList) {
    if (o.DebugMode) WriteLog(ctx, LogKind::kDebug, "Creating RequestPathList " + pathCheck.finalName);
    pathCheck.Create(ctx, pending);
    WriteMessage(ctx, colour::kNormal, "Write Timbrel Request Path CheckList " + pathCheck.finalName);
  }

  const PasswordLayout layout = PasswordLayoutOf(bbs.VersionText());
  // Each counter is the next zero-based record number while the loop runs and the number of paths
  // written after it.
  std::uint16_t hardDiskRecords = 0, cdRecords = 0;
  for (const FilePathNode& node : filePaths.Nodes()) {
    CheckStopSignal(ctx);
    const FilePathKept& r = node.record;
    const PString<8> password = r.Password(layout);
    // Written before the test for the lists, so that a record unfit for them still takes its place
    // and later path numbers do not shift. Hard disk, CD, hard disk gives PATHBASE records 0 and 1
    // and CDPATHINDEX record 0, which are PathNumber 1 and 2, and 1.
    if (o.CompileIndices && !r.CdRom()) Check(ctx, pathBase.Write(hardDiskRecords++, PathRecordOf(r)));
    if (o.CompileCdIndex && r.CdRom()) Check(ctx, cdPathBase.Write(cdRecords++, CdPathRecordOf(r)));
    // CD-ROM paths count here too; only the path check list is limited to the hard disk.
    const bool passwordLines = o.CreatePasswordList && ((o.AddFreePath && r.FreePath()) || !password.Empty());
    const bool checkLine = o.CreatePathCheckList && !r.CdRom();
    // FitForLists comes last because it reports: a bad path is named once even when both lists
    // want it, and not at all when neither does.
    if ((!passwordLines && !checkLine) || !FitForLists(ctx, node)) continue;
    const std::string directory = AddBackslash(r.Path());
    if (o.CreatePasswordList && o.AddFreePath && r.FreePath())
      WriteFreePathBlock(ctx, passwords, directory);
    if (o.CreatePasswordList && !password.Empty())
      WritePasswordBlock(ctx, passwords, r, directory, password);
    if (o.CreatePathCheckList && !r.CdRom()) pathCheck.Line(ctx, directory);
  }

  if (o.CompileIndices) {
    Check(ctx, pathBase.Finish());
    if (o.DebugMode)
      WriteLog(ctx, LogKind::kProgress, "Writing FilePath " + NumberText(hardDiskRecords) + " Paths into Database");
  }
  if (o.CompileCdIndex) {
    Check(ctx, cdPathBase.Finish());
    if (o.DebugMode)
      WriteLog(ctx, LogKind::kProgress, "Writing CD-Path " + NumberText(cdRecords) + " Paths into Database");
  }
  // Same order as PlaceOrder in replace.cpp: Replace acts on a stop signal only when a later set
  // is still to come, so a signal during this list can end the run before the next one.
  if (o.CreatePasswordList) passwords.Finish(ctx, pending);
  if (o.CreatePathCheckList) pathCheck.Finish(ctx, pending);
  ShowStatus(ctx, "");
}

}  // namespace timbrel
