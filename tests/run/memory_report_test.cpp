// The memory report and the release of the three lists.
#include "run/memory_report.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/log.h"
#include "frame/run_context.h"
#include "frame/screen_layout.h"
#include "support/test_bed.h"

namespace timbrel {
namespace {

using testing::TestBed;

TEST(MemoryReport, ReportsThenReleasesTheLists) {
  TestBed bed;
  RunContext& ctx = *bed.ctx;
  bed.system.now = {2001, 5, 6, 0, 9, 5, 3};
  bed.WriteFile("KEM.LOG", "");
  ASSERT_TRUE(OpenLog(ctx, "C:\\KEM.LOG", "", 1));

  // Used is the start less what is free now, 700000 - 600000 = 100000; the remaining figure is the
  // largest block, 500000, not the free total.
  ctx.StartMemory = 700000;
  bed.system.freeMemory = 600000;
  bed.system.largestBlock = 500000;
  ServerConfig config;
  config.pathList = {"C:\\A\\", "C:\\B\\"};
  config.aliasList.push_back(AliasEntry{});
  FilePathList filePaths;
  filePaths.Append(1, 1, FilePathRecord{});
  config.PathListLoaded = true;
  // The list holds one entry while its flag says it is not loaded: the release must go by neither
  // flag, and must leave both as they were.
  config.AliasListLoaded = false;  // released all the same
  // Takes the first message row and moves MessageLine to 2, so the report lands on the second row,
  // index 1, and must show the normal colour there, not this one.
  WriteMessage(ctx, colour::kResult, "the last stage");
  ASSERT_EQ(ctx.MessageLine, 2);

  MemoryReport(ctx, config, filePaths);
  const std::string text = "Used 100000 bytes, 500000 bytes memory remaining";
  EXPECT_EQ(bed.LogLines("KEM.LOG").back(), "* 09:05:03  " + text);
  EXPECT_EQ(bed.MessageRows()[1], text);
  EXPECT_EQ(bed.screen.At(kMessageWindow.left, kMessageWindow.top + 1).attribute, colour::kNormal);
  EXPECT_EQ(ctx.MessageLine, 3);

  EXPECT_TRUE(config.pathList.empty());
  EXPECT_TRUE(config.aliasList.empty());
  EXPECT_TRUE(filePaths.Nodes().empty());
  EXPECT_TRUE(config.PathListLoaded);
  EXPECT_FALSE(config.AliasListLoaded);
}

// The difference keeps its sign: 100 - 600100 prints as -600000, not as a large unsigned number.
TEST(MemoryReport, UsedIsSigned32Bit) {
  struct Case {
    std::int32_t start;
    std::int64_t free;
    const char* used;
  } cases[] = {
      {100, 600100, "-600000"},       // more free at the end than at the start
      {600000, 600000, "0"},
  };
  for (const Case& c : cases) {
    // A new bed for each case starts the message window afresh, so the report is always in row 0.
    TestBed bed;
    bed.ctx->StartMemory = c.start;
    bed.system.freeMemory = c.free;
    bed.system.largestBlock = 42;
    ServerConfig config;
    FilePathList filePaths;
    MemoryReport(*bed.ctx, config, filePaths);
    EXPECT_EQ(bed.MessageRows()[0], std::string("Used ") + c.used + " bytes, 42 bytes memory remaining");
  }
}

}  // namespace
}  // namespace timbrel
