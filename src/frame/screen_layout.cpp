// The framed screen of the stages: frame and separator drawing, the screen built once before
// the first stage, and the status, counter and message writers.
#include "frame/screen_layout.h"

#include "frame/exits.h"
#include "frame/run_context.h"
#include "frame/run_options.h"
#include "text/strings.h"

namespace timbrel {

namespace {

// Draws the framed text screen and writes into its areas. BuildScreen lays out the frame,
// separators and labels in whole-screen coordinates and ends with the status window current.
// WriteMessage, ShowStatus and ShowCounter then each select their own window before moving the
// cursor, since positions count from the corner of the window selected last. Colour is shared
// screen state too, so each of them also sets it before writing.
constexpr char kNoFill = '\0';

// Corners top-left, top-right, bottom-left, bottom-right, then horizontal and vertical.
struct FrameCharacters {
  char topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};

// Code page 437 line characters: style 1 is the single line, style 2 the double one. Other styles
// draw the border with the fill character itself.
FrameCharacters CharactersOf(std::uint8_t style, char fill) {
  switch (style) {
    case 1:
      return {'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'};
    case 2:
      return {'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'};
    default:  // style 0, and the styles nobody uses
      return {fill, fill, fill, fill, fill, fill};
  }
}

void PutAt(RunContext& ctx, int x, int y, char c) {
  ctx.screen.GotoXY(x, y);
  ctx.screen.Write(std::string_view(&c, 1));
}

void WriteAt(RunContext& ctx, int x, int y, std::string_view text) {
  ctx.screen.GotoXY(x, y);
  ctx.screen.Write(text);
}

}  // namespace

void DefineWindow(RunContext& ctx, const WindowRect& w) {
  ctx.screen.Window(w.left, w.top, w.right, w.bottom);
}

// Runs are taken in int, so Right - 1 below Left + 1 is simply empty, as with bytes.
void DrawFrame(RunContext& ctx, std::uint8_t left, std::uint8_t top, std::uint8_t right,
               std::uint8_t bottom, std::uint8_t foreground, std::uint8_t background, char fill,
               std::uint8_t style) {
  const FrameCharacters f = CharactersOf(style, fill);
  ctx.screen.TextBackground(background);
  ctx.screen.TextColor(foreground);

  PutAt(ctx, left, top, f.topLeft);
  // The corners are written separately, so the run covers only what lies between them: left 1 and
  // right 80 give columns 2 to 79.
  for (int x = left + 1; x <= right - 1; ++x) PutAt(ctx, x, top, f.horizontal);
  PutAt(ctx, right, top, f.topRight);

  for (int y = top + 1; y <= bottom - 1; ++y) {
    PutAt(ctx, left, y, f.vertical);
    PutAt(ctx, right, y, f.vertical);
    // With kNoFill the inside is left as it stands on the screen; a space as fill would blank it.
    if (fill != kNoFill)
      for (int x = left + 1; x <= right - 1; ++x) PutAt(ctx, x, y, fill);
  }

  PutAt(ctx, left, bottom, f.bottomLeft);
  for (int x = left + 1; x <= right - 1; ++x) PutAt(ctx, x, bottom, f.horizontal);
  PutAt(ctx, right, bottom, f.bottomRight);
}

void DrawSeparator(RunContext& ctx, std::uint8_t left, std::uint8_t right, std::uint8_t row,
                   std::uint8_t foreground, std::uint8_t background, bool withEnds) {
  ctx.screen.TextBackground(background);
  ctx.screen.TextColor(foreground);
  // The end pieces are tees that join the double line to a double frame at the same columns;
  // without them the frame's own verticals stay.
  if (withEnds) PutAt(ctx, left, row, '\xCC');
  for (int x = left + 1; x <= right - 1; ++x) PutAt(ctx, x, row, '\xCD');
  if (withEnds) PutAt(ctx, right, row, '\xB9');
}

std::string NoticeYears(int year) {
  constexpr int kFirstYear = 1994;
  // A clock set before 1994 gives the single year instead of a range running backwards.
  if (year <= kFirstYear) return "1994";
  return "1994-" + NumberText(year);
}

std::string MakersNotice(int year) { return "(c) The TIMBREL developers " + NoticeYears(year); }

void BuildScreen(RunContext& ctx, std::string_view versionText) {
  // The whole screen must be current first: a smaller window left over would shift each position
  // below and limit the clearing.
  DefineWindow(ctx, kWholeScreen);
  ctx.screen.ClrScr();
  DrawFrame(ctx, 1, 1, 80, 24, colour::kNormal, 0, kNoFill, 2);

  ctx.screen.GotoXY(1, 1);
  // These rows must agree with the window constants: they leave rows 2-3 for the header, 5 for the
  // status, 7-8 for the counters and 10-23 for the messages.
  for (std::uint8_t row : {std::uint8_t{4}, std::uint8_t{6}, std::uint8_t{9}})
    DrawSeparator(ctx, 1, 80, row, colour::kNormal, 0, true);

  ctx.screen.TextColor(colour::kNormal);
  // The titles overwrite part of the separators, so they come after them. Their start columns
  // differ so that all three end at column 77.
  WriteAt(ctx, 70, 4, " Status ");
  WriteAt(ctx, 71, 6, " Infos ");
  WriteAt(ctx, 68, 9, " Messages ");

  ctx.screen.TextColor(colour::kHeader);
  WriteAt(ctx, 3, 2,
          "Index Generator " + std::string(kProgramVersion) + " for EzyCom " +
              std::string(versionText) + " and KEM " + "\xF2 1.10");
  WriteAt(ctx, 3, 3, MakersNotice(ctx.system.Now().year));

  ctx.screen.TextColor(colour::kHeader);
  // The labels stay left of the counter windows, which begin at columns 10 and 53, so a counter
  // never overwrites them.
  WriteAt(ctx, 3, 7, "Files");
  WriteAt(ctx, 43, 7, "FilePath");
  WriteAt(ctx, 3, 8, "Areas");
  WriteAt(ctx, 44, 8, "CD-Path");

  DefineWindow(ctx, kStatusWindow);
}

void WriteMessage(RunContext& ctx, int colour, std::string_view text) {
  if (ctx.options.CheckOnly && colour != colour::kError) ctx.progressShown.emplace_back(text);
  DefineWindow(ctx, kMessageWindow);
  ctx.screen.TextColor(colour);
  ctx.screen.GotoXY(1, ctx.MessageLine);
  ctx.screen.WriteLine(text);
  // The row is read back from the cursor rather than counted up, so the next message starts
  // wherever this write really ended.
  ctx.MessageLine = static_cast<std::uint8_t>(ctx.screen.WhereY());
}

void ShowStatus(RunContext& ctx, std::string_view text, int colour) {
  DefineWindow(ctx, kStatusWindow);
  ctx.screen.TextColor(colour);
  ctx.screen.GotoXY(1, 1);
  // Without clearing, a shorter text would leave the tail of a longer one behind it.
  ctx.screen.ClrEol();
  ctx.screen.Write(text);
}

void ShowCounter(RunContext& ctx, const WindowRect& window, int row, std::int64_t value) {
  constexpr std::size_t kWidth = 8;
  DefineWindow(ctx, window);
  ctx.screen.TextColor(colour::kStatus);
  ctx.screen.GotoXY(1, row);
  // The fixed width makes each value cover the one before: 42 is written as six spaces and two
  // digits.
  ctx.screen.Write(RightAligned(value, kWidth));
  CheckStopSignal(ctx);  // a counter moves once per file: the pass ends promptly
}

}  // namespace timbrel
