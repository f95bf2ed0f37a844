// The optional log file: a header line per run, then one time-stamped line per event.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/system.h"

namespace timbrel {

struct RunContext;

// The kind of a log record, written as its first character.
enum class LogKind : char {
  kHeader = ' ',    // the run's header line (its message is empty)
  kProgress = '.',
  kTask = '-',
  kSecurity = 'S',  // the area security check
  kProblem = '!',   // an error or a warning
  kResult = '*',    // a result or a statistic
  kDebug = 'D',     // a detail written only in debug mode
  kErrorExit = '>',
  kEnd = '~',       // the end of a complete run
};

struct LogState {
  bool open = false;  // LogOpen
  // A run that writes nothing (the check, kemdump) reads LOGFILE but never opens the log.
  bool neverOpen = false;
  platform::SharedFile file;  // open for appending
  std::string versionText;    // EzyCom's, for the header line
};

// One log line, cut to 255: an event record ("K hh:mm:ss  message") or, for an empty message,
// the run's header line. Control bytes of the message and the version are shown as "^X".
std::string LogRecord(const platform::DateTime& now, LogKind kind, std::string_view message,
                      std::string_view versionText);

// Opens the log file `name` (append; an end-of-file character in the last 128 bytes is
// overwritten) and writes the header, "Logfile opened" and "Running on task N". False when the
// sysop gave up with ESC while another run held the log's directory.
[[nodiscard]] bool OpenLog(RunContext& ctx, std::string_view name, std::string_view versionText,
                           std::uint8_t taskNumber);
// Writes LogRecord(kind, message) while the log is open; each line reaches the file at once.
void WriteLog(RunContext& ctx, LogKind kind, std::string_view message);
// Writes one empty line (after the end-of-run record).
void WriteLogEmptyLine(RunContext& ctx);
// A failure when the close failed, which may have lost the last lines.
platform::Status CloseLog(RunContext& ctx);
// The record that ends the log of a stopping run, when the log is open; the stop under way is
// what the run reports, not the close.
void LogLastRecord(RunContext& ctx, LogKind kind, std::string_view message);

// A warning for the sysop on standard error, "timbrel: " and the text; the screen, standard
// output and the log stay as they are.
void Warn(RunContext& ctx, std::string_view text);

}  // namespace timbrel
