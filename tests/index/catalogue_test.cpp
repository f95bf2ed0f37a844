// The catalogue of outputs as everything that reads it takes it for granted: each setting one
// that KEM.CFG is read for or a switch that names a list, and each index whole in one set.
#include <gtest/gtest.h>

#include "config/server_config.h"
#include "index/catalogue.h"

namespace timbrel {
namespace {

TEST(Catalogue, EachEntryIsNamedBySomethingTheRunReads) {
  const ServerSettings settings;
  for (const Output& out : kCatalogue) {
    SCOPED_TRACE(out.setting);
    bool listSwitch = false;
    for (const SwitchEntry& s : kSwitches) listSwitch |= s.listName != nullptr && s.name == out.setting;
    EXPECT_NE(SettingValue(settings, out.setting) != nullptr, listSwitch);
    EXPECT_EQ(out.record == Record::kLines, listSwitch);
    EXPECT_TRUE(!out.ownerOnly || listSwitch) << "a database is the server's to read";
    // What nothing writes is a setting some switch needs.
    EXPECT_TRUE(out.writtenBy != 0 || out.neededBy != 0);
    if (out.writtenBy != 0 && !listSwitch) {
      EXPECT_EQ(out.neededBy & out.writtenBy, out.writtenBy);
    }
    EXPECT_EQ(CatalogueEntry(out.setting), &out) << "a setting listed twice";
  }
}

TEST(Catalogue, AnIndexIsWrittenWholeByOneSwitchIntoOneSet) {
  for (const ServerIndex index : {ServerIndex::kAlias, ServerIndex::kFile, ServerIndex::kCd}) {
    SCOPED_TRACE(IndexName(index));
    const Output* records = CatalogueEntry(index, Part::kRecords);
    const Output* descriptions = CatalogueEntry(index, Part::kDescriptions);
    ASSERT_NE(records, nullptr);
    ASSERT_NE(descriptions, nullptr);
    EXPECT_GT(RecordSize(records->record), 1u);
    EXPECT_EQ(RecordSize(descriptions->record), 1u);
    for (const Output& out : kCatalogue) {
      if (out.index != index) continue;
      EXPECT_EQ(out.set, records->set) << out.setting;
      EXPECT_EQ(out.writtenBy, records->writtenBy) << out.setting;
    }
    // The records name their path by number: the index's own path database, or none.
    if (const Output* paths = CatalogueEntry(index, Part::kPaths)) {
      EXPECT_GT(RecordSize(paths->record), 1u);
    } else {
      EXPECT_EQ(index, ServerIndex::kAlias);
    }
  }
}

}  // namespace
}  // namespace timbrel
