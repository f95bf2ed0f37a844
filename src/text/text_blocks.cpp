#include "text/text_blocks.h"

#include <algorithm>

namespace timbrel {

TextBlocks::Ref TextBlocks::Keep(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  // A text longer than a block has a block of its own, where it begins at the start; a place
  // past the last a reference holds starts a block as well.
  if (blocks_.empty() || last_ - used_ < size || used_ > kPlaceMask) {
    last_ = std::max(kBlockSize, size);
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(last_));
    used_ = 0;
  }
  char* at = blocks_.back().get() + used_;
  for (std::string_view part : parts) at = std::copy(part.begin(), part.end(), at);
  const auto ref = static_cast<Ref>((blocks_.size() - 1) << kPlaceBits | used_);
  used_ += size;
  return ref;
}

void TextBlocks::Clear() {
  blocks_.clear();
  used_ = last_ = 0;
}

}  // namespace timbrel
