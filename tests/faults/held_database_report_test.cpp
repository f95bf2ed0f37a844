// A database the request server holds through all the waits: the quiet line names it, and the
// report, written although the run stopped, shows that nothing was put in place and the waits.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>

#include "faults/fault_site.h"

namespace timbrel::faults {
namespace {

TEST(HeldDatabaseReportTest, TheQuietLineNamesTheHeldDatabaseAndTheReportItsWaits) {
  FaultSite site({"README C:\\FILES\\P1\\F1V2.ZIP"});
  site.WriteBase(GeneratedBase(6, 20, 30, 1));
  ASSERT_EQ(site.Run({"-C", "-A-"}).level, 0);  // last night's databases
  const std::filesystem::path report = site.root / "report.json";
  platform::SharedFile hold = site.Hold("C:\\KEM\\DATA\\FILES.DSC");
  const Outcome outcome = site.Run({"-C", "-A-", "--quiet", "--report", report.string()});
  EXPECT_EQ(outcome.level, 5);
  // Standard error names the file with its host path; the quiet line follows on stdout.
  EXPECT_EQ(outcome.output, "timbrel: cannot open C:\\KEM\\DATA\\FILES.DSC (" + (site.root / "KEM/DATA/FILES.DSC").string() +
                                "): another program holds it locked\n"
                                "timbrel: C:\\KEM\\DATA\\FILES.DSC stayed held for 5.5 s, most likely by the request server"
                                " reading it; the old set stays in place: run again when the server has let go of it\n"
                                "timbrel: error level 5: C:\\KEM\\DATA\\FILES.DSC held by another program\n");

  const YAML::Node doc = YAML::LoadFile(report.string());
  EXPECT_EQ(doc["errorLevel"].as<int>(), 5);
  EXPECT_EQ(doc["databases"].size(), 0u);  // the file index set is replaced whole or not at all
  ASSERT_EQ(doc["waits"].size(), 1u);
  EXPECT_EQ(doc["waits"][0]["name"].as<std::string>(), "C:\\KEM\\DATA\\FILES.DSC");
  EXPECT_EQ(doc["waits"][0]["waits"].as<int>(), 11);
  EXPECT_EQ(doc["waits"][0]["seconds"].as<double>(), 5.5);
}

}  // namespace
}  // namespace timbrel::faults
