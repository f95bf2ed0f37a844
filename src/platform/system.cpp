// The real machine: local time, sleeping, keys from the controlling terminal, the environment,
// the bell, the host's name, the heap against a fixed budget and where the program runs.
#include "platform/system.h"

#include "platform/screen.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/utsname.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <vector>

#include "text/strings.h"

namespace timbrel::platform {

namespace {

constexpr std::int64_t kMemoryBudget = 64LL * 1024 * 1024;
// Ctrl-C, cron's and systemd's SIGTERM and a closed terminal ask the run to end at its next
// safe point; SIGQUIT (and a second of the others) ends it at once.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kTerminationSignals[] = {SIGQUIT};
volatile std::sig_atomic_t stopSignal = 0;
constexpr int kLongestTone = 250;

// A signal handler can reach nothing else: the terminal to give back when the program is
// killed while it holds the keyboard without echo.
int killedTerminalFd = -1;
struct termios killedTerminalSettings {};

void RestoreTerminalAndDie(int signal) {
  if (killedTerminalFd >= 0) {
    ::tcsetattr(killedTerminalFd, TCSANOW, &killedTerminalSettings);
    constexpr char kShowCursor[] = "\x1b[0m\x1b[?25h";
    [[maybe_unused]] const ssize_t written = ::write(killedTerminalFd, kShowCursor, sizeof kShowCursor - 1);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void WriteToStandardError(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// How long the rest of an escape sequence may take to follow its ESC, as terminals send it.
constexpr int kEscapeSequenceWaitMs = 50;
constexpr char kEsc = '\x1b';

bool IsParameterByte(unsigned char c) { return c >= 0x20 && c <= 0x3F; }

// The PC scan code of a CSI (ESC [) or SS3 (ESC O) sequence with its parameters and final byte.
int ScanCode(std::string_view parameters, char final) {
  switch (final) {
    case 'A': return 72;  // Up
    case 'B': return 80;  // Down
    case 'C': return 77;  // Right
    case 'D': return 75;  // Left
    case 'H': return 71;  // Home
    case 'F': return 79;  // End
    case 'P': return 59;  // F1 to F4
    case 'Q': return 60;
    case 'R': return 61;
    case 'S': return 62;
    case '~': break;
    default: return 0;
  }
  const std::string_view number = parameters.substr(0, parameters.find(';'));
  static constexpr struct {
    std::string_view number;
    int scan;
  } kTilde[] = {{"1", 71}, {"2", 82}, {"3", 83}, {"4", 79}, {"5", 73}, {"6", 81}, {"7", 71}, {"8", 79},
                {"11", 59}, {"12", 60}, {"13", 61}, {"14", 62}, {"15", 63}, {"17", 64}, {"18", 65},
                {"19", 66}, {"20", 67}, {"21", 68}, {"23", 133}, {"24", 134}};
  for (const auto& key : kTilde)
    if (key.number == number) return key.scan;
  return 0;
}

void AskToStop(int signal) {
  if (stopSignal != 0) RestoreTerminalAndDie(signal);
  stopSignal = signal;
}

std::int64_t HeapInUse() {
  const struct mallinfo2 info = ::mallinfo2();
  return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

}  // namespace

std::int64_t System::Milliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void DecodeKeys(std::string_view bytes, std::deque<int>& codes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    // A lone ESC, or one that another ESC follows, is the key itself.
    if (byte != kEsc || i + 1 == bytes.size() || bytes[i + 1] == kEsc) {
      codes.push_back(byte);
      continue;
    }
    codes.push_back(0);
    const char introducer = bytes[i + 1];
    if (introducer != '[' && introducer != 'O') {  // Alt with a key
      codes.push_back(static_cast<unsigned char>(introducer));
      ++i;
      continue;
    }
    std::size_t end = i + 2;
    while (end < bytes.size() && IsParameterByte(static_cast<unsigned char>(bytes[end]))) ++end;
    if (end == bytes.size()) {
      codes.push_back(0);
      return;
    }
    codes.push_back(ScanCode(bytes.substr(i + 2, end - i - 2), bytes[end]));
    i = end;
  }
}

bool EndsInsideEscape(std::string_view bytes) {
  const std::size_t esc = bytes.rfind(kEsc);
  if (esc == std::string_view::npos) return false;
  if (esc + 1 == bytes.size()) return true;
  if (bytes[esc + 1] != '[' && bytes[esc + 1] != 'O') return false;
  for (std::size_t i = esc + 2; i < bytes.size(); ++i)
    if (!IsParameterByte(static_cast<unsigned char>(bytes[i]))) return false;
  return true;
}

struct HostSystem::Terminal {
  struct termios saved {};
  struct sigaction previous[std::size(kTerminationSignals)] {};
};

HostSystem::HostSystem() : budget_(kMemoryBudget), baseline_(HeapInUse()) {
  // Under a file size limit (ulimit -f) a write past it then fails with EFBIG, which the run
  // reports as the failed write it is, instead of killing the run in the middle of a line.
  ::signal(SIGXFSZ, SIG_IGN);
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    struct sigaction action {};
    action.sa_handler = AskToStop;
    sigemptyset(&action.sa_mask);
    ::sigaction(kStopSignals[i], nullptr, &previousStop_[i]);
    if (previousStop_[i].sa_handler == SIG_IGN) continue;  // e.g. started by nohup
    ::sigaction(kStopSignals[i], &action, nullptr);
  }
  tty_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty_ < 0) return;
  // A run in the background must neither stop on the terminal nor take its keys.
  if (!::isatty(tty_) || ::tcgetpgrp(tty_) != ::getpgrp()) {
    ::close(tty_);
    tty_ = -1;
    return;
  }
  // With the screen drawn there, keys must not echo into it from the start. Otherwise the
  // keyboard is taken only when a wait first asks for a key, so that runs beside each other
  // on one terminal (a test suite) do not hand each other's settings back.
  screenOnTerminal_ = ::isatty(STDOUT_FILENO) != 0;
  if (screenOnTerminal_) TakeKeyboard();
}

void HostSystem::TakeKeyboard() {
  if (terminal_ || tty_ < 0) return;
  terminal_ = std::make_unique<Terminal>();
  if (::tcgetattr(tty_, &terminal_->saved) != 0) return;
  struct termios raw = terminal_->saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(tty_, TCSANOW, &raw) != 0) return;
  rawMode_ = true;

