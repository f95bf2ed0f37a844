// The path list: directories whose hard-disk areas may enter the file index.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string_view>

#include "platform/status.h"
#include "text/pstring.h"
#include "text/text_blocks.h"

namespace timbrel {

struct RunContext;

struct PathListEntry {
  // Upper case, ends in a backslash unless empty: a directory of at most 67 characters and
  // its backslash.
  PString<68> directory;
};

// The directories in the order of the lines, in groups of kGroup: a group's first directory is
// kept whole, each one after it as how many characters it shares with the one before it and
// the rest, so that the many directories that begin alike cost a few bytes each. The texts lie
// in blocks, each entry a reference of four bytes: the list grows without copying itself.
class PathList {
 public:
  PathList() = default;
  PathList(std::initializer_list<std::string_view> directories);  // NOLINT: a list converts

  void push_back(std::string_view directory);  // at most 68 characters are kept
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  PathListEntry operator[](std::size_t i) const;  // spelt out from its group's first

  // Spells each directory out from the one before it.
  class const_iterator {
   public:
    using value_type = PathListEntry;
    using difference_type = std::ptrdiff_t;
    const_iterator() = default;
    const_iterator(const PathList* list, std::size_t i) : list_(list), i_(i) { Spell(); }
    const PathListEntry& operator*() const { return entry_; }
    const PathListEntry* operator->() const { return &entry_; }
    const_iterator& operator++() {
      ++i_;
      Spell();
      return *this;
    }
    bool operator==(const const_iterator& other) const { return i_ == other.i_; }

   private:
    void Spell() {
      if (list_ != nullptr && i_ < list_->size())
        entry_.directory = std::string_view(spelt_.data(), list_->Next(i_, spelt_));
    }
    const PathList* list_ = nullptr;
    std::size_t i_ = 0;
    std::array<char, 68> spelt_{};
    PathListEntry entry_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  static constexpr std::size_t kGroup = 16;
  // Entry i spelt into `spelt`, which holds entry i - 1 (nothing of it for the first of a
  // group); its length.
  std::size_t Next(std::size_t i, std::array<char, 68>& spelt) const;
  std::deque<TextBlocks::Ref> entries_;  // each text: the characters shared, the rest's length, the rest
  TextBlocks texts_;
  PString<68> last_;  // the last directory kept
};

// Appends the directories of the file `name`; when there is no such file, nothing is read and
// the failed open (2 or 3) is given back.
[[nodiscard]] platform::Status ReadPathList(RunContext& ctx, std::string_view name, PathList& list);

}  // namespace timbrel
