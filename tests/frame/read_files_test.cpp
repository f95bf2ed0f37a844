// The run's inputs by host identity: a family's names made again from their number, the first
// name noted for a file the one it keeps.
#include "frame/read_files.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace timbrel {
namespace {

using platform::HostIdentity;

ReadFiles::MemberNames AreaName(char kind) {
  return [kind](std::uint32_t first, std::span<std::string> names) {
    for (std::string& name : names) name = std::string("C:\\FB\\") + kind + std::to_string(first++) + ".BBS";
  };
}

TEST(ReadFiles, FindsFilesByIdentityUnderTheNameFirstNoted) {
  ReadFiles files;
  files.Note({7, 100, {}}, "C:\\KEM\\KEM.CFG");
  const std::uint16_t headers = files.AddFamily(AreaName('H'), 3);
  files.NoteMember(headers, 1, {7, 201, {}});
  files.NoteMember(headers, 2, {7, 100, {}});   // the same file as KEM.CFG
  files.NoteMember(headers, 3, {9, 201, {}});   // another device, the same inode number
  files.NoteMember(headers, 4, {7, 50, "H4.BBS"});  // no file yet: its place in directory 50
  files.Note({7, 201, {}}, "C:\\OTHER.BBS");    // noted after the member: the member's name holds

  EXPECT_EQ(files.NameOf({7, 100, {}}), "C:\\KEM\\KEM.CFG");
  EXPECT_EQ(files.NameOf({7, 201, {}}), "C:\\FB\\H1.BBS");
  EXPECT_EQ(files.NameOf({9, 201, {}}), "C:\\FB\\H3.BBS");
  EXPECT_EQ(files.NameOf({7, 50, "H4.BBS"}), "C:\\FB\\H4.BBS");
  EXPECT_EQ(files.NameOf({7, 50, "H5.BBS"}), std::nullopt);  // another place in that directory
  EXPECT_EQ(files.NameOf({7, 50, {}}), std::nullopt);        // the directory itself
  EXPECT_EQ(files.NameOf({8, 201, {}}), std::nullopt);
  EXPECT_EQ(files.NameOf({7, 202, {}}), std::nullopt);
}

TEST(ReadFiles, AFileOfSeveralMembersKeepsTheFirstFamilysName) {
  ReadFiles files;
  const std::uint16_t headers = files.AddFamily(AreaName('H'), 2);
  const std::uint16_t texts = files.AddFamily(AreaName('T'), 2);
  // Noted batch by batch, each batch with both families: one file under three names.
  files.NoteMember(texts, 1, {7, 300, {}});
  files.NoteMember(headers, 2, {7, 300, {}});
  files.NoteMember(headers, 1, {7, 300, {}});
  EXPECT_EQ(files.NameOf({7, 300, {}}), "C:\\FB\\H1.BBS");
}

TEST(NotedStamps, GivesEachNameItsOwnStampOnly) {
  using platform::FileStamp;
  NotedStamps noted;
  auto name = [](std::int64_t i) { return "C:\\FB\\H" + std::to_string(i) + ".BBS"; };
  auto stamp = [](std::int64_t i) { return FileStamp{7, 1000 + static_cast<std::uint64_t>(i), i, 2 * i, false}; };
  // Many names in one directory, and one in another.
  for (std::int64_t i = 0; i < 5000; ++i) noted.Add(name(i), stamp(i));
  noted.Add("C:\\OTHER\\DISK", {8, 1, 1, 1, false});  // another device than the first
  noted.Add("C:\\FB", {7, 2, 4096, 1, true});          // a directory
  for (std::int64_t i = 0; i < 5000; ++i) ASSERT_EQ(noted.Find(name(i)), stamp(i)) << i;
  for (const char* none : {"C:\\FB\\H5000.BBS", "c:\\fb\\h1.bbs", "C:\\OTHER\\DISK", "C:\\FB"})
    EXPECT_EQ(noted.Find(none), std::nullopt) << none;
  EXPECT_EQ(NotedStamps().Find("C:\\FB\\H1.BBS"), std::nullopt);
}

}  // namespace
}  // namespace timbrel
