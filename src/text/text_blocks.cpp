/*
 * Joins the parts at the end of the newest block; when they do not fit, the rest of that block is
 * given up and a new one is opened.
 */
#include "text/text_blocks.h"

#include <algorithm>

namespace timbrel {

const char* TextBlocks::Keep(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  if (blocks_.empty() || last_ - used_ < size) {
    // A text longer than 16384 characters gets a block of exactly its size.
    last_ = std::max(kBlockSize, size);
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(last_));
    used_ = 0;
  }
  char* const first = blocks_.back().get() + used_;
  char* at = first;
  for (std::string_view part : parts) at = std::copy(part.begin(), part.end(), at);
  used_ += size;
  return first;
}

void TextBlocks::Clear() {
  blocks_.clear();
  used_ = last_ = 0;
}

}  // namespace timbrel
