// mkbbs: writes the EzyCom installation and KEM.CFG of a description file below a host
// directory, and prints the shell lines that point the program at it.
#include <filesystem>
#include <iostream>
#include <string>

#include "fixture/fixture.h"

namespace {

// Loads a description, maps its drives below the host directory, writes the installation, then
// prints shell assignments for eval. Values are single-quoted; a quote inside closes the string,
// adds an escaped one and reopens it, so it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) == "--help") {
    std::cerr << "usage: mkbbs <description.yaml> <host directory>\n"
                 "Writes the installation described in the file below the host directory and prints\n"
                 "the environment to run timbrel on it, e.g.  eval \"$(mkbbs sample/sample-bbs.yaml /tmp/bbs)\"\n";
    return argc == 2 ? 0 : 2;
  }
  try {
    namespace fs = std::filesystem;
    // Made absolute so that the printed root still holds after the shell changes directory.
    const fs::path root = fs::absolute(argv[2]);
    auto installation = timbrel::fixture::LoadSiteDescription(argv[1]);
    auto drives = timbrel::fixture::MapDrives(installation, root);
    timbrel::fixture::WriteInstallation(installation, drives);

    // Printed only after the writing has returned, so an exception there leaves eval nothing to
    // run.
    std::cout << "# " << argv[1] << " written below " << root.string() << "\n";
    for (const auto& [letter, host] : drives.drives)
      std::cout << "export TIMBREL_DRIVE_" << letter << "=" << ShellQuoted(host.string()) << "\n";
    std::cout << "export EZY=" << ShellQuoted(installation.systemDir) << "\n";
    // Not exported: the shell itself expands it in the command suggested below.
    std::cout << "KEM_DIR=" << ShellQuoted(installation.kemDir) << "\n";
    std::cout << "# then: timbrel \"$KEM_DIR\" -C -R -P<file> -L<file> -F\n";
  } catch (const std::exception& e) {
    // Goes to stderr, since stdout is meant for eval.
    std::cerr << "mkbbs: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
