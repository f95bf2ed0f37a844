// Writes the seed corpora below the directory given (fuzz/corpus): small valid inputs for
// each target, the record files taken from an installation built by the fixture library.
//   fuzz_make_seeds fuzz/corpus
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bbs/file_records.h"
#include "fixture/fixture.h"
#include "pieces.h"

namespace fs = std::filesystem;
using namespace timbrel;

namespace {

// Lays out a small installation in a scratch directory, reads its record files back as raw bytes
// and writes them, along with hand-made texts, as one seed file per case below the corpus
// directory. SampleBase describes the installation, which must be on disk before the first Read. A
// file that cannot be opened reads as an empty string, so a wrong name gives an empty piece
// instead of an error.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Separators go between pieces, not at the ends: a and b become a@@NEXT@@b, and a single piece is
// written as it stands. A target that cuts its input must expect the same order.
void Seed(const fs::path& corpus, const std::string& target, const std::string& name,
          const std::vector<std::string>& pieces) {
  std::string bytes;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) bytes += fuzz::kSeparator;
    bytes += pieces[i];
  }
  fs::create_directories(corpus / target);
  std::ofstream(corpus / target / name, std::ios::binary) << bytes;
}

fixture::File Entry(std::string name, std::int32_t size, std::string description,
                    std::uint8_t attr1 = 0, std::uint16_t pathRecord = 0) {
  fixture::File file;
  file.name = std::move(name);
  file.size = size;
  file.description = std::move(description);
  file.attr1 = attr1;
  file.pathRecord = pathRecord;
  return file;
}

