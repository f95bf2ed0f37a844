// The EzyCom environment: free-space test, system directory, task number, the CONFIG.EZY and
// CONSTANT.EZY records, and the names of a task's and an area's files.
#include "bbs/bbs_system.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/exits.h"
#include "frame/log.h"
#include "frame/read_files.h"
#include "frame/run_context.h"
#include "frame/shared_open.h"
#include "frame/stop.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "text/codec.h"
#include "text/strings.h"

namespace timbrel {

namespace {

constexpr std::int64_t kMinimumFreeSpace = 262144;
constexpr std::uint8_t kHighestTask = 250;

// One record from the start of an EzyCom file, shared with the BBS; an open refused because
// a node holds the file is retried until it is free or the sysop gives up with ESC (level 2).
void ReadRecord(RunContext& ctx, std::string_view name, std::span<std::uint8_t> record) {
  platform::RecordFile file;
  const auto size = static_cast<std::uint16_t>(record.size());
  for (;;) {
    const platform::Status opened = file.Open(ctx.files, name, platform::OpenMode::kReadDenyNone, size);
    if (opened.Ok()) break;
    if (opened.Refused() != platform::Refusal::kSharing) RuntimeFailure(ctx, opened);
    WaitForLockedFile(ctx, name);
    if (EscapePressed(ctx)) ExitWithError(ctx, 2);
  }
  Check(ctx, file.Read(0, record));
  Check(ctx, file.Close());
}

// Everything of the BBS that a run may read, each area's record list and description file
// included, so that no output can take the place of one.
void NoteBbsFiles(RunContext& ctx, const BbsSystem& bbs, std::string_view configName,
                  std::string_view constantName) {
  NoteReadFile(ctx, configName);
  NoteReadFile(ctx, constantName);
  NoteReadFile(ctx, bbs.SystemPath.Str() + "FILEPATH.EZY");
  NoteReadFile(ctx, bbs.SystemPath.Str() + "FILES.EZY");
  std::vector<ReadFiles::MemberNames> families;
  for (const AreaFile kind : {AreaFile::kHeaders, AreaFile::kDescriptions})
    families.emplace_back([bbs, kind](std::uint32_t first, std::span<std::string> names) {
      AreaFileNames(bbs, static_cast<std::uint16_t>(first), kind, names);
    });
  NoteReadFiles(ctx, 1, bbs.MaxFileAreas(), families);
}

[[noreturn]] void StopWith(RunContext& ctx, std::string_view first, std::string_view second) {
  ctx.screen.WriteLine(first);
  if (!second.empty()) ctx.screen.WriteLine(second);
  throw Stop{1, TrimLeft(std::string(first.starts_with("\xFE ") ? first.substr(2) : first))};
}

// A drive mapped to a directory that is not there: the current one stops the run, which could
// neither find its files nor measure the free space; the others are only named.
void CheckDrives(RunContext& ctx) {
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    const std::string problem = ctx.files.DriveProblem(drive);
    if (problem.empty()) continue;
    const std::string variable = std::string("TIMBREL_DRIVE_") + drive;
    Warn(ctx, "drive " + std::string(1, drive) + ": is mapped to " + ctx.files.HostRoot(drive) + " (" +
                  variable + "), which cannot be used: " + problem);
    if (drive == ctx.files.CurrentDrive()) {
      throw Stop{1, "drive " + std::string(1, drive) + ": (" + variable + ") cannot be used: " + problem};
    }
  }
}

}  // namespace

std::string BbsSystem::FileBasePath() const {
  return GetText<255>(ConfigRecord, kFileBasePathOffset, kConfigSize - kFileBasePathOffset).Str();
}

std::string BbsSystem::VersionText() const {
  return GetText<255>(ConstantRecord, kVersionTextOffset, 256).Str();
}

std::uint16_t BbsSystem::MaxFileAreas() const { return GetU16(ConstantRecord, kMaxFileAreasOffset); }

std::uint16_t BbsSystem::SystemFlags() const { return GetU16(ConstantRecord, kSystemFlagsOffset); }

std::uint8_t TaskRule(std::string_view text) {
  // A plain decimal number, an optional sign in front; a negative number counts as no number.
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return 1;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 1;
    value = value * 10 + (text[i] - '0');
    if (value > std::numeric_limits<std::int32_t>::max() + std::int64_t{negative}) return 1;
  }
  if (negative || value == 0) return 1;
  if (value > kHighestTask) return kHighestTask;
  return static_cast<std::uint8_t>(value);
}

std::string TaskFileName(RunContext& ctx, const BbsSystem& bbs, std::string_view baseName) {
  const std::string systemPath = bbs.SystemPath.Str();
  const std::string base(baseName);
  const std::string taskOwn = systemPath + base + "." + NumberText(bbs.TaskNumber);
  if (FileExists(ctx, taskOwn)) return taskOwn;
  const std::string local = base + ".EZY";
  if (FileExists(ctx, local)) return local;
  return systemPath + base + ".EZY";
}

