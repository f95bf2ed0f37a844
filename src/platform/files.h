// Open host files under DOS sharing modes, record files with buffered positional I/O, and
// text files read and written by the program's line rules.
//
// Sharing modes are announced and tested on one lock byte at 4 GiB, far beyond the data, with
// open-file-description locks: a write lock there means "deny read", a read lock "deny write".
// The data itself is never locked, so the live BBS is never blocked by this program.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/executor.h"
#include "platform/file_system.h"
#include "platform/status.h"

namespace timbrel::platform {

// DOS open modes with their sharing modes.
enum class OpenMode : std::uint8_t {
  kReadDenyNone = 0x40,
  kReadWriteDenyAll = 0x12,
};

// One open host file. Move-only; closes on destruction. A name of the DOS device NUL opens the
// null device, as under DOS: it reads as empty, takes every write, and nothing is created.
class LookAheadFile;

class SharedFile {
 public:
  SharedFile() = default;
  SharedFile(SharedFile&&) noexcept;
  SharedFile& operator=(SharedFile&&) noexcept;
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;
  ~SharedFile();

  // An existing file, refused with 5 when another open's sharing mode denies this access.
  [[nodiscard]] Status Open(const DosFileSystem& fs, std::string_view name, OpenMode mode);
  // Creates or truncates, read-write, no sharing lock.
  [[nodiscard]] Status Create(const DosFileSystem& fs, std::string_view name);
  // A temporary file of the program's own: what lies at the name (an earlier run's file, or a
  // symbolic link, which is never followed) is removed and the file made anew, exclusively,
  // read-write with no sharing lock. `ownerOnly` makes it mode 0600 whatever the umask. 5 when
  // another open holds the file at the name, which is then left as it is.
  [[nodiscard]] Status CreateFresh(const DosFileSystem& fs, std::string_view name, bool ownerOnly = false);
  // Opens an existing file for writing (log appends), no sharing lock.
  [[nodiscard]] Status OpenForWriting(const DosFileSystem& fs, std::string_view name);
  // From now on every write of this open goes to the file's end as it is at that moment, so
  // that lines other programs add meanwhile stay where they are; write with Append.
  [[nodiscard]] Status AppendOnly();
  // Takes over a file looked at ahead (LookAheadFile) as Open would have opened it, reading
  // with deny none, under `name` as Open was to be given it and `spelt` as it was found.
  void Adopt(const DosFileSystem& fs, std::string_view name, LookAheadFile& file, const SpeltName& spelt);

  // Reads up to n bytes at pos; `got` tells how many arrived (fewer at the end of the file).
  [[nodiscard]] Status ReadAt(std::int64_t pos, void* buffer, std::size_t n, std::size_t& got);
  // All of out from pos, on any thread, for a file opened to read: false unless it lies
  // within the size the open found and all of it arrived. No failure is noted, as for a file
  // looked at ahead: the caller reads it again with ReadAt.
  bool ReadWithin(std::int64_t pos, std::span<std::uint8_t> out) const;
  [[nodiscard]] Status WriteAt(std::int64_t pos, const void* data, std::size_t n);
  // At the end of a file made AppendOnly.
  [[nodiscard]] Status Append(const void* data, std::size_t n);
  [[nodiscard]] Status Truncate(std::int64_t size);
  // -1 on failure. A file opened to read (deny none) answers the size it had at the open.
  std::int64_t Size() const;
  [[nodiscard]] Status Sync();
  // 0, or for a file opened to write, the code of a close that failed (a write lost late).
  Status Close();
  // Gives the open up without closing it: the caller closes the descriptor (-1 when none).
  int Release();
  bool IsOpen() const { return fd_ >= 0 || null_; }
  const std::string& HostPath() const { return hostPath_; }
  const std::string& DosName() const { return dosName_; }

