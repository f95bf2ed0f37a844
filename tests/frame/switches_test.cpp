// The command-line switches: prefix matching in any case, the "/" forms, -A- over -A and -C,
// and the list-file switches with their one-character rule, upper-casing and cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/run_sequence.h"
#include "support/test_bed.h"

namespace timbrel {
namespace {

struct Expected {
  bool debug = false, indices = false, alias = false, cd = false;
  bool password = false;
  std::string passwordFile = {};
  bool pathCheck = false;
  std::string pathCheckFile = {};
  bool freePath = false, usage = false;
};

TEST(SwitchesTest, SwitchTable) {
  const std::string longName = "C:\\" + std::string(90, 'x');
  const std::string cutName = "C:\\" + std::string(76, 'X');
  const struct {
    std::vector<std::string> args;
    Expected expected;
  } cases[] = {
      {{}, {}},
      {{"C:\\KEM"}, {}},
      {{"-c"}, {.indices = true, .alias = true}},
      {{"C:\\KEM", "/r"}, {.cd = true}},
      {{"-ALIAS"}, {.alias = true}},
      {{"/a"}, {.alias = true}},
      {{"-DEBUGX"}, {.debug = true}},
      {{"/debug"}, {.debug = true}},
      {{"-DEBU"}, {}},
      {{"-A", "-A-"}, {}},
      {{"-A-", "-A"}, {}},
      {{"-C", "-A-"}, {.indices = true}},
      {{"/A-", "-C"}, {.indices = true}},
      {{"-A-"}, {}},
      {{"-Px"}, {.passwordFile = "X"}},
      {{"-P"}, {}},
      {{"-Pc:\\kem\\pw.lst"}, {.password = true, .passwordFile = "C:\\KEM\\PW.LST"}},
      {{"-pC:\\a\xE4.lst", "-PD:\\OTHER.LST"}, {.password = true, .passwordFile = "C:\\A\xE4.LST"}},
      {{"-P" + longName}, {.password = true, .passwordFile = cutName}},
      {{"-lc:\\kem\\ok.lst", "/L"}, {.pathCheck = true, .pathCheckFile = "C:\\KEM\\OK.LST"}},
      {{"/Pc:\\pw.lst"}, {}},
      {{"-F"}, {.freePath = true}},
      {{"-?"}, {.usage = true}},
      {{"C:\\KEM", "-C", "/?"}, {.indices = true, .alias = true, .usage = true}},
      {{"-R", "-Lab", "-Pcd", "-f", "-debug"},
       {.debug = true, .cd = true, .password = true, .passwordFile = "CD", .pathCheck = true,
        .pathCheckFile = "AB", .freePath = true}},
  };
  for (const auto& c : cases) {
    std::string trace = "args:";
    for (const auto& a : c.args) trace += " " + a;
    SCOPED_TRACE(trace);
    testing::TestBed bed(c.args);
    const RunOptions o = EvaluateSwitches(*bed.ctx);
    const Expected& e = c.expected;
    EXPECT_EQ(o.DebugMode, e.debug);
    EXPECT_EQ(o.CompileIndices, e.indices);
    EXPECT_EQ(o.CompileAliasIndex, e.alias);
    EXPECT_EQ(o.CompileCdIndex, e.cd);
    EXPECT_EQ(o.CreatePasswordList, e.password);
    EXPECT_EQ(o.PasswordListFile.View(), e.passwordFile);
    EXPECT_EQ(o.CreatePathCheckList, e.pathCheck);
    EXPECT_EQ(o.PathCheckListFile.View(), e.pathCheckFile);
    EXPECT_EQ(o.AddFreePath, e.freePath);
    EXPECT_EQ(o.ShowUsage, e.usage);
  }
}

}  // namespace
}  // namespace timbrel
