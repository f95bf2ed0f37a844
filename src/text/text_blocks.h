// Texts kept side by side in blocks that never move: a list of many short texts takes what they
// need, not a fixed capacity each, and grows without copying what it holds.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

namespace timbrel {

class TextBlocks {
 public:
  // The parts kept one after another within one block; where the first begins. What is kept
  // stays in place until Clear or the end of the blocks.
  const char* Keep(std::initializer_list<std::string_view> parts);
  void Clear();

 private:
  static constexpr std::size_t kBlockSize = 16 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = 0, last_ = 0;  // of the last block: characters kept, its size
};

}  // namespace timbrel
