// Alias definitions: ALIAS lines of KEM.CFG and the lines of alias list files, each made into
// one AliasEntry.
#include "config/alias_list.h"

#include <algorithm>
#include <string>

#include "frame/log.h"
#include "frame/run_context.h"
#include "frame/screen_layout.h"
#include "frame/shared_open.h"
#include "frame/stop.h"
#include "platform/files.h"
#include "text/strings.h"
#include "text/words.h"

namespace timbrel {

namespace {

// Where the words of a definition stand: ALIAS lines carry the key and a number first.
struct DefinitionForm {
  std::uint8_t numberWord;  // 0: no number
  std::uint8_t nameWord;
  std::string_view debugPrefix;
};
constexpr DefinitionForm kConfigForm{2, 3, "AliasCFG: "};
constexpr DefinitionForm kListForm{0, 1, "AliasLST: "};

struct StampDate {
  std::uint16_t day = 1, month = 1, year = 1995, hour = 0, minute = 0, second = 0;
};

std::uint16_t Piece(std::string_view stamp, std::size_t at) {
  return static_cast<std::uint16_t>(TextToInt(stamp.substr(at, 2)));
}

// "!DDMMYY-HHMM", recognised only in exactly this form. The two year digits 80 to 99 stand for
// 1980 to 1999 and 00 to 79 for 2000 to 2079, all within what a DOS date can hold; a piece that is
// not a number stays the 16-bit form of -1.
void TakeStamp(std::string_view word, StampDate& date) {
  if (word.size() != 12 || word[0] != '!' || word.find('-') != 7) return;
  const std::string_view rest = word.substr(1);
  date.day = Piece(rest, 0);
  date.month = Piece(rest, 2);
  date.year = Piece(rest, 4);
  if (date.year <= 79) date.year = static_cast<std::uint16_t>(date.year + 2000);
  else if (date.year <= 99) date.year = static_cast<std::uint16_t>(date.year + 1900);
  date.hour = Piece(rest, 7);
  date.minute = Piece(rest, 9);
}

// DOS date in the high word, time in the low word, each in 16 bits with wrap-around.
std::uint32_t PackDosDate(const StampDate& d) {
  const auto date = static_cast<std::uint16_t>((d.year - 1980) * 512 + d.month * 32 + d.day);
  const auto time = static_cast<std::uint16_t>(d.hour * 2048 + d.minute * 32 + d.second / 2);
  return (std::uint32_t{date} << 16) | time;
}

void AddAlias(RunContext& ctx, const BlankWords& words, const DefinitionForm& form, AliasList& list) {
  const std::uint8_t n = words.Count();
  const std::uint8_t number =
      form.numberWord == 0 ? 0 : static_cast<std::uint8_t>(TextToInt(words[form.numberWord]));
  const auto optionWord = static_cast<std::uint8_t>(form.nameWord + 2);
  std::string_view option = words[optionWord];
  // A last word that begins with "!" stands in the stamp's place, not the option's.
  if (n <= optionWord && !option.empty() && option[0] == '!') option = {};
  // There is no comment syntax: a remark after the path becomes the server's option.
  if (!option.empty() && option[0] == ';')
    Warn(ctx, "alias " + std::string(words[form.nameWord]) + ": its option " + std::string(option) +
                  " begins with ';', so a comment is taken as the option");

  StampDate date;
  TakeStamp(words[n].substr(0, 14), date);
  list.push_back(words[form.nameWord], words[static_cast<std::uint8_t>(form.nameWord + 1)], option,
                 PackDosDate(date), number);

  if (ctx.options.DebugMode) {
    const AliasEntry entry = list[list.size() - 1];
    WriteLog(ctx, LogKind::kDebug,
             std::string(form.debugPrefix) + entry.AliasName.Str() + " -> " + entry.AliasPath.Str() +
                 " (" + NumberText(date.day) + "." + NumberText(date.month) + "." +
                 NumberText(date.year) + " - " + NumberText(date.hour) + ":" +
                 NumberText(date.minute) + ")  *" + entry.AliasOption.Str() + "*");
  }
}

}  // namespace

AliasList::AliasList(std::initializer_list<AliasEntry> entries) {
  for (const AliasEntry& entry : entries) push_back(entry);
}

void AliasList::push_back(const AliasEntry& entry) {
  Keep(entry.AliasName, entry.AliasPath, entry.AliasOption, entry.AliasDate, entry.AliasNumber);
  SetDescription(size() - 1, entry.DescStart, entry.DescEnd);
}

void AliasList::push_back(std::string_view name, std::string_view path, std::string_view option,
                          std::uint32_t date, std::uint8_t number) {
  Keep(name.substr(0, decltype(AliasEntry::AliasName)::kCapacity),
       path.substr(0, decltype(AliasEntry::AliasPath)::kCapacity),
       option.substr(0, decltype(AliasEntry::AliasOption)::kCapacity), date, number);
}

void AliasList::Keep(std::string_view name, std::string_view path, std::string_view option, std::uint32_t date,
                     std::uint8_t number) {
  entries_.push_back(Kept{texts_.Keep({name, path, option}), 0, 0, date, static_cast<std::uint8_t>(name.size()),
                          static_cast<std::uint8_t>(path.size()), static_cast<std::uint8_t>(option.size()),
                          number});
}

AliasEntry AliasList::operator[](std::size_t i) const {
  const Kept& kept = entries_[i];
  AliasEntry entry;
  entry.DescStart = kept.DescStart;
  entry.DescEnd = kept.DescEnd;
  entry.AliasDate = kept.AliasDate;
  const char* at = texts_.At(kept.text);
  entry.AliasName = std::string_view(at, kept.nameSize);
  at += kept.nameSize;
  entry.AliasPath = std::string_view(at, kept.pathSize);
  at += kept.pathSize;
  entry.AliasOption = std::string_view(at, kept.optionSize);
  entry.AliasNumber = kept.AliasNumber;
  return entry;
}

std::string_view AliasList::PathOf(std::size_t i) const {
  const Kept& kept = entries_[i];
  return {texts_.At(kept.text) + kept.nameSize, kept.pathSize};
}

void AliasList::SetDescription(std::size_t i, std::int32_t start, std::int32_t end) {
  entries_[i].DescStart = start;
  entries_[i].DescEnd = end;
}

void AddConfigAlias(RunContext& ctx, const BlankWords& words, AliasList& list) {
  AddAlias(ctx, words, kConfigForm, list);
}

void AddListAlias(RunContext& ctx, const BlankWords& words, AliasList& list) {
  AddAlias(ctx, words, kListForm, list);
}

bool ReadAliasList(RunContext& ctx, std::string_view name, AliasList& list) {
  name = name.substr(0, 255);
  if (!FileExists(ctx, name)) {
    // The run goes on without the list's aliases, but not silently.
    Warn(ctx, "ALIASLIST " + std::string(name) + " not found; its aliases are left out");
    WriteLog(ctx, LogKind::kProblem, "Aliaslist " + std::string(name) + " not found");
    return false;
  }
  const Reading reading(ctx, "the alias list " + std::string(name));
  platform::TextReader reader;
  Check(ctx, reader.Open(ctx.files, name));
  ShowStatus(ctx, "Reading Aliaslist...");
  const std::string message = "Reading Aliaslist " + std::string(name);
  WriteMessage(ctx, colour::kNormal, message);
  WriteLog(ctx, LogKind::kProgress, message);

  std::string line;
  while (reader.ReadLine(line)) {
    for (char& c : line) c = UpperChar(c);  // in place: UpperCase would copy every line
    const BlankWords words(line);
    if (words.Count() < 2 || words[1] == ";") continue;
    AddListAlias(ctx, words, list);
  }
  Check(ctx, reader.Error());
  reader.Close();
  return true;
}

}  // namespace timbrel
