// The alias index: one record per alias whose file exists, with the description of that file
// as the file base knows it. Each area's file record list is read at most once per run, for
// all the names the aliases need from it.
#include "index/alias_index.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "bbs/bbs_system.h"
#include "bbs/file_records.h"
#include "frame/exits.h"
#include "frame/log.h"
#include "frame/run_context.h"
#include "frame/screen_layout.h"
#include "frame/shared_open.h"
#include "frame/stop.h"
#include "index/description.h"
#include "index/replace.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "text/strings.h"

namespace timbrel {

namespace {

struct AliasTarget {
  std::string directory;
  std::string fileName;  // name and extension joined
  bool wildcard = false;
};

AliasTarget TargetOf(const AliasEntry& entry) {
  const platform::SplitName split = platform::SplitPath(entry.AliasPath);
  AliasTarget target{split.directory, split.name + split.extension, false};
  target.wildcard = target.fileName.find_first_of("*?") != std::string::npos;
  return target;
}

class AliasIndexRun {
 public:
  explicit AliasIndexRun(RunContext& ctx) : ctx_(ctx) {}

  void Run() {
    const ServerSettings& s = ctx_.settings;
    if (!CreateOutput(ctx_, aliases_, s.ALIASFILE, AliasEntry::kRecordSize)) return;
    // Without its description database the alias index would be empty: the old pair stays.
    if (!CreateOutput(ctx_, descriptions_, s.ALIASDESCBASE, 1)) {
      aliases_.Close();
      return;
    }

    DefineWindow(ctx_, kStatusWindow);
    ctx_.screen.TextColor(colour::kStatus);
    ctx_.screen.GotoXY(1, 1);
    ctx_.screen.Write("Searching for ALIAS Descriptions...         ");
    WriteLog(ctx_, '.', "Searching for ALIAS Descriptions...");

    IndexPaths();
    CollectNeededNames();
    for (std::size_t i = 0; i < walked_; ++i) IndexAlias(ctx_.aliasList[i]);

    Check(ctx_, descriptions_.Close());
    Check(ctx_, aliases_.Close());
    ShowStatus(ctx_, "Ready!");
    WriteLog(ctx_, '*', "Generated Alias index with " + NumberText(written_) + " Aliases");
    WriteMessage(ctx_, colour::kResult, "Total " + NumberText(written_) + " Aliases counted!");
    if (notFound_ > 0)
      WriteMessage(ctx_, colour::kAliasWarning,
                   "Please check your Alias/Magic list, " + NumberText(notFound_) + " files not found");
    ReplaceFile(ctx_, s.ALIASFILE);
    ReplaceFile(ctx_, s.ALIASDESCBASE);
  }

 private:
  // The directory of every path, exactly as stored, to the paths that carry it in list order.
  void IndexPaths() {
    const auto& nodes = ctx_.filePaths.Nodes();
    for (std::size_t n = 0; n < nodes.size(); ++n) pathsByDirectory_[nodes[n].record.Path().Str()].push_back(n);
  }

  // The walk ends at the first alias without a real path; the names each area must yield for
  // the aliases before it are gathered so that each file record list is read once.
  void CollectNeededNames() {
    const AliasList& list = ctx_.aliasList;
    while (walked_ < list.size() && list[walked_].AliasPath.Size() > 2) {
      const AliasTarget target = TargetOf(list[walked_]);
      ++walked_;
      if (target.wildcard) continue;
      const auto paths = pathsByDirectory_.find(target.directory);
      if (paths == pathsByDirectory_.end()) continue;
      for (std::size_t n : paths->second)
        needed_[ctx_.filePaths.Nodes()[n].RecordNumber].insert(target.fileName);
    }
  }

