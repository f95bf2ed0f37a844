// The sample BBS of sample/sample-bbs.yaml in a test bed.
#include "support/sample_site.h"

#include <filesystem>

namespace timbrel::testing {

// Members are initialised in the order the struct declares them: bed first, so that its root
// exists when the loaded installation's drives are mapped onto it.
SampleSite::SampleSite()
    : installation(fixture::LoadSiteDescription(std::filesystem::path(TIMBREL_SOURCE_DIR) / "sample" / "sample-bbs.yaml")),
      drives(fixture::MapDrives(installation, bed.root)),
      kemDir(installation.kemDir) {
  fixture::WriteInstallation(installation, drives);
}

std::vector<std::pair<std::string, std::string>> SampleSite::Environment() const {
  std::vector<std::pair<std::string, std::string>> env{{"EZY", installation.systemDir}};
  // Drive letter C becomes the variable TIMBREL_DRIVE_C, holding the host directory that stands
  // for that drive.
  for (const auto& [letter, host] : drives.drives)
    env.emplace_back(std::string("TIMBREL_DRIVE_") + letter, host.string());
  return env;
}

ProcessResult SampleSite::Run(std::vector<std::string> args) const { return RunIn(kemDir, std::move(args)); }

ProcessResult SampleSite::RunIn(const std::string& configDirectory, std::vector<std::string> args) const {
  // Inserted in front, so one argument X reaches the program as the directory, then X.
  args.insert(args.begin(), configDirectory);
  return RunBinary(args, Environment(), bed.root);
}

ProcessResult SampleSite::Kemdump(const std::vector<std::string>& args) const {
  // Unlike Run, this puts no directory before the arguments.
  return RunBinary(args, Environment(), bed.root, KEMDUMP_BINARY);
}

}  // namespace timbrel::testing
