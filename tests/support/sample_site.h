// The bundled sample BBS written below a test bed's directory, with the program and kemdump
// run on it as a sysop's shell would run them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "fixture/fixture.h"
#include "support/test_bed.h"

namespace timbrel::testing {

struct SampleSite {
  SampleSite();

  ProcessResult Run(std::vector<std::string> args) const;  // the program, KEM.CFG's directory first
  ProcessResult RunIn(const std::string& configDirectory, std::vector<std::string> args) const;
  ProcessResult Kemdump(const std::vector<std::string>& args) const;
  std::vector<std::pair<std::string, std::string>> Environment() const;

  TestBed bed;
  fixture::Installation installation;
  fixture::DriveMap drives;
  std::string kemDir;  // C:\KEM\ as the program takes it
};

}  // namespace timbrel::testing
