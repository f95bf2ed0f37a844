// The framed screen of the stages: windows, colours, and the writers every stage uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace timbrel {

struct RunContext;

struct WindowRect {
  int left, top, right, bottom;
};

inline constexpr WindowRect kWholeScreen{1, 1, 80, 25};
inline constexpr WindowRect kStatusWindow{3, 5, 78, 5};
inline constexpr WindowRect kFileCounterWindow{10, 7, 20, 8};
inline constexpr WindowRect kPathCounterWindow{53, 7, 63, 8};
inline constexpr WindowRect kMessageWindow{3, 10, 78, 23};

namespace colour {
inline constexpr int kBanner = 3;
inline constexpr int kNormal = 7;
inline constexpr int kHeader = 9;
inline constexpr int kResult = 10;
inline constexpr int kSecurity = 11;
inline constexpr int kError = 12;
inline constexpr int kAliasWarning = 13;
inline constexpr int kStatus = 14;
}  // namespace colour

void DefineWindow(RunContext& ctx, const WindowRect& w);

void DrawFrame(RunContext& ctx, std::uint8_t left, std::uint8_t top, std::uint8_t right,
               std::uint8_t bottom, std::uint8_t foreground, std::uint8_t background, char fill,
               std::uint8_t style);
void DrawSeparator(RunContext& ctx, std::uint8_t left, std::uint8_t right, std::uint8_t row,
                   std::uint8_t foreground, std::uint8_t background, bool withEnds);

// "1994" up to 1994, otherwise "1994-<year>".
std::string NoticeYears(int year);
// The maker's notice line of the banner and the header, with NoticeYears.
std::string MakersNotice(int year);

// Builds the whole screen, its header naming EzyCom's version, and leaves the StatusWindow
// current.
void BuildScreen(RunContext& ctx, std::string_view versionText);

// A message line in the Messages window at row MessageLine; MessageLine follows the cursor.
void WriteMessage(RunContext& ctx, int colour, std::string_view text);
// The status line, cleared and written without a line end; an empty text only clears it.
void ShowStatus(RunContext& ctx, std::string_view text, int colour = colour::kStatus);
// A count right-aligned in 8 columns on row `row` of a counter window, colour 14.
void ShowCounter(RunContext& ctx, const WindowRect& window, int row, std::int64_t value);

}  // namespace timbrel
