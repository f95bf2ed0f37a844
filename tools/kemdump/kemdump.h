// kemdump as a call: the arguments after the program's name, the answer written to `out` and
// the faults and complaints to `err`; the exit status is returned.
#pragma once

#include <cstdio>
#include <ostream>
#include <span>
#include <string>

namespace kemdump {

int Run(std::span<const std::string> args, std::FILE* out, std::ostream& err);

}  // namespace kemdump
