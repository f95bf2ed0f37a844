// The file base read area by area for the file index: a prefetching reader that opens the
// next few areas' record lists and description files, and reads their first bytes, on the
// pool's threads; then, still before each area's turn, reads its file headers and reads and
// cleans their descriptions there, a piece of the area at a time, while the caller works
// through the area it was handed. The caller takes the files in order, as if it had read them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/bbs_system.h"
#include "bbs/file_path_list.h"
#include "bbs/file_records.h"
#include "index/description.h"
#include "platform/executor.h"
#include "platform/files.h"
#include "platform/files_ahead.h"

namespace timbrel {

struct RunContext;

// Used by one thread, the one that made it; its pieces touch only their own results and read
// the area's files through RecordFile::ReadAside, while that thread leaves those files alone
// until the pieces of the area are done.
class AreaReader {
 public:
  struct Area {
    std::uint16_t number = 0;
    FileAreaRecord record;
    const FilePathNode* node = nullptr;  // null for an area without a name
    bool taken = false;                  // its files are read
  };
  // Whether a named area's files are read; asked in area order, a few areas before the area
  // is handed out.
  using Admit = std::function<bool(const FilePathNode& node, const FileAreaRecord& area)>;

  // One file of the current area. Its description was read and cleaned ahead when
  // `described`, with the status ReadDescription would have given; otherwise the caller reads
  // it from Descriptions(), with the messages that may bring.
  struct File {
    FileHeaderRecord header;
    bool described = false;
    DescriptionStatus status = DescriptionStatus::NoDescription;
    std::string_view description;  // until the next NextFile
  };

  // Opens FILES.EZY; a run that cannot ends with level 2. Descriptions are read ahead for
  // files that are indexed: never those marked never to be, and offline ones only when
  // `offlineIndexed`.
  AreaReader(RunContext& ctx, const BbsSystem& bbs, const FilePathList& filePaths, Admit admit,
             bool offlineIndexed);
  AreaReader(const AreaReader&) = delete;
  AreaReader& operator=(const AreaReader&) = delete;

  // The next area in order, false after the last. A record of FILES.EZY that cannot be read
  // stops the run when its turn comes.
  bool Next();
  const Area& Current() const { return current_.area; }

  // The current area's files, for a taken area: its record list must open (or the run ends
  // with level 2), its description file may be missing.
  void OpenFiles();
  // The area's files in file order; false after the last.
  bool NextFile(File& file);
  // Null when the area's description file is not available.
  platform::RecordFile* Descriptions();
  void CloseFiles();

  void Close();  // FILES.EZY

 private:
  class Batch;
  // Files [from, to) of an area: headers read, descriptions read and cleaned, on the pool.
  class Piece {
   public:
    struct Described {
      bool described = false;
      DescriptionStatus status = DescriptionStatus::NoDescription;
      std::uint32_t at = 0, length = 0;  // in text
    };
    Piece(const platform::RecordFile& headersFile, const platform::RecordFile* descriptionsFile, std::uint32_t first,
          std::uint32_t end, bool colourCodes, bool offlineIndexed)
        : from(first), to(end), headersFile_(headersFile), descriptionsFile_(descriptionsFile),
          colourCodes_(colourCodes), offlineIndexed_(offlineIndexed) {}
    void Read();

    const std::uint32_t from, to;
    Batch* batch = nullptr;  // that reads it
    // Filled by Read: the headers read, from `from` on; a header not read ahead ends them.
    std::vector<FileHeaderRecord> headers;
    std::vector<Described> described;
    std::string text;

   private:
    const platform::RecordFile& headersFile_;
    const platform::RecordFile* descriptionsFile_;  // null: no description is read ahead
    const bool colourCodes_, offlineIndexed_;
  };

  // Pieces read one after another on one thread of the pool: the pieces of a few small areas
  // go together, as handing a piece to a thread costs more than reading a few dozen files.
  class Batch final : public platform::Job {
   public:
    ~Batch() override;  // withdrawn when not waited for
    std::vector<Piece*> pieces;
    std::uint32_t files = 0;
    std::uint16_t firstArea = 0, lastArea = 0;
    bool sent = false, waited = false;

   private:
    void Run() override;
  };

  // A taken area's two files, taken over from the look ahead before its turn, and its pieces.
  struct Files {
    platform::RecordFile headers, descriptions;
    bool headersTaken = false, descriptionsTaken = false;  // otherwise opened the usual way in turn
    std::uint32_t count = 0, asked = 0;                    // headers, and those given to pieces
    std::deque<Piece> pieces;                              // last: they read the files above
  };

  // The room of the large pieces done with, taken again by the next large ones: taken and
  // given back to the heap for each piece, it had the threads wait for the heap's lock. Small
  // pieces take their own, as a large room would stay large in them.
  struct PieceRoom {
    std::vector<FileHeaderRecord> headers;
    std::vector<Piece::Described> described;
    std::string text;
  };
  static constexpr std::uint32_t kLargePiece = 128;
  static constexpr std::size_t kSpareRooms = 8, kLargestText = 256 * 1024;
  void KeepRoom(Piece& piece);
  std::vector<PieceRoom> spareRooms_;

  struct Ahead {
    Area area;
    bool recordRead = false;
    std::string headers, descriptions;  // the names of its two files, as OpenShared takes them
    std::unique_ptr<Files> files;       // where the pieces find it while this moves
  };
  void Ask(Ahead& a);
  void Prepare(Ahead& a);
  void AskPieces(Files& files, std::uint16_t area, std::size_t most);
  void Send(Batch& batch);
  void Wait(Batch& batch);
  void Settle();  // every piece of the current area done, before its files are read here

  RunContext& ctx_;
  const BbsSystem& bbs_;
  const FilePathList& filePaths_;
  const Admit admit_;
  const bool colourCodes_, offlineIndexed_;
  platform::RecordFile areas_;
  const std::uint16_t count_;
  std::uint32_t asked_ = 0, handed_ = 0;
  bool askMore_ = true;  // false after a record that could not be read, until its turn
  std::deque<Ahead> next_;
  Ahead current_;
  std::deque<Batch> batches_;  // after the areas: the pieces they read go last
  bool descriptionsAvailable_ = false;
  std::uint32_t fileAt_ = 0;
  platform::FilesAhead ahead_;  // last: what it still looks at ends first
};

}  // namespace timbrel
