// The log file: opening (append, overwriting a trailing end-of-file mark), the two record
// layouts, and lines written through to the file at once so an early stop keeps its story.
#include "frame/log.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "frame/run_context.h"
#include "frame/run_options.h"
#include "frame/shared_open.h"
#include "frame/stop.h"
#include "platform/dos_error.h"
#include "text/strings.h"

namespace timbrel {

namespace {

constexpr std::size_t kMaxLine = 255;
constexpr std::int64_t kEofWindow = 128;
constexpr char kEofMark = 26;

constexpr std::array<std::string_view, 7> kDayNames{"Son", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonthNames{"Jan", "Feb", "Mar", "Apr", "Mai", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string_view DayName(int dayOfWeek) {
  return dayOfWeek >= 0 && dayOfWeek < 7 ? kDayNames[dayOfWeek] : std::string_view{};
}

std::string_view MonthName(int month) {
  return month >= 1 && month <= 12 ? kMonthNames[month - 1] : std::string_view{};
}

// The third and fourth characters of the year's decimal form: 2001 gives "01".
std::string YearDigits(int year) {
  std::string text = NumberText(year);
  return text.size() > 2 ? text.substr(2, 2) : std::string{};
}

// Bytes from the file base or a setting go into the log in caret form (ESC as "^[", DEL as
// "^?"), so that a log shown in a terminal cannot drive it and a CR LF cannot start a line.
std::string Visible(std::string_view value) {
  std::string text;
  text.reserve(value.size());
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte != 127) {
      text += c;
      continue;
    }
    text += '^';
    text += static_cast<char>(byte == 127 ? '?' : byte + 64);
  }
  return text;
}

// Each line lands at the end the file has when it is written.
void WriteLineThrough(RunContext& ctx, std::string_view line) {
  std::string bytes(line);
  bytes += "\r\n";
  if (platform::Status appended = ctx.log.file.Append(bytes.data(), bytes.size()); !appended.Ok()) {
    ctx.log.open = false;  // the stop's own record would fail the same way
    RuntimeFailure(ctx, std::move(appended).AsWriteFault());
  }
}

// An appended run starts at the first end-of-file mark among the last 128 bytes, which is cut
// off, otherwise at the end.
void CutEndMark(RunContext& ctx) {
  platform::SharedFile& file = ctx.log.file;
  const std::int64_t size = file.Size();
  if (size < 0) RuntimeFailure(ctx, dos::kGeneralFailure);
  const std::int64_t tailStart = std::max<std::int64_t>(0, size - kEofWindow);
  std::array<char, kEofWindow> tail{};
  std::size_t got = 0;
  Check(ctx, file.ReadAt(tailStart, tail.data(), static_cast<std::size_t>(size - tailStart), got));
  const auto mark = std::find(tail.begin(), tail.begin() + got, kEofMark);
  if (mark != tail.begin() + got) Check(ctx, file.Truncate(tailStart + (mark - tail.begin())));
}

}  // namespace

std::string LogRecord(const platform::DateTime& now, LogKind kind, std::string_view message,
                      std::string_view versionText) {
  std::string line;
  if (message.empty()) {
    line = "----------  ";
    line += DayName(now.dayOfWeek);
    line += " " + TwoDigits(static_cast<std::uint16_t>(now.day)) + " ";
    line += MonthName(now.month);
    line += " " + YearDigits(now.year) + ", kEM EzyCom-Filebase -> kEM Index creator v";
    line += Visible(versionText);
    line += "/";
    line += kProgramVersion;
  } else {
    line += static_cast<char>(kind);
    line += " " + TwoDigits(static_cast<std::uint16_t>(now.hour)) + ":" +
            TwoDigits(static_cast<std::uint16_t>(now.minute)) + ":" +
            TwoDigits(static_cast<std::uint16_t>(now.second)) + "  ";
    line += Visible(message);
  }
  return std::string(Cut(line, kMaxLine));
}

bool OpenLog(RunContext& ctx, std::string_view name, std::string_view versionText,
             std::uint8_t taskNumber) {
  if (ctx.log.neverOpen) return true;
  // Two runs on one installation at once would write over each other's temporary databases
  // and log lines: a second run waits for the first before it touches the log.
  if (!HoldDirectoryForRun(ctx, name)) return false;
  platform::SharedFile& file = ctx.log.file;
  if (FileExists(ctx, name))
    Check(ctx, file.OpenForWriting(ctx.files, name));
  else
    Check(ctx, file.Create(ctx.files, name));
  CutEndMark(ctx);
  Check(ctx, file.AppendOnly());
  ctx.log.versionText = versionText;
  ctx.log.open = true;
  WriteLog(ctx, LogKind::kHeader, "");
  WriteLog(ctx, LogKind::kProgress, "Logfile opened");
  WriteLog(ctx, LogKind::kTask, "Running on task " + NumberText(taskNumber));
  return true;
}

void WriteLog(RunContext& ctx, LogKind kind, std::string_view message) {
  if (!ctx.log.open) return;
  WriteLineThrough(ctx, LogRecord(ctx.system.Now(), kind, message, ctx.log.versionText));
}

void WriteLogEmptyLine(RunContext& ctx) {
  if (!ctx.log.open) return;
  WriteLineThrough(ctx, "");
}

platform::Status CloseLog(RunContext& ctx) {
  if (!ctx.log.open) return {};
  ctx.log.open = false;
  return ctx.log.file.Close();
}

void Warn(RunContext& ctx, std::string_view text) {
  ctx.warnings.emplace_back(text);
  ctx.system.Diagnostic("timbrel: " + std::string(text));
}

void LogLastRecord(RunContext& ctx, LogKind kind, std::string_view message) {
  if (!ctx.log.open) return;
  WriteLog(ctx, kind, message);
  (void)CloseLog(ctx);
}

}  // namespace timbrel
