// The alias index: one record per alias whose file exists, with the description of that file
// as the file base knows it.
#include "index/alias_index.h"

#include <cstdint>
#include <string>

#include "frame/log.h"
#include "frame/run_context.h"
#include "frame/shared_open.h"
#include "frame/screen_layout.h"
#include "frame/stop.h"
#include "index/alias_plan.h"
#include "index/alias_record.h"
#include "index/changes.h"
#include "index/description.h"
#include "index/files_list.h"
#include "index/replace.h"
#include "platform/files.h"
#include "text/strings.h"

namespace timbrel {

namespace {

class AliasIndexRun {
 public:
  AliasIndexRun(RunContext& ctx, PendingDatabases& pending, const BbsSystem& bbs,
                const FilePathList& filePaths, AliasList& aliases, FilesList* list)
      : ctx_(ctx), pending_(pending), bbs_(bbs), filePaths_(filePaths), aliasList_(aliases), list_(list) {}

  void Run() {
    if (!pending_.Create(ctx_, aliases_, "ALIASFILE")) return;
    // Without its description database the alias index would be empty: the old pair stays.
    if (!pending_.Create(ctx_, descriptions_, "ALIASDESCBASE")) {
      Check(ctx_, aliases_.Close());
      return;
    }

    DefineWindow(ctx_, kStatusWindow);
    ctx_.screen.TextColor(colour::kStatus);
    ctx_.screen.GotoXY(1, 1);
    ctx_.screen.Write("Searching for ALIAS Descriptions...         ");
    WriteLog(ctx_, LogKind::kProgress, "Searching for ALIAS Descriptions...");

    {
      // The plan's tables and buffers go before the comparison with the set in place, which
      // takes a buffer on every thread.
      AliasPlan plan(ctx_, bbs_, filePaths_, aliasList_);
      for (std::size_t a = 0; a < plan.Walked(); ++a) {
        AliasEntry entry = aliasList_[a];
        IndexAlias(plan, a, entry);
        aliasList_.SetDescription(a, entry.DescStart, entry.DescEnd);
      }
      plan.Close();
      plan.NoteAreasSeen();
    }

    Check(ctx_, descriptions_.Finish());
    Check(ctx_, aliases_.Finish());
    ShowStatus(ctx_, "Ready!");
    WriteLog(ctx_, LogKind::kResult, "Generated Alias index with " + NumberText(written_) + " Aliases");
    WriteMessage(ctx_, colour::kResult, "Total " + NumberText(written_) + " Aliases counted!");
    if (notFound_ > 0)
      WriteMessage(ctx_, colour::kAliasWarning,
                   "Please check your Alias/Magic list, " + NumberText(notFound_) + " files not found");
    if (CountsChanges(ctx_.options)) CountChanges(ctx_, pending_, OutputSet::kAliasIndex, {});
    pending_.Replace(ctx_, OutputSet::kAliasIndex);
  }

 private:
  void IndexAlias(AliasPlan& plan, std::size_t a, AliasEntry& entry) {
    NoteSeen(ctx_, entry.AliasPath);  // whether it is there decides its record
    if (!plan.Found(a)) {
      WriteMessage(ctx_, colour::kAliasWarning, "Alias file not found " + entry.AliasPath.Str());
      WriteLog(ctx_, LogKind::kProblem, "Alias File not found " + entry.AliasPath.Str());
      ctx_.statistics.aliasesNotFound.push_back(entry.AliasPath.Str());
      ++notFound_;
      return;
    }
    // Every matching header is read as the file base holds it; the last one decides.
    description_.Assign(kAliasDescriptionNotFound);
    plan.Describe(a, description_);

    entry.DescStart = nextOffset_;
    AppendDescription(ctx_, descriptions_, nextOffset_, description_.View(), "ALIASDESCBASE");
    entry.DescEnd = nextOffset_;
    Check(ctx_, aliases_.Write(static_cast<std::uint32_t>(written_), EncodeAliasRecord(entry)));
    ++written_;
    ++ctx_.statistics.aliasesWritten;
    if (list_ != nullptr) list_->Alias(entry.AliasName, entry.AliasPath);
    ShowCounter(ctx_, kFileCounterWindow, 1, written_);
  }

  RunContext& ctx_;
  PendingDatabases& pending_;
  const BbsSystem& bbs_;
  const FilePathList& filePaths_;
  AliasList& aliasList_;
  FilesList* list_;
  platform::RecordFile aliases_, descriptions_;
  Description description_;
  std::int32_t written_ = 0, notFound_ = 0;
  std::int32_t nextOffset_ = 0;
};

}  // namespace

void BuildAliasIndex(RunContext& ctx, PendingDatabases& pending, const BbsSystem& bbs,
                     const FilePathList& filePaths, AliasList& aliases, FilesList* list) {
  AliasIndexRun(ctx, pending, bbs, filePaths, aliases, list).Run();
}

}  // namespace timbrel
