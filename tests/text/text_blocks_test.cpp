// Texts kept in blocks: each kept text reads back as it was given, in place, however many
// follow it, a text longer than a block and empty ones (after a full block too) included.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "text/text_blocks.h"

namespace timbrel {
namespace {

TEST(TextBlocks, KeptTextsStayInPlaceAsMoreFollow) {
  TextBlocks blocks;
  struct Kept {
    TextBlocks::Ref at;
    std::string text;
  };
  std::vector<Kept> kept;
  for (int i = 0; i < 2000; ++i) {
    // short and empty parts, and now and then one longer than a block
    const std::string head(static_cast<std::size_t>(i % 50), static_cast<char>('a' + i % 26));
    const std::string tail = i % 700 == 699 ? std::string(40000, 'L') : i % 90 == 0 ? "" : std::to_string(i);
    kept.push_back({blocks.Keep({head, "", tail}), head + tail});
  }
  // A block filled to its last byte, then an empty text.
  kept.push_back({blocks.Keep({std::string(16 * 1024, 'F')}), std::string(16 * 1024, 'F')});
  kept.push_back({blocks.Keep({""}), ""});
  kept.push_back({blocks.Keep({"after"}), "after"});
  for (const Kept& k : kept) EXPECT_EQ(std::string_view(blocks.At(k.at), k.text.size()), k.text);
}

}  // namespace
}  // namespace timbrel
