// Alias (magic name) definitions from ALIAS lines and alias list files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string_view>

#include "text/pstring.h"
#include "text/text_blocks.h"

namespace timbrel {

struct RunContext;
class BlankWords;

// One alias definition; index/alias_record.h writes it as the record of ALIASFILE.
struct AliasEntry {
  std::int32_t DescStart = 0;
  std::int32_t DescEnd = 0;
  std::uint32_t AliasDate = 0;
  PString<12> AliasName;
  PString<60> AliasPath;
  PString<12> AliasOption;
  std::uint8_t AliasNumber = 0;
};

// The definitions in the order they were made. An entry is kept as its numbers and where its
// texts lie; the texts stand one after another in blocks. So a list of many aliases takes what
// its texts need, not their full capacity, and a growing list never copies itself.
class AliasList {
 public:
  AliasList() = default;
  AliasList(std::initializer_list<AliasEntry> entries);  // NOLINT: a list of entries converts

  void push_back(const AliasEntry& entry);
  // A new definition from its texts where they lie, each cut as its AliasEntry field cuts it.
  void push_back(std::string_view name, std::string_view path, std::string_view option, std::uint32_t date,
                 std::uint8_t number);
  AliasEntry operator[](std::size_t i) const;
  std::string_view PathOf(std::size_t i) const;  // entry i's AliasPath, where it lies
  // Where the index wrote entry i's description.
  void SetDescription(std::size_t i, std::int32_t start, std::int32_t end);
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  class const_iterator {
   public:
    using value_type = AliasEntry;
    using difference_type = std::ptrdiff_t;
    const_iterator() = default;
    const_iterator(const AliasList* list, std::size_t i) : list_(list), i_(i) {}
    AliasEntry operator*() const { return (*list_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) { return {list_, i_++}; }
    bool operator==(const const_iterator& other) const { return i_ == other.i_; }

   private:
    const AliasList* list_ = nullptr;
    std::size_t i_ = 0;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  struct Kept {
    TextBlocks::Ref text;  // the name, then the path, then the option
    std::int32_t DescStart;
    std::int32_t DescEnd;
    std::uint32_t AliasDate;
    std::uint8_t nameSize, pathSize, optionSize;
    std::uint8_t AliasNumber;
  };
  void Keep(std::string_view name, std::string_view path, std::string_view option, std::uint32_t date,
            std::uint8_t number);
  std::deque<Kept> entries_;
  TextBlocks texts_;
};

// One definition appended to `list`: an ALIAS line of KEM.CFG, a line of an alias list file.
void AddConfigAlias(RunContext& ctx, const BlankWords& words, AliasList& list);
void AddListAlias(RunContext& ctx, const BlankWords& words, AliasList& list);
// Appends the definitions of the file `name`; false when there is no such file.
bool ReadAliasList(RunContext& ctx, std::string_view name, AliasList& list);

}  // namespace timbrel
