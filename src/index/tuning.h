// The figures that trade memory and threads for time in the index stages' readers, together,
// so that a change to one is weighed against the others in the benchmark.
#pragma once

#include <cstddef>
#include <cstdint>

namespace timbrel::tuning {

// The file index's areas. Areas of a few files each, one after another, take the look ahead
// longer than the stage takes them: eight asked ahead ride over such a run where four left the
// stage waiting. The oldest of them are taken over and their files read and described, so many
// at a time in pieces of so many files, while the newest looks finish. A batch of pieces still
// filling goes to a thread once its first area is so near: at four, the stage came to batches
// still being read (twelve and eight were a twentieth faster than eight and four at 1.6 M
// files and at 65,000 areas).
inline constexpr std::size_t kAreasAhead = 20;
inline constexpr std::size_t kAreasPrepared = 12;
inline constexpr std::size_t kBatchSentWithin = 8;
inline constexpr std::size_t kFilesInPiece = 256;
inline constexpr std::size_t kPiecesAhead = 4;
// An area in its turn has more of its pieces read ahead: with four, the stage caught up with
// the threads in the large areas and waited for each piece.
inline constexpr std::size_t kPiecesAheadInTurn = 12;
// Pieces of small areas handed to a thread together, up to a piece's files or so many areas;
// an area of fewer files than this is read in its turn.
inline constexpr std::size_t kAreasInBatch = 4;
inline constexpr std::uint32_t kFewestFilesAhead = 32;
// What is read of an area's file with its open ahead: a record file's first read-ahead window.
inline constexpr std::size_t kFirstBytes = 64 * 1024;

// The description databases' writes gathered, so many bytes at a time: the kernel fills its
// pages faster from a larger write (at 1.6 M files a run was a twentieth faster with 256 KiB
// than with 64 KiB, and no faster with 1 MiB). The index files, a tenth of the bytes, keep
// the smaller one, as four large buffers at once took the peak past 16 MiB at 65,000 areas.
inline constexpr std::size_t kDescriptionWrites = 256 * 1024;

// The alias index's paths, split and looked up side by side, so many at a time, and so many
// for each thread.
inline constexpr std::size_t kLookBatch = 4096;
inline constexpr std::size_t kLooksForEach = 256;
// Headers read at a time from an area's record list, each looked at where it lies: a run holds
// a whole list of most areas, and a run for each of a dozen threads weighs little.
inline constexpr std::int64_t kHeaderRun = 128;
// Areas whose lists are sifted before the aliases are walked, so many at a time (the names of
// more would be held for nothing); a list is some thousands of bytes behind an open, so a few
// dozen are worth a thread.
inline constexpr std::size_t kSiftBatch = 2048;
inline constexpr std::size_t kSiftsForEach = 32;
// A stretch of aliases planned together: as many as this many description bytes read ahead
// hold, and at most so many aliases; its stats and reads, so many for each thread. Three
// stretches are held at a time; at 65,000 areas those of 128 KiB and 4096 aliases took 0.35 MB
// more at the run's peak, and the stage was no faster.
inline constexpr std::size_t kBytesAhead = 64 * 1024;
inline constexpr std::size_t kMostAliases = 1024;
inline constexpr std::size_t kLooksAheadForEach = 64;

// A set that may come out as it stands in place is compared with it in pieces of so many bytes,
// side by side: two such buffers for each thread at work.
inline constexpr std::size_t kComparedAtOnce = 16 * 1024;

}  // namespace timbrel::tuning
