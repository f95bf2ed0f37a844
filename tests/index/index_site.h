// An EzyCom installation on drive C: with the server's databases in C:\KEM, loaded the way the
// run sequence leaves it before the database stages, with the log open.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/bbs_system.h"
#include "bbs/file_path_list.h"
#include "config/server_config.h"
#include "fixture/fixture.h"
#include "frame/log.h"
#include "frame/screen_layout.h"
#include "index/alias_index.h"
#include "index/file_index.h"
#include "index/index_record.h"
#include "index/path_databases.h"
#include "index/replace.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "support/test_bed.h"

namespace timbrel::testing {

// Code page 437 as the screen rows read back.
inline std::string U(std::string_view cp437) { return platform::Cp437ToUtf8(cp437); }

struct IndexSite {
  IndexSite() {
    bbs.fileBasePath = "C:\\EZY\\FILEBASE\\";
    ServerSettings& s = config.settings;
    s.DATABASE = "C:\\KEM\\FILES.IDX";
    s.DESCBASE = "C:\\KEM\\FILES.DSC";
    s.PATHBASE = "C:\\KEM\\FILES.PTH";
    s.CDINDEX = "C:\\KEM\\CD.CIX";
    s.CDDESCBASE = "C:\\KEM\\CD.CDS";
    s.CDPATHINDEX = "C:\\KEM\\CD.CPT";
    s.ALIASFILE = "C:\\KEM\\ALIAS.AIX";
    s.ALIASDESCBASE = "C:\\KEM\\ALIAS.ADS";
    s.LOGFILE = "C:\\KEM\\TIMBREL.LOG";
    ctx().options.DebugMode = true;
  }

  RunContext& ctx() { return *bed.ctx; }

  // Writes the installation, loads its records and file paths, opens the log and leaves an
  // empty Messages window.
  void Install() {
    fixture::WriteBbs(bbs, "C:\\EZY", fixture::DriveMap{{{'C', bed.root}}});
    std::filesystem::create_directories(bed.Host("KEM"));
    BbsSystem& b = ezy;
    b.SystemPath = "C:\\EZY\\";
    const std::string configRecord = bed.ReadFile("EZY/CONFIG.EZY");
    const std::string constant = bed.ReadFile("EZY/CONSTANT.EZY");
    std::copy_n(configRecord.begin(), b.ConfigRecord.size(), b.ConfigRecord.begin());
    std::copy_n(constant.begin(), b.ConstantRecord.size(), b.ConstantRecord.begin());
    ctx().ColourCodeFlag = BitIsSet(9, b.SystemFlags());
    filePaths = LoadFilePathList(ctx(), ezy);
    EXPECT_TRUE(OpenLog(ctx(), config.settings.LOGFILE, ezy.VersionText(), ezy.TaskNumber));
    DefineWindow(ctx(), kMessageWindow);
    bed.screen.ClrScr();
    ctx().MessageLine = 1;
  }

  // The log records after the three opening lines, as kind, blank and message.
  std::vector<std::string> Log() const {
    std::vector<std::string> records;
    const auto lines = bed.LogLines("KEM/TIMBREL.LOG");
    for (std::size_t i = 3; i < lines.size(); ++i)
      records.push_back(lines[i].substr(0, 1) + " " + lines[i].substr(std::min<std::size_t>(12, lines[i].size())));
    return records;
  }
  bool Logged(std::string_view record) const {
    for (const auto& r : Log())
      if (r == record) return true;
    return false;
  }

  // The Messages window rows that hold text, in code page 437.
  std::vector<std::string> Messages() const {
    std::vector<std::string> rows;
    for (const auto& row : bed.MessageRows())
      if (!row.empty()) rows.push_back(row);
    return rows;
  }

  bool Shown(std::string_view cp437) const {
    for (const auto& row : Messages())
      if (row == U(cp437)) return true;
    return false;
  }

  std::vector<IndexRecord> Index(std::string_view relative) const {
    const std::string bytes = bed.ReadFile(relative);
    std::vector<IndexRecord> records;
    for (std::size_t at = 0; at + IndexRecord::kSize <= bytes.size(); at += IndexRecord::kSize)
      records.push_back(IndexRecord::Decode(
          Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, IndexRecord::kSize)));
    return records;
  }

  // The run's outputs as the options ask for them, checked and claimed as the run sequence
  // does before its first stage.
  PendingDatabases& Pending() {
    if (!pending) {
      pending.emplace(ctx().options, config.settings);
      pending->Claim(ctx());
    }
    return *pending;
  }

  // The stages on this installation.
  void WritePathDatabases() { timbrel::WritePathDatabases(ctx(), Pending(), ezy, filePaths); }
  void RefuseUnwritablePasswordBlocks() { timbrel::RefuseUnwritablePasswordBlocks(ctx(), ezy, filePaths); }
  void BuildFileIndex() { timbrel::BuildFileIndex(ctx(), Pending(), ezy, config, filePaths); }
  void BuildAliasIndex() {
    timbrel::BuildAliasIndex(ctx(), Pending(), ezy, filePaths, config.aliasList);
  }

  TestBed bed;
  fixture::Bbs bbs;  // what Install writes
  BbsSystem ezy;     // what it loads
  ServerConfig config;
  FilePathList filePaths;
  std::optional<PendingDatabases> pending;
};

// Another process holding a file the way the request server does, until released.
class Holder {
 public:
  Holder(const platform::DosFileSystem& fs, std::string_view name) {
    if (::pipe(ready_) != 0 || ::pipe(release_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      platform::SharedFile file;
      char c = file.Open(fs, name, platform::OpenMode::kReadWriteDenyAll) == 0 ? 'y' : 'n';
      (void)!::write(ready_[1], &c, 1);
      (void)!::read(release_[0], &c, 1);
      ::_exit(0);
    }
    char c = 'n';
    held_ = ::read(ready_[0], &c, 1) == 1 && c == 'y';
  }
  ~Holder() {
    Release();
    for (int fd : {ready_[0], ready_[1], release_[0], release_[1]}) ::close(fd);
  }
  bool Held() const { return held_; }
  void Release() {
    if (pid_ <= 0) return;
    (void)!::write(release_[1], "x", 1);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  int ready_[2] = {-1, -1}, release_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool held_ = false;
};

inline fixture::Path HardDiskPath(std::string path) {
  fixture::Path p;
  p.path = std::move(path);
  return p;
}
inline fixture::Path CdRomPath(std::string path, std::string label = "") {
  fixture::Path p;
  p.path = std::move(path);
  p.label = std::move(label);
  p.cdRom = true;
  return p;
}
inline fixture::File FileOf(std::string name, std::string description, std::int32_t size = 0) {
  fixture::File f;
  f.name = std::move(name);
  f.description = std::move(description);
  f.size = size;
  return f;
}

}  // namespace timbrel::testing