  killedTerminalFd = tty_;
  killedTerminalSettings = terminal_->saved;
  for (std::size_t i = 0; i < std::size(kTerminationSignals); ++i) {
    struct sigaction action {};
    action.sa_handler = RestoreTerminalAndDie;
    sigemptyset(&action.sa_mask);
    ::sigaction(kTerminationSignals[i], nullptr, &terminal_->previous[i]);
    if (terminal_->previous[i].sa_handler == SIG_IGN) continue;  // e.g. started by nohup
    ::sigaction(kTerminationSignals[i], &action, nullptr);
  }
}

HostSystem::~HostSystem() {
  for (const std::string& line : heldDiagnostics_) WriteToStandardError(line);
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) ::sigaction(kStopSignals[i], &previousStop_[i], nullptr);
  if (rawMode_) {
    ::tcsetattr(tty_, TCSANOW, &terminal_->saved);
    for (std::size_t i = 0; i < std::size(kTerminationSignals); ++i)
      ::sigaction(kTerminationSignals[i], &terminal_->previous[i], nullptr);
    killedTerminalFd = -1;
  }
  if (tty_ >= 0) ::close(tty_);
}

DateTime LocalDateTime(std::int64_t seconds) {
  const std::time_t at = static_cast<std::time_t>(seconds);
  std::tm local{};
  ::localtime_r(&at, &local);
  DateTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.dayOfWeek = local.tm_wday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  return t;
}

DateTime HostSystem::Now() { return LocalDateTime(std::time(nullptr)); }

void HostSystem::Delay(int milliseconds) {
  if (milliseconds <= 0) return;
  struct timespec left {milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR)
    if (stopSignal != 0) return;  // the run ends now, not after the wait
}

int HostSystem::StopSignal() { return stopSignal; }

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(signal);
  }
}

bool HostSystem::ReadKeys(int timeoutMs) {
  std::string bytes;
  for (int wait = timeoutMs;; wait = kEscapeSequenceWaitMs) {
    struct pollfd p {tty_, POLLIN, 0};
    const int ready = ::poll(&p, 1, wait);
    if (ready < 0 && errno == EINTR) return false;
    if (ready <= 0 || (p.revents & POLLIN) == 0) break;
    char chunk[64];
    const ssize_t n = ::read(tty_, chunk, sizeof chunk);
    if (n <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
    if (!EndsInsideEscape(bytes)) break;
  }
  DecodeKeys(bytes, keys_);
  return !keys_.empty();
}

bool HostSystem::KeyPressed() {
  TakeKeyboard();
  if (!keys_.empty()) return true;
  if (!rawMode_) return false;
  return ReadKeys(0);
}

int HostSystem::ReadKey() {
  if (!rawMode_ && keys_.empty()) return 0;
  while (keys_.empty())
    if (!ReadKeys(-1) && !rawMode_) return 0;
  const int code = keys_.front();
  keys_.pop_front();
  return code;
}

std::optional<std::string> HostSystem::GetEnv(std::string_view name) {
  const std::string exact(name);
  if (const char* value = std::getenv(exact.c_str())) return std::string(value);
  // DOS keeps its variable names in capitals; a name in another case is found as well.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    const std::size_t equals = text.find('=');
    if (equals != name.size()) continue;
    if (std::equal(name.begin(), name.end(), text.begin(),
                   [](char a, char b) { return UpperChar(a) == UpperChar(b); }))
      return std::string(text.substr(equals + 1));
  }
  return std::nullopt;
}

void HostSystem::Tone(int hertz, int milliseconds) {
  if (tty_ < 0 || !screenOnTerminal_ || hertz <= 0) return;
  if (::write(tty_, "\a", 1) < 0) return;
  Delay(std::min(milliseconds, kLongestTone));
}

std::optional<DosQueries> HostSystem::QueryDos() { return std::nullopt; }

std::string HostSystem::HostSystemName() {
  struct utsname u {};
  if (::uname(&u) != 0) return "Unknown";
  return std::string(u.sysname) + " " + u.release;
}

std::int64_t HostSystem::FreeMemory() {
  const std::int64_t used = std::max<std::int64_t>(0, HeapInUse() - baseline_);
  return std::max<std::int64_t>(0, budget_ - used);
}

std::int64_t HostSystem::LargestFreeBlock() { return FreeMemory(); }

std::string HostSystem::ProgramHostPath() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  return std::string(path, static_cast<std::size_t>(n));
}

std::string HostSystem::HostWorkingDirectory() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

void HostSystem::Diagnostic(std::string_view line) {
  std::string text = Cp437ToUtf8(line) + "\n";
  if (::isatty(STDOUT_FILENO) != 0 && ::isatty(STDERR_FILENO) != 0) {
    heldDiagnostics_.push_back(std::move(text));
  } else {
    std::cout.flush();  // plain output holds its lines a moment: a capture of both keeps their order
    WriteToStandardError(text);
  }
}

}  // namespace timbrel::platform