std::string AreaFileName(const BbsSystem& bbs, std::uint16_t area, AreaFile kind) {
  std::string_view piece, extension;
  switch (kind) {
    case AreaFile::kHeaders: piece = "\\FLH", extension = ".BBS"; break;
    case AreaFile::kDescriptions: piece = "\\FLT", extension = ".BBS"; break;
    case AreaFile::kListing: piece = "\\FL", extension = ".ASC"; break;
    case AreaFile::kBanner: piece = "\\FL", extension = ".BAN"; break;
    default: return {};
  }
  const std::int32_t group = (std::int32_t{area} - 1) / 100 + 1;
  // Asked for every area, some of them more than once: made in one place, cut as a Text.
  std::string name = bbs.FileBasePath();
  name.reserve(name.size() + 22);
  name.append("AREA").append(NumberText(group)).append(piece).append(ZeroPadded(area, 5)).append(extension);
  name.resize(std::min(name.size(), kMaxText));
  return name;
}

void AreaFileNames(const BbsSystem& bbs, std::uint16_t first, AreaFile kind, std::span<std::string> names) {
  constexpr std::size_t kDigitsFromEnd = 9;  // nnnnn.BBS, nnnnn.ASC, nnnnn.BAN
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto area = static_cast<std::uint16_t>(first + i);
    const std::string* before = i == 0 ? nullptr : &names[i - 1];
    // Within a group of a hundred areas only the area's five digits change, unless the name
    // was cut.
    if (before == nullptr || area % 100 == 1 || before->size() < kDigitsFromEnd || before->size() >= kMaxText) {
      names[i] = AreaFileName(bbs, area, kind);
      continue;
    }
    std::string& name = names[i];
    name.assign(*before);
    const std::size_t digitsAt = name.size() - kDigitsFromEnd;
    std::uint32_t value = area;
    for (std::size_t k = 5; k-- > 0; value /= 10) name[digitsAt + k] = static_cast<char>('0' + value % 10);
  }
}

BbsSystem LoadBbsSystem(RunContext& ctx) {
  // The console needs no mode switch here; only the text attribute is set.
  ctx.screen.TextBackground(0);
  ctx.screen.TextColor(7);

  CheckDrives(ctx);
  const std::int64_t freeSpace = ctx.files.FreeSpace();
  if (freeSpace < kMinimumFreeSpace) {
    const std::string host = ctx.system.ProgramHostPath();
    StopWith(ctx,
             "\xFE Sorry, at least 256K of free disk space is needed to run " +
                 ctx.files.DosNameOf(host).value_or(host),
             "");
  }

  BbsSystem bbs;
  std::string directory = ctx.system.GetEnv("EZY").value_or(std::string());
  if (directory.empty()) directory = ctx.files.CurrentDirectory();
  // A host path on a mapped drive stands for its DOS name.
  if (std::optional<std::string> dos = ctx.files.DosNameOf(directory)) directory = *dos;
  std::string systemPath = ctx.files.FullPath(AddBackslash(UpperCase(directory)));
  systemPath = AddBackslash(systemPath);
  bbs.SystemPath = systemPath;

  bbs.TaskNumber = 1;
  const std::string task = ctx.system.GetEnv("TASK").value_or(std::string());
  if (!task.empty()) bbs.TaskNumber = TaskRule(task);
  if (!ctx.options.TaskSwitch.empty()) bbs.TaskNumber = TaskRule(ctx.options.TaskSwitch);
  ctx.statistics.taskNumber = bbs.TaskNumber;

  const std::string configName = TaskFileName(ctx, bbs, "CONFIG");
  platform::Status why;
  NoteSeen(ctx, configName);
  if (!ctx.files.Exists(configName, &why)) {
    if (why != dos::kFileNotFound && why != dos::kPathNotFound) RuntimeFailure(ctx, why);
    NameMissingFile(ctx, configName);
    if (why == dos::kPathNotFound)
      StopWith(ctx, "\xFE System Path Invalid.", "\xFE Please Change EZY Environment Variable.");
    StopWith(ctx, "\xFE CONFIG.EZY not found", "\xFE Use CONFIG.EXE to Create it");
  }
  const std::string constantName = bbs.SystemPath.Str() + "CONSTANT.EZY";
  if (!FileExists(ctx, constantName)) {
    NameMissingFile(ctx, constantName);
    StopWith(ctx, "\xFE CONSTANT.EZY not found", "\xFE Use CONFIG.EXE to Create it");
  }

  ReadRecord(ctx, constantName, bbs.ConstantRecord);
  ReadRecord(ctx, configName, bbs.ConfigRecord);
  NoteBbsFiles(ctx, bbs, configName, constantName);
  return bbs;
}

}  // namespace timbrel
