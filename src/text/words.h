// Taking texts apart into words at one delimiter character. Positions are 1-based; runs of
// delimiters only separate and never make an empty word; a tab is part of a word.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/strings.h"

namespace timbrel {

// The delimiter set.
std::uint8_t WordCount(char delimiter, std::string_view text);
std::uint8_t WordPosition(std::uint8_t start, std::uint8_t n, char delimiter, std::string_view text);
std::string ExtractWord(std::uint8_t first, std::uint8_t count, char delimiter, std::string_view text);

// The blank set: the same, split at the blank.
std::uint8_t WordCount(std::string_view text);
std::uint8_t WordPosition(std::uint8_t start, std::uint8_t n, std::string_view text);
std::string ExtractWord(std::uint8_t first, std::uint8_t count, std::string_view text);

// The words of the blank set, found in one scan and looked at where they lie: for a line taken
// apart word by word, without a scan from the start and a copy for each. Count() is
// WordCount(text); word n is what ExtractWord(n, 1, text) copies. The text must outlive it.
class BlankWords {
 public:
  explicit BlankWords(std::string_view text);
  std::uint8_t Count() const { return count_; }
  // From 1; empty for 0 and past the count. Inline: a line is asked for each of its words.
  std::string_view operator[](std::uint8_t n) const {
    if (n == 0 || n > count_) return {};
    return {text_.data() + start_[n - 1u], size_[n - 1u]};
  }

 private:
  static constexpr std::size_t kMost = (kMaxText + 1) / 2;  // one letter and one blank each
  std::string_view text_;
  std::uint8_t count_ = 0;
  std::array<std::uint8_t, kMost> start_, size_;
};

}  // namespace timbrel
