// The machine the program runs on: clock, delays, keyboard, environment, speaker and machine
// facts. Tests replace it to fake the clock and the keys.
#pragma once

#include <signal.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace timbrel::platform {

struct DateTime {
  int year = 1995, month = 1, day = 1;
  int dayOfWeek = 0;  // 0 is Sunday
  int hour = 0, minute = 0, second = 0;
};

// A time of the host's clock (seconds since 1970) in the local time zone.
DateTime LocalDateTime(std::int64_t seconds);

// The register results of the three DOS queries that name the operating system.
struct DosQueries {
  bool drDosCarry = true;  // the DR-DOS version query is not supported
  std::uint8_t drDosAl = 0, drDosAh = 0;
  std::uint8_t dosMajor = 0, dosMinor = 0;
  std::uint16_t fourDosAx = 0;
  std::uint8_t fourDosBl = 0, fourDosBh = 0, fourDosDl = 0;
};

class System {
 public:
  virtual ~System() = default;

  virtual DateTime Now() = 0;
  virtual void Delay(int milliseconds) = 0;
  // A monotonic clock for the duration of a run; the host's own unless a test sets one.
  virtual std::int64_t Milliseconds();

  // A waiting key; ReadKey gives 0 and then a second code for an extended key.
  virtual bool KeyPressed() = 0;
  virtual int ReadKey() = 0;

  virtual std::optional<std::string> GetEnv(std::string_view name) = 0;

  virtual void Tone(int hertz, int milliseconds) = 0;

  // The DOS queries where they exist; none on this host.
  virtual std::optional<DosQueries> QueryDos() = 0;
  virtual std::string HostSystemName() = 0;  // e.g. "Linux 6.1.0-18-amd64"

  // Free heap against a fixed budget taken at start, and the largest free block.
  virtual std::int64_t FreeMemory() = 0;
  virtual std::int64_t LargestFreeBlock() = 0;

  // The running program's own file, as a host path.
  virtual std::string ProgramHostPath() = 0;
  virtual std::string HostWorkingDirectory() = 0;

  // One line (code page 437) for the sysop beside the screen, stdout and the log: standard
  // error, in UTF-8.
  virtual void Diagnostic(std::string_view line) = 0;

  // The signal that asked the run to end (SIGINT, SIGTERM, SIGHUP), 0 while none has.
  virtual int StopSignal() { return 0; }
};

// "SIGTERM" and the like.
std::string SignalName(int signal);

// The key codes DOS gives for the bytes a terminal sends: a byte is its own code, a lone ESC
// is 27, and an escape sequence (an arrow or function key, Alt with a key) is an extended key:
// 0 and then its scan code (0 for one without a PC key). A sequence cut off at the end gives 0, 0.
void DecodeKeys(std::string_view bytes, std::deque<int>& codes);
// True while the bytes end inside an escape sequence, whose rest is still on its way.
bool EndsInsideEscape(std::string_view bytes);

// The real host. Keys come from the controlling terminal without echo; with no terminal, no
// key is ever pressed. Tones become the terminal bell when there is a terminal.
class HostSystem : public System {
 public:
  HostSystem();
  ~HostSystem() override;
  DateTime Now() override;
  void Delay(int milliseconds) override;
  bool KeyPressed() override;
  int ReadKey() override;
  std::optional<std::string> GetEnv(std::string_view name) override;
  void Tone(int hertz, int milliseconds) override;
  std::optional<DosQueries> QueryDos() override;
  std::string HostSystemName() override;
  std::int64_t FreeMemory() override;
  std::int64_t LargestFreeBlock() override;
  std::string ProgramHostPath() override;
  std::string HostWorkingDirectory() override;
  // While the screen is drawn on the terminal that standard error also shows, the lines wait
  // for the end of the program, so that they do not break into the frame.
  void Diagnostic(std::string_view line) override;
  int StopSignal() override;

 private:
  std::vector<std::string> heldDiagnostics_;
  struct sigaction previousStop_[3] {};
  void TakeKeyboard();  // non-canonical, no echo, given back at the end or when killed
  bool ReadKeys(int timeoutMs);  // the bytes the terminal has sent, decoded into keys_
  std::deque<int> keys_;
  struct Terminal;  // the terminal's settings as found, given back at the end
  std::unique_ptr<Terminal> terminal_;
  int tty_ = -1;
  bool screenOnTerminal_ = false;  // standard output is a terminal: the screen is drawn there
  bool rawMode_ = false;
  std::int64_t budget_ = 0;
  std::int64_t baseline_ = 0;
};

}  // namespace timbrel::platform
