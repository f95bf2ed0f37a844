// The path list: directories whose hard-disk areas may enter the file index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string_view>

#include "platform/status.h"
#include "text/text_blocks.h"

namespace timbrel {

struct RunContext;

struct PathListEntry {
  // Upper case, ends in a backslash unless empty: a directory of at most 67 characters and
  // its backslash. It lies in its list's text blocks.
  std::string_view directory;
};

// The directories in the order of the lines: a reference of four bytes each, and their texts
// at their own length in blocks, so that the list grows without copying itself.
class PathList {
 public:
  PathList() = default;
  PathList(std::initializer_list<std::string_view> directories);  // NOLINT: a list converts

  void push_back(std::string_view directory);  // at most 68 characters are kept
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  PathListEntry operator[](std::size_t i) const {
    const char* at = texts_.At(entries_[i]);
    return {std::string_view(at + 1, static_cast<std::uint8_t>(*at))};
  }

  class const_iterator {
   public:
    using value_type = PathListEntry;
    using difference_type = std::ptrdiff_t;
    const_iterator() = default;
    const_iterator(const PathList* list, std::size_t i) : list_(list), i_(i) {}
    PathListEntry operator*() const { return (*list_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) { return {list_, i_++}; }
    bool operator==(const const_iterator& other) const { return i_ == other.i_; }

   private:
    const PathList* list_ = nullptr;
    std::size_t i_ = 0;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  std::deque<TextBlocks::Ref> entries_;  // each text: its length byte, then the directory
  TextBlocks texts_;
};

// Appends the directories of the file `name`; when there is no such file, nothing is read and
// the failed open (2 or 3) is given back.
[[nodiscard]] platform::Status ReadPathList(RunContext& ctx, std::string_view name, PathList& list);

}  // namespace timbrel
