// Which areas may enter the file index: by the path list, the EZYDLSEC levels, or EzyCom's
// masterlist flag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string_view>
#include <vector>

#include "bbs/file_path_list.h"
#include "bbs/file_records.h"
#include "config/path_list.h"
#include "config/server_config.h"
#include "frame/run_options.h"
#include "platform/executor.h"

namespace timbrel {

struct RunContext;

// The path list's directories sorted by a hash of each, so that the check of an area is one
// lookup among small numbers, not a walk along the list nor a comparison of long texts that
// mostly begin alike. It refers to the list, which must outlive it and stay unchanged.
class ListedDirectories {
 public:
  explicit ListedDirectories(const PathList& list);
  // The directory (a trailing backslash added when missing) is listed exactly as spelt.
  bool Contains(std::string_view directory) const;

 private:
  struct Listed {
    std::uint32_t hash;
    std::uint32_t entry;  // in the list
  };
  const PathList& list_;
  std::vector<Listed> sorted_;
};

void AnnounceAreaSecurity(RunContext& ctx, const ServerConfig& config);
// `listed` holds the directories of config.pathList.
bool AreaIncluded(const RunOptions& options, const ServerConfig& config, const ListedDirectories& listed,
                  const FilePathNode& node, const FileAreaRecord& area);
bool SecurityListed(std::string_view ezyDlSec, std::uint16_t level);

// Warnings on standard error for a run that indexes what is not there to be served: a CD-ROM
// drive whose host directory is empty, or is no mount point and holds none of its CD-ROM
// paths; a hard-disk area taken whose download directory does not exist.
void WarnOfUnmountedCdDrives(RunContext& ctx, const FilePathList& filePaths);
void WarnOfMissingDownloadDirectory(RunContext& ctx, std::uint16_t area, const FilePathNode& node);
// The same for the file index, whose areas come one after another: the download directories
// of the hard-disk paths are looked at on the pool some thousands of paths ahead of the areas
// that ask for them (at 65,000 areas a stat each was a tenth of the index's own thread), and
// one not looked at yet is looked at here. Used by one thread.
class DownloadDirectories {
 public:
  DownloadDirectories(RunContext& ctx, const FilePathList& filePaths);
  ~DownloadDirectories();  // looks not begun are given up
  DownloadDirectories(const DownloadDirectories&) = delete;
  DownloadDirectories& operator=(const DownloadDirectories&) = delete;
  void WarnIfMissing(std::uint16_t area, const FilePathNode& node);

 private:
  static constexpr std::size_t kPathsInLook = 256, kLooksAhead = 8;
  class Look final : public platform::Job {
   public:
    Look(RunContext& ctx, std::span<const FilePathNode> nodes) : ctx_(ctx), nodes_(nodes) {}
    std::vector<bool> missing;  // by node, from the first of the look
    bool waited = false;

   private:
    void Run() override;
    RunContext& ctx_;
    const std::span<const FilePathNode> nodes_;
  };
  void AskUpTo(std::size_t look);
  RunContext& ctx_;
  const FilePathList& filePaths_;
  const std::vector<FilePathNode>& nodes_;
  std::deque<Look> looks_;  // the nodes in order, kPathsInLook to a look
};
bool PathListed(const PathList& list, std::string_view directory);

}  // namespace timbrel