fixture::Bbs SampleBase() {
  fixture::Bbs bbs;
  bbs.fileBasePath = "C:\\EZY\\FILEBASE\\";
  // Order matters: files and areas refer to these by record number, counted from 1, so MORE.ARJ
  // with 3 lies in C:\FILES\MORE.
  bbs.paths = {fixture::Path{"C:\\FILES\\UPLOAD\\", "Uploads", 10, "UP"},
               fixture::Path{"D:\\", "Shareware CD", 20, "", true, true},
               fixture::Path{"C:\\FILES\\MORE", "More", 120, "", false, false, true}};
  fixture::File beyond = Entry("LONG.TXT", 99, "Runs past the end");
  beyond.descStart = 40;
  beyond.descLength = 3000;
  fixture::Area uploads{"Uploads", 1, true,
                        {Entry("README.TXT", 1200, "What this system offers"),
                         Entry("HELLO.ZIP", 51234, "|05A first|b upload\r\x0Asecond line\x01x"),
                         Entry("MORE.ARJ", 1536, "Lies in a path of its own", 0, 3),
                         Entry("GONE.ZIP", 512, "Offline", 0x04), Entry("SKIP.ZIP", 512, "Never indexed", 0x10),
                         beyond}};
  fixture::Area cd{"Shareware CD", 2, false, {Entry("CDINDEX.TXT", 30000, "Contents of the disc")}};
  // Path record 9 lies beyond the three paths above, so ORPHAN.ZIP has none to fall back on, while
  // OWN.ZIP names record 1 itself.
  fixture::Area lost{"No path record", 9, true, {Entry("ORPHAN.ZIP", 100, "x"), Entry("OWN.ZIP", 100, "", 0, 1)}};
  bbs.areas = {uploads, cd, lost};
  return bbs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_make_seeds <corpus directory>\n";
    return 2;
  }
  const fs::path corpus = argv[1];
  fs::path site = fs::temp_directory_path() / ("timbrel-seeds-" + std::to_string(::getpid()));
  fs::create_directories(site);
  const fixture::DriveMap drives{{{'C', site}}};
  fixture::WriteBbs(SampleBase(), "C:\\EZY", drives);
  const fs::path ezy = site / "EZY", base = ezy / "FILEBASE" / "AREA1";
  const std::string config = Read(ezy / "CONFIG.EZY"), constant = Read(ezy / "CONSTANT.EZY");
  const std::string paths = Read(ezy / "FILEPATH.EZY"), areas = Read(ezy / "FILES.EZY");
  // Four zeros before the number give the five digits of FLH00001.BBS only for areas 1 to 9; AREA1
  // holds areas 1 to 100.
  auto area = [&](const char* kind, int i) { return Read(base / (std::string(kind) + "0000" + std::to_string(i) + ".BBS")); };

  Seed(corpus, "bbs_records", "sample", {config, constant, paths, "2"});
  Seed(corpus, "bbs_records", "short-filepath", {config, constant, paths.substr(0, 300), ""});
  // Lengths are given because the option bytes include zeros: without the 2, \x00\x05 would end at
  // its first byte and give an empty string.
  for (const auto& [name, options] :
       std::vector<std::pair<std::string, std::string>>{{"masterlist", std::string(2, '\0')},
                                                        {"colour-dlsec", std::string("\x05\x00", 2)},
                                                        {"offline-pathlist", std::string("\x0A\x00", 2)},
                                                        {"more-areas-than-records", std::string("\x00\x05", 2)}})
    Seed(corpus, "file_base_run", name,
         {options, paths, areas, area("FLH", 1), area("FLT", 1), area("FLH", 2), area("FLT", 2),
          area("FLH", 3), area("FLT", 3)});

  FileHeaderRecord header;
  header.SetDescStart(0);
  // More than either text paired with this header below: 26 bytes in the first seed, 17 in the
  // second.
  header.SetDescLength(40);
  header.SetFileName("HELLO.ZIP");
  const std::string headerBytes(reinterpret_cast<const char*>(header.bytes.data()), header.bytes.size());
  Seed(corpus, "description", "colour", {"\x01" + headerBytes, "|05Hello|b world|2x\r\x0Anext|"});
  // The 17 counts the zero byte inside the text and must change with it; without a count the text
  // would end at that zero.
  Seed(corpus, "description", "plain", {std::string(1, '\0') + headerBytes, std::string("Line one\rline\x00two", 17)});

  // The first two bytes are the level, low byte first: 0x19 0x00 is 25, which lies within 20-30.
  Seed(corpus, "security_list", "levels", {std::string("\x19\x00", 2) + "10;20-30;>100;<5;ALL"});
  Seed(corpus, "path_list", "lines", {"C:\\FILES\\UPLOAD\\\r\n  c:\\files\\more\\*.*\r\nX\r\nD:\nE:\\CD\x1Arest"});
  Seed(corpus, "alias_list", "lines",
       {"; comment line\r\nREADME C:\\FILES\\UPLOAD\\README.TXT\r\n"
        "HELLO C:\\FILES\\UPLOAD\\HELLO.ZIP /P !010295-1230\r\nALIAS 3 NEWS C:\\NEWS.TXT !311299-2359\r\n"});
  // Three pieces in the order the target writes them: KEM.CFG, PATHS.LST, ALIAS.LST. Adjacent
  // literals join into the first, so a comma added between them would shift the rest.
  Seed(corpus, "server_config", "all-keys",
       {"HomePath C:\\KEM\\\r\nLogFile C:\\KEM\\$%TASK%$.LOG\r\nDatabase C:\\KEM\\FILES.IDX\r\n"
        "DescBase C:\\KEM\\FILES.DSC\r\nPathBase C:\\KEM\\FILES.PTH\r\nCDIndex C:\\KEM\\CD.CDX\r\n"
        "CDDescBase C:\\KEM\\CD.CDD\r\nCDPathIndex C:\\KEM\\CD.CDP\r\nAliasFile C:\\KEM\\MAGIC.MIX\r\n"
        "AliasDescBase C:\\KEM\\MAGIC.MDS\r\nEzyDlSec 10;>100\r\nEzyAllowOffline OFF\r\n"
        "EzyList C:\\KEM\\PATHS.LST\r\nAliasList C:\\KEM\\ALIAS.LST\r\nAlias 1 README C:\\README.TXT\r\n",
        "C:\\FILES\\UPLOAD\\\r\n", "HELLO C:\\HELLO.ZIP !010295-1230\r\n"});
  fs::remove_all(site);
  return 0;
}