  // Every header of the area that carries one of the needed names, in file order.
  const std::map<std::string, std::vector<FileHeaderRecord>>& MatchesOf(std::uint16_t area) {
    auto found = matches_.find(area);
    if (found != matches_.end()) return found->second;
    auto& byName = matches_[area];
    const std::set<std::string, std::less<>>& names = needed_[area];
    platform::RecordFile headers;
    if (!OpenShared(ctx_, headers, FileHeaderRecord::kSize, platform::OpenMode::kReadDenyNone,
                    AreaFileName(ctx_.bbs, area, 1)))
      ExitWithError(ctx_, 2);
    const std::int64_t records = headers.WholeRecords();
    FileHeaderRecord header;  // every read fills all of it
    for (std::int64_t h = 0; h < records; ++h) {
      Check(ctx_, headers.Read(static_cast<std::uint32_t>(h), header.bytes));
      const PString<12> name = header.FileName();
      if (names.contains(name.View())) byName[name.Str()].push_back(header);
    }
    headers.Close();
    return byName;
  }

  void IndexAlias(AliasEntry& entry) {
    if (!FileExists(ctx_, entry.AliasPath)) {
      WriteMessage(ctx_, colour::kAliasWarning, "Alias file not found " + entry.AliasPath.Str());
      WriteLog(ctx_, '!', "Alias File not found " + entry.AliasPath.Str());
      ++notFound_;
      return;
    }
    const AliasTarget target = TargetOf(entry);
    description_.Assign(kAliasDescriptionNotFound);

    // Every matching header is read as the file base holds it; the last one decides.
    const auto paths = pathsByDirectory_.find(target.directory);
    if (!target.wildcard && paths != pathsByDirectory_.end()) {
      for (std::size_t n : paths->second) {
        const std::uint16_t area = ctx_.filePaths.Nodes()[n].RecordNumber;
        const auto& byName = MatchesOf(area);
        const auto headers = byName.find(target.fileName);
        if (headers == byName.end()) continue;
        for (const FileHeaderRecord& header : headers->second) ReadMatch(area, header);
      }
    }

    entry.DescStart = nextOffset_;
    AppendDescription(ctx_, descriptions_, nextOffset_, description_);
    entry.DescEnd = nextOffset_;
    std::array<std::uint8_t, AliasEntry::kRecordSize> record{};
    entry.Encode(record);
    Check(ctx_, aliases_.Write(static_cast<std::uint32_t>(written_), record));
    ++written_;
    ShowCounter(ctx_, kFileCounterWindow, 1, written_);
  }

  void ReadMatch(std::uint16_t area, const FileHeaderRecord& header) {
    platform::RecordFile file;
    file.SetReadAhead(kDescriptionCapacity);  // one description is all this open reads
    const bool available =
        OpenShared(ctx_, file, 1, platform::OpenMode::kReadDenyNone, AreaFileName(ctx_.bbs, area, 2));
    ReadDescription(ctx_, available ? &file : nullptr, header, area, description_);
    if (available) file.Close();
  }

  RunContext& ctx_;
  platform::RecordFile aliases_, descriptions_;
  std::unordered_map<std::string, std::vector<std::size_t>> pathsByDirectory_;
  std::size_t walked_ = 0;
  std::unordered_map<std::uint16_t, std::set<std::string, std::less<>>> needed_;
  std::unordered_map<std::uint16_t, std::map<std::string, std::vector<FileHeaderRecord>>> matches_;
  Description description_;
  std::int32_t written_ = 0, notFound_ = 0;
  std::int32_t nextOffset_ = 0;
};

}  // namespace

std::vector<PendingOutput> AliasIndexOutputs(const RunContext& ctx) {
  const ServerSettings& s = ctx.settings;
  return {{"ALIASFILE", TemporaryName(s.ALIASFILE)},
          {"ALIASDESCBASE", TemporaryName(s.ALIASDESCBASE)}};
}

void BuildAliasIndex(RunContext& ctx) {
  CheckTemporaryNames(ctx, AliasIndexOutputs(ctx));
  AliasIndexRun(ctx).Run();
}

}  // namespace timbrel
