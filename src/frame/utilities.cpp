// Shared file opening with the wait for locked files, and the small text, number, switch and
// cursor routines that every stage uses.
#include "frame/utilities.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "frame/run_context.h"
#include "frame/stop.h"
#include "platform/dos_error.h"

namespace timbrel {

namespace {

// Gives the stages their basic tools: opening files with a wait for locked ones, text and number
// conversion, command line switches and the cursor's shape. The text routines work on values alone
// and return new strings; the others act through RunContext. FindSwitch serves both switch
// functions, so they agree on which argument counts. The cursor calls have an order: SaveCursor
// must run before HideCursor, since RestoreCursor sets whatever shape was saved.
constexpr std::size_t kMaxText = 255;
constexpr int kEsc = 27;
constexpr int kLockWaitMs = 500;
// This bit in the start line marks the cursor as hidden; HideCursor sets it and
// RestoreHiddenCursor tests it.
constexpr std::uint8_t kHiddenCursorStart = 0x20;

bool IsBlank(char c) { return c == ' '; }

}  // namespace

bool EscapePressed(RunContext& ctx) {
  if (!ctx.system.KeyPressed()) return false;
  // Only one keystroke is taken per call, so an ESC behind another key is found in a later round
  // of the wait.
  int key = ctx.system.ReadKey();
  if (key == 0) key = ctx.system.ReadKey();  // an extended key: its second code counts
  return key == kEsc;
}

void WaitForLockedFile(RunContext& ctx) {
  ctx.screen.Flush();
  ctx.system.Delay(kLockWaitMs);
}

bool OpenShared(RunContext& ctx, platform::RecordFile& file, std::uint16_t recordSize,
                platform::OpenMode mode, std::string_view name) {
  const std::string upper = UpperCase(name.substr(0, kMaxText));
  for (;;) {
    const int code = file.Open(ctx.files, upper, mode, recordSize);
    if (code == dos::kOk) return true;
    // Access denied is the one code that is retried; the loop then ends by a successful open, by
    // ESC or by a different code.
    if (code == dos::kAccessDenied) {
      WaitForLockedFile(ctx);
      if (EscapePressed(ctx)) return false;
      continue;
    }
    if (code == dos::kFileNotFound || code == dos::kPathNotFound) {
      // The cursor has to come back before the throw, as this stop ends the program.
      RestoreHiddenCursor(ctx);
      ctx.screen.WriteLine("\xFE " + upper + " not found");
      throw Stop{1};
    }
    RuntimeFailure(ctx, code);
  }
}

bool FileExists(RunContext& ctx, std::string_view name) { return ctx.files.Exists(name); }

std::string ZeroPadded(std::int32_t value, std::uint8_t width) {
  // Right-aligned with blanks, the blanks then made zeros: so -5 in 4 gives "00-5".
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  // A 32-bit number has at most 11 characters, sign included, so the cut affects only widths above
  // 12.
  return digits.substr(0, 12);
}

// 7 gives "07"; of a value above 99 the first two digits are kept, so 123 gives "12".
std::string TwoDigits(std::uint16_t value) { return ZeroPadded(value, 2).substr(0, 2); }

std::string NumberText(std::int64_t value) { return std::to_string(value); }

std::string RightAligned(std::int64_t value, std::size_t width) {
  std::string digits = NumberText(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

namespace {

// The first argument whose upper-case form begins with the switch, as a length-bounded text.
const std::string* FindSwitch(RunContext& ctx, std::string_view upperSwitch) {
  // The first match wins, and a prefix is enough: "/Q" would also find "/QUIET". The switch must
  // be passed in upper case, or its letters cannot match. The result points into ctx.args.
  for (const std::string& arg : ctx.args) {
    std::string upper = UpperCase(std::string_view(arg).substr(0, kMaxText));
    if (upper.starts_with(upperSwitch)) return &arg;
  }
  return nullptr;
}

}  // namespace

bool SwitchGiven(RunContext& ctx, std::string_view upperSwitch) {
  return FindSwitch(ctx, upperSwitch) != nullptr;
}

std::string SwitchValue(RunContext& ctx, std::string_view upperSwitch) {
  const std::string* arg = FindSwitch(ctx, upperSwitch);
  // A missing switch and one without a value both give an empty text; SwitchGiven tells them
  // apart.
  if (arg == nullptr) return {};
  // The same cut as in FindSwitch, so the matched prefix lies within the bounded text and substr
  // cannot start past its end. The value keeps the case it was typed in.
  std::string_view bounded = std::string_view(*arg).substr(0, kMaxText);
  return std::string(bounded.substr(upperSwitch.size()));
}

std::string TrimRight(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string TrimLeft(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return std::string(text);
}

std::string AddBackslash(std::string_view text) {
  // Trailing blanks go first, or the backslash would land behind them. A blank text stays empty
  // instead of becoming "\", the root directory.
  std::string result = TrimRight(text);
  // A full text has no room left; it stays as it is, like every cut to the capacity.
  if (!result.empty() && result.back() != '\\' && result.size() < kMaxText) result += '\\';
  return result;
}

// Takes leading blanks, one sign, then decimal digits or "$" and hex digits: "-$10" gives -16.
// Trailing blanks make the text invalid. A valid "-1" cannot be told from the error value.
std::int32_t TextToInt(std::string_view text) {
  constexpr std::int32_t kInvalid = -1;
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  // Nothing is left after blanks, sign and "$", so "", "-" and "$" are refused here instead of
  // counting as 0.
  if (i == text.size()) return kInvalid;

  // One above the largest magnitude, so that long digit runs cannot overflow the sum.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 2;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else return kInvalid;
    // Capped at 2147483649, the sum stays out of range with either sign, so the check below
    // refuses it, while "-2147483648" still passes.
    value = std::min(value * base + digit, kLimit);
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return kInvalid;
  return static_cast<std::int32_t>(value);
}

void SaveCursor(RunContext& ctx) {
  ctx.savedCursorStart = ctx.screen.CursorStart();
  ctx.savedCursorEnd = ctx.screen.CursorEnd();
}

void HideCursor(RunContext& ctx) { ctx.screen.SetCursorShape(kHiddenCursorStart, 0); }

void RestoreCursor(RunContext& ctx) { ctx.screen.SetCursorShape(ctx.savedCursorStart, ctx.savedCursorEnd); }

void RestoreHiddenCursor(RunContext& ctx) {
  // Does nothing while the cursor is visible, so a stop before the cursor was hidden does not
  // apply a shape that may not have been saved.
  if ((ctx.screen.CursorStart() & kHiddenCursorStart) != 0) RestoreCursor(ctx);
}

}  // namespace timbrel
