// The word routines: one two-state scan, shared by the delimiter set and the blank set.
// Counts and positions are bytes, as in the stored texts of at most 255 characters.
#include "text/words.h"

#include <algorithm>

#include "text/strings.h"

namespace timbrel {

namespace {

std::string_view Bounded(std::string_view text) { return text.substr(0, kMaxText); }

// The scan starts "after a delimiter"; a non-delimiter there begins a word. Positions are
// 1-based. Stops once `target` words were begun (0: never) and gives that position, else 0.
struct Scan {
  std::uint8_t words = 0;
  std::uint8_t reachedAt = 0;
};

Scan RunScan(std::string_view text, std::size_t from, std::uint8_t target, char delimiter) {
  Scan scan;
  bool insideWord = false;
  for (std::size_t pos = from; pos <= text.size(); ++pos) {
    char c = text[pos - 1];
    if (!insideWord && c != delimiter) {
      ++scan.words;
      insideWord = true;
      if (target != 0 && scan.words == target) {
        scan.reachedAt = static_cast<std::uint8_t>(pos);
        break;
      }
    } else if (insideWord && c == delimiter) {
      insideWord = false;
    }
  }
  return scan;
}

}  // namespace

std::uint8_t WordCount(char delimiter, std::string_view text) {
  text = Bounded(text);
  if (text.empty()) return 0;
  return RunScan(text, 1, 0, delimiter).words;
}

std::uint8_t WordPosition(std::uint8_t start, std::uint8_t n, char delimiter, std::string_view text) {
  text = Bounded(text);
  // Position 0 is no character of the text; a scan from there starts at the first one.
  std::size_t from = std::max<std::size_t>(start, 1);
  if (text.empty() || n == 0 || from > text.size()) return 0;
  return RunScan(text, from, n, delimiter).reachedAt;
}

std::string ExtractWord(std::uint8_t first, std::uint8_t count, char delimiter, std::string_view text) {
  text = Bounded(text);
  if (text.empty()) return {};
  std::uint8_t p = WordPosition(1, first, delimiter, text);
  if (p == 0) return {};
  // count + 1 wraps in a byte: a count of 255 asks for word 0, which takes the rest.
  std::uint8_t next = static_cast<std::uint8_t>(count + 1);
  std::size_t q = WordPosition(p, next, delimiter, text);
  if (q == 0) q = text.size() + 1;
  std::size_t e = q - 1;
  while (e >= 1 && text[e - 1] == delimiter) --e;
  if (e < p) return {};
  return std::string(text.substr(p - 1, e - p + 1));
}

std::uint8_t WordCount(std::string_view text) { return WordCount(' ', text); }

std::uint8_t WordPosition(std::uint8_t start, std::uint8_t n, std::string_view text) {
  return WordPosition(start, n, ' ', text);
}

std::string ExtractWord(std::uint8_t first, std::uint8_t count, std::string_view text) {
  return ExtractWord(first, count, ' ', text);
}

BlankWords::BlankWords(std::string_view text) : text_(Bounded(text)) {
  for (std::size_t at = 0; at < text_.size();) {
    if (text_[at] == ' ') {
      ++at;
      continue;
    }
    const std::size_t end = std::min(text_.find(' ', at), text_.size());
    start_[count_] = static_cast<std::uint8_t>(at);
    size_[count_] = static_cast<std::uint8_t>(end - at);
    ++count_;
    at = end;
  }
}

}  // namespace timbrel
