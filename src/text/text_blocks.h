// Texts kept side by side in blocks that never move: a list of many short texts takes what they
// need, not a fixed capacity each, and grows without copying what it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

namespace timbrel {

class TextBlocks {
 public:
  // Where a kept text lies, in four bytes: its block and its place there.
  using Ref = std::uint32_t;

  // The parts kept one after another within one block; where the first begins. What is kept
  // stays in place until Clear or the end of the blocks.
  Ref Keep(std::initializer_list<std::string_view> parts);
  const char* At(Ref ref) const { return blocks_[ref >> kPlaceBits].get() + (ref & kPlaceMask); }
  void Clear();

 private:
  static constexpr unsigned kPlaceBits = 14;
  static constexpr std::size_t kBlockSize = std::size_t{1} << kPlaceBits;
  static constexpr Ref kPlaceMask = kBlockSize - 1;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = 0, last_ = 0;  // of the last block: characters kept, its size
};

}  // namespace timbrel