 private:
  void StartWriteback(std::int64_t pos, std::size_t n);
  void WritebackAside(std::int64_t from, std::int64_t size);
  // Becomes the open of fd when code is 0; otherwise fd is closed and code given back.
  Status Keep(HostFiles& host, int fd, Status status, const std::string& hostPath);
  Status OpenNullDevice();
  HostFiles* host_ = nullptr;
  int fd_ = -1;
  bool null_ = false;  // the NUL device: no host file behind it
  bool writable_ = true;   // false for a read deny-none open, whose size is taken at the open
  std::int64_t size_ = 0;  // the size at the open
  std::int64_t pendingStart_ = 0, pendingEnd_ = 0;  // written, writeback not yet started
  std::string hostPath_;
  std::string dosName_;
  std::unique_ptr<Task> writeback_;  // the last start of a writeback, on the pool
};

// A host file looked at ahead of the run, on any thread: it opens only a regular file that no
// other open denies reading (the test an open for reading makes, without a wait), and reads
// only whole spans inside the size it had at the open. Whatever stands in the way, the file is
// left to the usual open, which then finds it as it always did. Move-only; closes when done.
class LookAheadFile {
 public:
  LookAheadFile() = default;
  LookAheadFile(LookAheadFile&& other) noexcept : host_(other.host_), fd_(other.fd_), size_(other.size_) {
    other.fd_ = -1;
  }
  LookAheadFile& operator=(LookAheadFile&& other) noexcept;
  ~LookAheadFile();

  bool Open(const SpeltName& name);  // false for anything but a free regular file
  std::int64_t Size() const { return size_; }
  bool Read(std::int64_t pos, std::span<std::uint8_t> out);  // false on an error or a short read
  bool IsOpen() const { return fd_ >= 0; }
  void Close();

 private:
  friend class SharedFile;  // Adopt takes the open over
  HostFiles* host_ = nullptr;  // the one its name was spelt for
  int fd_ = -1;
  std::int64_t size_ = 0;
};

// Fixed-size records at explicit positions. Reads come from a read-ahead window and writes
// are gathered, so a pass over a large file is not one system call per record.
class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(RecordFile&&) = default;
  RecordFile& operator=(RecordFile&&) = default;
  ~RecordFile();  // pending writes are flushed

  [[nodiscard]] Status Open(const DosFileSystem& fs, std::string_view name, OpenMode mode, std::uint16_t recordSize);
  // A file looked at ahead, taken as SharedFile::Adopt takes it, with what was read of it
  // from its start: the first read-ahead window, or all of a shorter file.
  [[nodiscard]] Status Adopt(const DosFileSystem& fs, std::string_view name, std::uint16_t recordSize,
                          LookAheadFile& file, const SpeltName& spelt, std::vector<std::uint8_t> first);
  std::uint16_t RecordSize() const { return recordSize_; }
  // The read-ahead window in bytes (64 KiB by default); a file opened for one short read
  // takes a small one, so that it does not copy what it will never look at.
  void SetReadAhead(std::size_t bytes) { readAhead_ = std::max<std::size_t>(bytes, 1); }
  // The writes gathered into one, in bytes (64 KiB by default); a large output written at its
  // end all through takes a larger one, as the kernel writes a large piece to its pages faster.
  void SetWriteWindow(std::size_t bytes) { writeWindow_ = std::max<std::size_t>(bytes, 1); }

  // Record `index` (0-based) into out (RecordSize() bytes); 100 when the file ends first.
  [[nodiscard]] Status Read(std::uint32_t index, std::span<std::uint8_t> out);
  // Bytes at a byte position, whatever the record size; 100 when the file ends first.
  [[nodiscard]] Status ReadBytes(std::int64_t pos, std::span<std::uint8_t> out);
  // A read-ahead window of a reader's own, for ReadAside.
  struct AsideWindow {
    std::vector<std::uint8_t> bytes;
    std::int64_t start = 0;
  };
  // As ReadBytes, on any thread while the file is otherwise left alone, for a file opened to
  // read: from the window it was taken over with, else through the reader's own window, read
  // as SharedFile::ReadWithin reads. False for anything ReadBytes would not simply read.
  bool ReadAside(std::int64_t pos, std::span<std::uint8_t> out, AsideWindow& window) const;
  // Record `index` from data (RecordSize() bytes); 101 when the write fails.
  [[nodiscard]] Status Write(std::uint32_t index, std::span<const std::uint8_t> data);
  [[nodiscard]] Status WriteBytes(std::int64_t pos, std::span<const std::uint8_t> data);

