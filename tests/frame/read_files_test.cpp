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

}  // namespace
}  // namespace timbrel
