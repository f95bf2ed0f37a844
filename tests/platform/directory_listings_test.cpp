// A kept listing is searched without regard to case: every name is found by any spelling, the
// least in byte order of those equal in upper case comes first, and a name between two that are
// there is not found, at the edges of the groups the search halves as well as within them.
#include "platform/directory_listings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_dir.h"
#include "text/strings.h"

namespace timbrel::platform {
namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = UpperChar(c);
  return text;
}

TEST(DirectoryListings, FindsEachNameByAnySpellingAndNothingBetween) {
  testing::HostDir dir;
  // N000..N198 by twos, so that an odd number lies between two names; three names equal in
  // upper case; a name of one character and a long one.
  std::vector<std::string> names;
  for (int i = 0; i < 200; i += 2) {
    std::string n = std::to_string(i);
    names.push_back("n" + std::string(3 - n.size(), '0') + n);
  }
  for (const char* n : {"abc", "ABC", "aBc", "z", "LONG-NAME-OF-A-FILE-THAT-GOES-ON.TXT"}) names.emplace_back(n);
  for (const std::string& n : names) dir.Write(n, "x");

  DirectoryListings listings;
  int error = -1;
  for (const std::string& n : names) {
    const std::string expected = Upper(n) == "ABC" ? "ABC" : n;
    EXPECT_EQ(listings.Find(dir.path.string(), Upper(n), error), expected) << n;
    EXPECT_EQ(error, 0);
  }
  for (int i = 1; i < 200; i += 2) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(listings.Find(dir.path.string(), "N" + std::string(3 - n.size(), '0') + n, error), std::nullopt) << n;
  }
  for (const char* absent : {"", "0", "AB", "ABCD", "N", "N0000", "N199", "Y", "ZZ"})
    EXPECT_EQ(listings.Find(dir.path.string(), absent, error), std::nullopt) << absent;

  std::vector<std::string> seen;
  EXPECT_FALSE(listings.Any(dir.path.string(), [&](std::string_view n) { seen.emplace_back(n); return false; }, error));
  EXPECT_EQ(seen.size(), names.size());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end(), [](const std::string& a, const std::string& b) {
    return Upper(a) != Upper(b) ? Upper(a) < Upper(b) : a < b;
  }));
  EXPECT_TRUE(listings.Any(dir.path.string(), [](std::string_view n) { return n == "z"; }, error));

  testing::HostDir empty;
  EXPECT_EQ(listings.Find(empty.path.string(), "A", error), std::nullopt);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(listings.Find(dir / "missing", "A", error), std::nullopt);
  EXPECT_NE(error, 0);
}

}  // namespace
}  // namespace timbrel::platform