  std::int64_t FileSize();              // bytes, pending writes included
  std::int64_t WholeRecords();          // FileSize() / RecordSize()
  [[nodiscard]] Status Flush();
  [[nodiscard]] Status Sync();                           // Flush, then to the disk
  [[nodiscard]] Status Close();                          // Flush, then close; 101 when either fails
  // An output done: flushed, synced and closed through the open that wrote it, so that what
  // reaches the disk is what was written; 101 when any step fails.
  [[nodiscard]] Status Finish();
  // Flush, then the open given up; the caller closes the descriptor (-1 when none). The read
  // window's buffer goes to `window` when given, for another file to fill.
  [[nodiscard]] Status Release(int& fd, std::vector<std::uint8_t>* window = nullptr);
  bool IsOpen() const { return file_.IsOpen(); }

 private:
  Status PastEnd() const;  // 100, with the failure of this file
  SharedFile file_;
  std::uint16_t recordSize_ = 1;
  std::size_t readAhead_ = 64 * 1024;
  std::size_t writeWindow_ = 64 * 1024;
  std::vector<std::uint8_t> readBuffer_;
  std::int64_t readStart_ = 0;
  // The pending run's bytes, left as the heap gives them: a run has no holes, every byte of
  // it is written before it is. Moved, the run goes with its file.
  struct WriteRun {
    WriteRun() = default;
    WriteRun(WriteRun&& other) noexcept
        : bytes(std::move(other.bytes)), size(std::exchange(other.size, 0)), capacity(std::exchange(other.capacity, 0)) {}
    WriteRun& operator=(WriteRun&& other) noexcept {
      bytes = std::move(other.bytes);
      size = std::exchange(other.size, 0);
      capacity = std::exchange(other.capacity, 0);
      return *this;
    }
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0, capacity = 0;
  };
  WriteRun write_;
  std::int64_t writeStart_ = 0;
};

// Reads a text file line by line: CR ends a line and an LF right after it belongs to it, a
// lone LF ends a line too, a UTF-8 byte-order mark at the start is skipped, character 26 or
// the end ends the file, a longer line is cut to 255 characters and its rest skipped. The end
// is where the file ended when it was opened.
class TextReader {
 public:
  [[nodiscard]] Status Open(const DosFileSystem& fs, std::string_view name);  // read-only, deny none
  // False at the end of the file. A read failure ends the file too and sets Error().
  bool ReadLine(std::string& line);
  [[nodiscard]] const Status& Error() const { return error_; }
  void Close();

 private:
  bool Fill();  // false at the physical end or on a read failure
  SharedFile file_;
  std::vector<std::uint8_t> buffer_;
  std::size_t at_ = 0;
  std::int64_t pos_ = 0;
  std::int64_t end_ = 0;  // the file's length at the open
  bool ended_ = false;
  Status error_;
};

// Writes a text file with CR LF line ends, buffered.
class TextWriter {
 public:
  TextWriter() = default;
  TextWriter(TextWriter&&) = default;
  TextWriter& operator=(TextWriter&&) = default;
  ~TextWriter();  // pending lines are flushed

  // Made anew as SharedFile::CreateFresh makes it: the lists are written under temporary names.
  [[nodiscard]] Status Create(const DosFileSystem& fs, std::string_view name, bool ownerOnly = false);
  [[nodiscard]] Status WriteLine(std::string_view line);
  [[nodiscard]] Status Flush();
  [[nodiscard]] Status Sync();
  [[nodiscard]] Status Close();
  bool IsOpen() const { return file_.IsOpen(); }

 private:
  SharedFile file_;
  std::string buffer_;
  std::int64_t pos_ = 0;
  Status error_;
};

}  // namespace timbrel::platform
