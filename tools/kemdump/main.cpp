// kemdump's entry: the command line to Run, stdout and standard error as they are.
#include <iostream>
#include <string>
#include <vector>

#include "kemdump/kemdump.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return kemdump::Run(args, stdout, std::cerr);
}
