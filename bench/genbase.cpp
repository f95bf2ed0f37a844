// genbase: writes a large, realistic EzyCom file base with its KEM setup, for the benchmark.
// The EzyCom records go through the installation builder; the areas' file record lists and
// description files, which hold nearly all the bytes, are streamed one area at a time.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bbs/file_records.h"
#include "fixture/fixture.h"

namespace fs = std::filesystem;
namespace fx = timbrel::fixture;

namespace {

// Counts at scale 1; every count grows with the scale. By default about a third of the area
// numbers are unused, as in a file base whose areas were deleted over the years.
constexpr double kAreaNumbers = 1500, kFiles = 200000, kAliases = 2000;
constexpr double kDescriptionBytes = 40.0 * 1024 * 1024;
constexpr double kUnused = 1.0 / 3;
// Of the unused numbers, those whose path record was kept: a path that files and aliases name,
// with empty area files. The others have neither a path record nor area files.
constexpr double kPathKept = 0.25;
const std::string kFileBase = "C:\\EZY\\FILEBASE\\";

struct Rng {  // splitmix64: fast, and the same base for the same seed on every machine
  // Each draw advances this one state, so a draw added or dropped anywhere changes all values
  // drawn after it.
  std::uint64_t state;
  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // n must not be 0, because the remainder would divide by zero.
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
  // The top 53 bits over 2^53 give a value from 0 up to but not including 1, so log(1 - Unit())
  // stays finite.
  double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
  bool Chance(double p) { return Unit() < p; }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) { return items[Below(N)]; }
};

const char* const kTopics[] = {"UTILS", "ARCHIVE", "COMMS", "EDITORS", "DOSUTIL", "DISK", "VIRUS",
                               "PROG", "PASCAL", "CLANG", "GRAPHICS", "SOUND", "GAMES", "DOORS",
                               "FIDO", "TEXT", "WINDOWS", "OS2", "HAMRADIO", "SCIENCE"};
const char* const kStems[] = {"PKZ", "ARJ", "LHA", "TLX", "QEDIT", "TDRAW", "SCAN", "EZY", "BINK",
                              "FD", "GAME", "DOOM", "WOLF", "MOD", "GIF", "TP", "DJGPP", "NODE",
                              "QWK", "BLUE", "TERM", "ZMODEM", "FIX", "UTIL", "DOC", "FAQ"};
// Pick is uniform, so repeating an entry weights it: .ZIP comes up three times in nine.
const char* const kExtensions[] = {".ZIP", ".ZIP", ".ZIP", ".ARJ", ".LZH", ".EXE", ".TXT", ".RAR", ".GIF"};
const char* const kWords[] = {
    "utility", "shareware", "freeware", "registered", "version", "update", "patch", "fast", "small",
    "archiver", "DOS", "Windows", "OS/2", "BBS", "door", "FidoNet", "nodelist", "game", "source",
    "Pascal", "C++", "docs", "included", "new", "the", "for", "and", "with", "of", "files", "best",
    "full", "screen", "editor", "terminal", "mailer", "tosser", "viewer", "player", "sound", "card",
    "VGA", "SVGA", "mouse", "support", "multi-node", "EzyCom", "RemoteAccess", "Maximus", "zmodem",
    "protocol", "menu", "driven", "easy", "to", "use", "no", "crippled", "features", "demo", "level",
    "TSR", "memory", "XMS", "EMS", "386", "486", "Pentium", "network", "Novell", "DESQview", "util"};
// Valid colour codes: | with a colour letter, or | with 00 to 19.
const char* const kColours[] = {"|14", "|07", "|15", "|11", "|10", "|03", "|Y", "|W", "|b", "|c", "|G"};
const char* const kArt[] = {"\xB0\xB1\xB2", "\xDB\xDB", "\xC9\xCD\xCD\xBB", "\xC8\xCD\xCD\xBC", "\xFE"};

struct Plan {
  unsigned numbers, aliases;  // numbers: MaxFileAreas, each with its FILEPATH.EZY record
  std::uint64_t files;
  double descriptionBytes;
  double unused;  // the share of the numbers without an area
};

// `files` multiplies the files and their descriptions only, in the same areas and paths;
// `numbers`, when given, sets the area numbers whatever the scale.
Plan PlanFor(double scale, double files, unsigned numbers, double unused) {
  auto at = [&](double n, double least) { return std::max(least, std::round(n * scale)); };
  Plan p{numbers != 0 ? numbers : static_cast<unsigned>(at(kAreaNumbers, 6)), static_cast<unsigned>(at(kAliases, 12)),
         static_cast<std::uint64_t>(at(kFiles * files, 60)), kDescriptionBytes * scale * files, unused};
  if (p.numbers > 65535) throw std::invalid_argument("too many areas: FILEPATH.EZY holds at most 65535 records");
  return p;
}

struct AreaInfo {
  bool used = false, cdRom = false;
  std::string directory;  // the path as stored in FILEPATH.EZY, empty for no path record
  std::string topic;
  std::uint64_t files = 0;
};

// Pads with zeros but never cuts: Digits(42, 5) is "00042", and a number wider than `width` comes
// back whole.
std::string Digits(std::uint64_t n, int width) {
  std::string s = std::to_string(n);
  return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(s.size()))), '0') + s;
}

// Areas count from 1 and share a directory by the hundred: area 100 lies in AREA1, and area 101
// gives C:\EZY\FILEBASE\AREA2\FLH00101.BBS for kind FLH.
std::string AreaFile(unsigned area, const char* kind) {
  return kFileBase + "AREA" + std::to_string((area - 1) / 100 + 1) + "\\" + kind + Digits(area, 5) + ".BBS";
}

std::string WithBackslash(std::string dir) {
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  return dir;
}

std::string Upper(std::string s) {
  // The cast to unsigned char matters because toupper is undefined for negative values other than
  // EOF.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// File name k of an area: a stem, the number, an extension; unique within the area.
std::string FileName(Rng& rng, std::uint64_t k, std::uint64_t count) {
  // The number takes at least three digits and the stem gives way, so that the name fits the eight
  // characters of DOS. With 1200 files, file 7 and stem ZMODEM become ZMOD0007.
  const int digits = std::max(3, static_cast<int>(std::to_string(count).size()));
  std::string stem = rng.Pick(kStems);
  stem.resize(std::min<std::size_t>(stem.size(), static_cast<std::size_t>(8 - digits)));
  return stem + Digits(k, digits) + rng.Pick(kExtensions);
}

// A description as sysops and uploaders wrote them: a title line, then lines of up to 45
// characters; colour codes, CR LF line ends, ANSI remains and box art in some of them.
void Describe(Rng& rng, std::size_t target, std::string& out) {
  out.clear();
  const bool colour = rng.Chance(0.3), crlf = rng.Chance(0.1), art = rng.Chance(0.05),
             control = rng.Chance(0.01);
  if (colour) out += rng.Pick(kColours);
  out += std::string(rng.Pick(kStems)) + " v" + std::to_string(1 + rng.Below(5)) + "." +
         Digits(rng.Below(100), 2) + " - ";
  std::size_t lineStart = 0;
  // The target is a lower bound: the last word may run past it, and a target shorter than the
  // title leaves the title alone.
  while (out.size() < target) {
    // The break is decided before a word is added, so it falls between words. The title counts
    // towards the first line.
    if (out.size() - lineStart > 40) {
      out += crlf ? "\r\n" : "\r";
      lineStart = out.size();
      if (colour && rng.Chance(0.5)) out += rng.Pick(kColours);
      if (art && rng.Chance(0.3)) out += std::string(rng.Pick(kArt)) + " ";
    }
    if (control && rng.Chance(0.05)) out += rng.Chance(0.5) ? "\x1B[1;33m" : "\x07";
    out += rng.Pick(kWords);
    out += ' ';
  }
  // The length does not change: a 200-byte text gets a zero at byte 100 and is still stored and
  // counted as 200 bytes.
  if (rng.Chance(0.0005)) out[out.size() / 2] = '\0';  // damaged by an old tool: cut there
}

struct Alias {
  enum Kind { kInBase, kNotInArea, kWildcard, kOutside, kMissing, kGoneDirectory, kEmptyPath } kind = kInBase;
  unsigned area = 0;
  std::uint64_t file = 0;  // index within the area, for kInBase
  std::string path;        // the DOS name, filled once the area is written
};

// Not just for the report: files and descriptionBytes also tell WriteArea how much of the plan is
// left.
struct Stats {
  std::uint64_t files = 0, descriptionBytes = 0, inputBytes = 0, damaged = 0;
  unsigned hardAreas = 0, cdAreas = 0;
};

void Touch(const fs::path& host) {
  fs::create_directories(host.parent_path());
  // Append mode creates a missing file and leaves the content of an existing one alone, so several
  // aliases may touch the same name.
  std::ofstream(host, std::ios::binary | std::ios::app);
}

void WriteHost(const fs::path& host, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(host.parent_path());
  std::FILE* f = std::fopen(host.c_str(), "wb");
  // The result of fclose counts too, since buffered bytes may reach the disk, and fail, only then.
  // An empty vector writes an empty file.
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
    throw std::runtime_error("cannot write " + host.string());
}

class Generator {
 public:
  Generator(const fs::path& root, double scale, double files, unsigned numbers, double unused, std::uint64_t seed)
      : root_(root), plan_(PlanFor(scale, files, numbers, unused)), rng_{seed}, drives_{{{'C', root / "c"}, {'D', root / "cdrom"}}} {}

  void Run() {
    PlanPaths();
    PlanAliases();
    fx::WriteBbs(BbsRecords(), "C:\\EZY", drives_);
    for (const char* name : {"CONFIG.EZY", "CONSTANT.EZY", "FILEPATH.EZY", "FILES.EZY"})
      inputs_.push_back(drives_.HostPath("C:\\EZY\\" + std::string(name)));
    for (unsigned r = 1; r <= plan_.numbers; ++r) WriteArea(r);
    WriteKem();
    WriteManifest();
    Report();
  }

 private:
  // Record r is area r's own path. The CD-ROM areas form one block, 30 numbers a disc. The
  // hard-disk areas all lie in one directory, as many sysops keep them.
  void PlanPaths() {
    areas_.resize(plan_.numbers + 1);
    const unsigned cdFirst = plan_.numbers * 6 / 10 + 1, cdLast = plan_.numbers * 3 / 4;
    std::vector<double> weight(plan_.numbers + 1, 0.0);
    double total = 0;
    unsigned used = 0;
    for (unsigned r = 1; r <= plan_.numbers; ++r) {
      AreaInfo& a = areas_[r];
      a.topic = rng_.Pick(kTopics);
      const std::string& topic = a.topic;
      // The first number always holds an area, so that there is one whatever the size.
      a.used = r == 1 || !rng_.Chance(plan_.unused);
      if (a.used) {
        ++used;
        a.cdRom = r >= cdFirst && r <= cdLast;
        a.directory = a.cdRom ? "D:\\CD" + Digits((r - cdFirst) / 30 + 1, 2) + "\\" + topic + Digits(r, 5) + "\\"
                              : "C:\\FILES\\" + topic + Digits(r, 5) + "\\";
        if (!a.cdRom && rng_.Chance(0.01)) a.directory.pop_back();         // stored without '\'
        if (!a.cdRom && rng_.Chance(0.003)) a.directory = Lower(a.directory);  // in no path list
        weight[r] = (a.cdRom ? 2.0 : 1.0) * (0.2 + -std::log(1.0 - rng_.Unit()));
        total += weight[r];
      } else if (rng_.Chance(kPathKept)) {
        a.cdRom = rng_.Chance(0.2);
        a.directory = a.cdRom ? "D:\\CD99\\EXTRA\\X" + Digits(r, 5) + "\\" : "C:\\FILES\\EXTRA\\X" + Digits(r, 5) + "\\";
        extraPaths_.push_back(r);
      }
    }
    // Whole files per area in proportion to the weights, the rounding rest to the first areas.
    std::uint64_t given = 0;
    for (unsigned r = 1; r <= plan_.numbers; ++r) {
      areas_[r].files = static_cast<std::uint64_t>(std::floor(static_cast<double>(plan_.files) * weight[r] / total));
      given += areas_[r].files;
    }
    for (unsigned r = 1; given < plan_.files; r = r % plan_.numbers + 1) {
      if (!areas_[r].used) continue;
      ++areas_[r].files;
      ++given;
    }
    usedAreas_ = used;
  }

  // Most aliases name a file of the base; some name a file the base does not know, a
  // wildcard, a file outside every path, or a file that is gone.
  void PlanAliases() {
    byArea_.resize(plan_.numbers + 1);
    for (unsigned j = 0; j < plan_.aliases; ++j) {
      Alias a;
      const double u = rng_.Unit();
      a.kind = u < 0.70 ? Alias::kInBase : u < 0.78 ? Alias::kNotInArea : u < 0.82 ? Alias::kWildcard
             : u < 0.875 ? Alias::kOutside : u < 0.90 ? Alias::kMissing : u < 0.925 ? Alias::kGoneDirectory
             : Alias::kEmptyPath;
      do a.area = static_cast<unsigned>(1 + rng_.Below(plan_.numbers));
      while (!areas_[a.area].used || areas_[a.area].files == 0);
      if (a.kind == Alias::kEmptyPath && !extraPaths_.empty())  // a path of its own, with no area files
        a.area = extraPaths_[rng_.Below(extraPaths_.size())];
      a.file = rng_.Below(std::max<std::uint64_t>(areas_[a.area].files, 1));
      byArea_[a.area].push_back(j);
      aliases_.push_back(a);
    }
  }

  fx::Bbs BbsRecords() {
    fx::Bbs bbs;
    bbs.fileBasePath = kFileBase;
    bbs.systemFlags = 512;  // descriptions carry colour codes
    bbs.maxFileAreas = static_cast<std::uint16_t>(plan_.numbers);
    const std::uint16_t levels[] = {10, 20, 30, 40, 50, 100, 250};
    for (unsigned r = 1; r <= plan_.numbers; ++r) {
      const AreaInfo& a = areas_[r];
      if (a.directory.empty()) {
        bbs.paths.emplace_back();
        continue;
      }
      fx::Path p;
      p.path = a.directory;
      p.label = a.cdRom ? "Shareware CD " + a.directory.substr(5, 2) + " - " + a.topic
                        : "Files: " + a.topic + " area " + std::to_string(r);
      p.security = rng_.Pick(levels);
      if (rng_.Chance(0.04)) p.password = "PW" + Digits(r % 10000, 4);
      p.cdRom = a.cdRom;
      p.showBad = rng_.Chance(0.5);
      p.freePath = rng_.Chance(0.1);
      bbs.paths.emplace_back(p);
    }
    for (unsigned r = 1; r <= plan_.numbers; ++r) {
      if (!areas_[r].used) {
        bbs.areas.emplace_back();
        continue;
      }
      fx::Area area;
      area.name = (areas_[r].cdRom ? "CD " : "") + areas_[r].topic + " files, area " + std::to_string(r);
      area.pathRecord = static_cast<std::uint16_t>(r);
      area.masterlist = rng_.Chance(0.9);
      bbs.areas.emplace_back(area);
    }
    return bbs;
  }

  // The file record list and the description file of record r; empty for an unused number whose
  // path record was kept, so that an alias into any path finds the files it looks for; none for
  // an unused number without one.
  void WriteArea(unsigned r) {
    AreaInfo& a = areas_[r];
    if (a.directory.empty()) return;
    headers_.clear();
    descriptions_.clear();
    std::vector<std::string> names;
    if (a.used) (a.cdRom ? stats_.cdAreas : stats_.hardAreas)++;
    for (std::uint64_t k = 0; k < a.files; ++k) {
      timbrel::FileHeaderRecord h;
      const std::string name = FileName(rng_, k, a.files);
      names.push_back(name);
      const double u = rng_.Unit();
      if (u < 0.01) {
        text_.clear();  // no description at all
      } else if (u < 0.012) {
        text_ = "X";  // too short to count as one
      } else {
        const double left = plan_.descriptionBytes - static_cast<double>(stats_.descriptionBytes);
        const double mean = std::max(40.0, left / static_cast<double>(plan_.files - stats_.files) - 20);
        double want = 10 + -std::log(1.0 - rng_.Unit()) * mean;
        if (rng_.Chance(0.001)) want = 2100 + static_cast<double>(rng_.Below(2000));  // longer than read
        Describe(rng_, static_cast<std::size_t>(std::min(want, 8000.0)), text_);
      }
      const std::size_t length = text_.size();
      h.SetDescStart(static_cast<std::int32_t>(descriptions_.size()));
      h.SetDescLength(static_cast<std::uint16_t>(length));
      descriptions_.insert(descriptions_.end(), text_.begin(), text_.end());
      if (rng_.Chance(0.00005)) {  // points past the end of the description file
        h.SetDescStart(static_cast<std::int32_t>(descriptions_.size() + 100000));
        ++stats_.damaged;
      }
      unsigned attr = 0;
      if (rng_.Chance(0.02)) attr |= 0x04;                             // offline
      if (rng_.Chance(0.005)) attr |= rng_.Chance(0.5) ? 0x10 : 0x20;  // never indexed
      h.SetAttr1(static_cast<std::uint8_t>(attr));
      h.SetFileName(name);
      h.SetPathRecordNumber(OwnPath(r));
      const double size = std::exp(std::log(2048.0) + rng_.Unit() * (std::log(8e6) - std::log(2048.0)));
      h.SetFileSize(static_cast<std::int32_t>(size));
      headers_.insert(headers_.end(), h.bytes.begin(), h.bytes.end());
      stats_.descriptionBytes += length;
      ++stats_.files;
    }
    for (const char* kind : {"FLH", "FLT"}) {
      const fs::path host = drives_.HostPath(AreaFile(r, kind));
      WriteHost(host, kind[2] == 'H' ? headers_ : descriptions_);
      inputs_.push_back(host);
    }
    // A real area's download directory exists, even when the files in it are not made here.
    if (a.used && !a.cdRom) fs::create_directories(drives_.HostPath(WithBackslash(Upper(a.directory))));
    for (unsigned j : byArea_[r]) PlaceAlias(aliases_[j], a, names);
  }

  // 0 for most files; some name their area's own record, another area's or an extra path.
  std::uint16_t OwnPath(unsigned r) {
    const double u = rng_.Unit();
    if (u < 0.01) return static_cast<std::uint16_t>(r);
    if (u < 0.04 && !extraPaths_.empty()) return static_cast<std::uint16_t>(extraPaths_[rng_.Below(extraPaths_.size())]);
    if (u < 0.045) return static_cast<std::uint16_t>(1 + rng_.Below(plan_.numbers));
    return 0;
  }

  void PlaceAlias(Alias& alias, const AreaInfo& area, const std::vector<std::string>& names) {
    const std::string dir = WithBackslash(Upper(area.directory));
    switch (alias.kind) {
      case Alias::kInBase: alias.path = dir + names[alias.file]; break;
      case Alias::kNotInArea: alias.path = dir + "NEW" + Digits(alias.file, 5) + ".ZIP"; break;
      case Alias::kWildcard:
        Touch(drives_.HostPath(dir + "UPLOAD01.ZIP"));
        alias.path = dir + "*.ZIP";
        return;
      case Alias::kOutside: alias.path = "C:\\KEM\\MAGIC\\INFO" + Digits(alias.file % 10000, 4) + ".TXT"; break;
      case Alias::kMissing: alias.path = dir + "GONE" + Digits(alias.file % 10000, 4) + ".ZIP"; return;
      case Alias::kGoneDirectory: {  // an area directory removed, beside the others
        const std::string parent = dir.substr(0, dir.find_last_of('\\', dir.size() - 2) + 1);
        alias.path = parent + "OLD" + Digits(alias.file % 100000, 5) + "\\" + names[alias.file];
        return;
      }
      case Alias::kEmptyPath: alias.path = dir + "EXTRA" + Digits(alias.file % 1000, 3) + ".ZIP"; break;
    }
    Touch(drives_.HostPath(alias.path));
  }

  void WriteKem() {
    fx::KemConfig kem;
    kem.directories = {"C:\\KEM\\DATA\\", "C:\\KEM\\CD\\", "C:\\KEM\\ALIAS\\", "C:\\KEM\\LOG\\"};
    kem.lines = {"; kEM file request server (TIMBREL reads only the keys below)",
                 "HomePath        C:\\KEM\\",
                 "LogFile         C:\\KEM\\LOG\\TIMBREL.LOG",
                 "Database        C:\\KEM\\DATA\\FILES.IDX",
                 "DescBase        C:\\KEM\\DATA\\FILES.DSC",
                 "PathBase        C:\\KEM\\DATA\\FILES.PTH",
                 "CDIndex         C:\\KEM\\CD\\CDFILES.IDX",
                 "CDDescBase      C:\\KEM\\CD\\CDFILES.DSC",
                 "CDPathIndex     C:\\KEM\\CD\\CDFILES.PTH",
                 "AliasFile       C:\\KEM\\ALIAS\\MAGIC.IDX",
                 "AliasDescBase   C:\\KEM\\ALIAS\\MAGIC.DSC",
                 "EzyAllowOffline ON",
                 "EzyList         C:\\KEM\\EZYLIST.TXT",
                 "; EzyDlSec      10-50;100",
                 "Alias 1 NODELIST C:\\FILES\\FIDO\\NODELIST.ZIP",
                 "Alias 2 ALLFILES C:\\KEM\\MAGIC\\ALLFILES.ZIP !010125-0600",
                 "AliasList       C:\\KEM\\MAGIC.LST"};
    Touch(drives_.HostPath("C:\\KEM\\MAGIC\\ALLFILES.ZIP"));

    std::vector<std::string> pathList;  // most hard-disk paths, in file order, as sysops list them
    for (unsigned r = 1; r <= plan_.numbers; ++r) {
      const AreaInfo& a = areas_[r];
      if (!a.directory.empty() && !a.cdRom && rng_.Chance(0.9)) pathList.push_back(WithBackslash(Upper(a.directory)));
      if (r % 500 == 0) pathList.push_back("; areas up to " + std::to_string(r));
    }
    std::vector<std::string> aliasList{"; magic names: name, file, [option], [date stamp]"};
    for (std::size_t j = 0; j < aliases_.size(); ++j) {
      if (j % 100 == 99) aliasList.push_back("; --- " + std::to_string(j + 1));
      std::string line = "M" + Digits(j, 5) + (rng_.Chance(0.5) ? "  " : "    ") + aliases_[j].path;
      if (rng_.Chance(0.1)) line += "  NOCRC";
      if (rng_.Chance(0.1)) line += "  !" + Digits(1 + rng_.Below(28), 2) + Digits(1 + rng_.Below(12), 2) + "95-1200";
      aliasList.push_back(line);
    }
    kem.textFiles = {{"C:\\KEM\\EZYLIST.TXT", pathList}, {"C:\\KEM\\MAGIC.LST", aliasList}};
    fx::WriteKemConfig(kem, "C:\\KEM", drives_);
    for (const char* name : {"C:\\KEM\\KEM.CFG", "C:\\KEM\\EZYLIST.TXT", "C:\\KEM\\MAGIC.LST"})
      inputs_.push_back(drives_.HostPath(name));
  }

  // inputs.txt: every file the run reads; looks.txt: every name the run asks about without
  // reading it (the aliases' files, the configuration's names), both for the floor and the
  // baseline; bench.env: the run's environment.
  void WriteManifest() {
    std::ofstream list(root_ / "inputs.txt");
    for (const auto& p : inputs_) {
      list << p.string() << "\n";
      stats_.inputBytes += fs::file_size(p);
    }
    std::ofstream looks(root_ / "looks.txt");
    for (const char* name : {"C:\\EZY\\CONFIG.EZY", "C:\\EZY\\CONSTANT.EZY", "C:\\KEM\\KEM.CFG",
                             "C:\\KEM\\EZYLIST.TXT", "C:\\KEM\\MAGIC.LST", "C:\\KEM\\LOG\\TIMBREL.LOG",
                             "C:\\FILES\\FIDO\\NODELIST.ZIP", "C:\\KEM\\MAGIC\\ALLFILES.ZIP"})
      looks << drives_.HostPath(name).string() << "\n";
    for (const Alias& a : aliases_) looks << drives_.HostPath(a.path).string() << "\n";
    std::ofstream env(root_ / "bench.env");
    env << "export TIMBREL_DRIVE_C='" << (root_ / "c").string() << "'\n"
        << "export TIMBREL_DRIVE_D='" << (root_ / "cdrom").string() << "'\n"
        << "export EZY='C:\\EZY'\nKEM_DIR='C:\\KEM'\nFILES=" << stats_.files << "\n";
  }

  static std::string Mib(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
  }

  void Report() {
    std::cout << "genbase: " << stats_.hardAreas << " hard-disk and " << stats_.cdAreas << " CD-ROM areas, "
              << plan_.numbers - usedAreas_ << " area numbers unused, " << extraPaths_.size()
              << " of them with a path record, " << stats_.files << " files, "
              << Mib(stats_.descriptionBytes) << " MiB of descriptions ("
              << stats_.damaged << " damaged), " << aliases_.size() << " aliases; "
              << Mib(stats_.inputBytes) << " MiB in " << inputs_.size() << " input files\n";
  }

  fs::path root_;
  Plan plan_;
  Rng rng_;
  fx::DriveMap drives_;
  std::vector<AreaInfo> areas_;
  std::vector<unsigned> extraPaths_;  // unused numbers whose path record was kept
  unsigned usedAreas_ = 0;
  std::vector<Alias> aliases_;
  // Indexes into aliases_, grouped by path record number, so that WriteArea finds its aliases
  // without a search.
  std::vector<std::vector<unsigned>> byArea_;
  // Hold one area at a time and are cleared for the next, so memory follows the largest area and
  // not the whole base.
  std::vector<std::uint8_t> headers_, descriptions_;
  std::string text_;
  std::vector<fs::path> inputs_;
  Stats stats_;
};

}  // namespace

int main(int argc, char** argv) {
  double scale = 1.0, files = 1.0, unused = kUnused;
  unsigned numbers = 0;
  std::uint64_t seed = 1995;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--scale" && i + 1 < argc) scale = std::stod(argv[++i]);
    else if (arg == "--files" && i + 1 < argc) files = std::stod(argv[++i]);
    else if (arg == "--areas" && i + 1 < argc) numbers = static_cast<unsigned>(std::stoul(argv[++i]));
    else if (arg == "--unused" && i + 1 < argc) unused = std::stod(argv[++i]);
    else if (arg == "--seed" && i + 1 < argc) seed = std::stoull(argv[++i]);
    else if (!arg.empty() && arg[0] != '-' && dir.empty()) dir = arg;
    else dir.clear(), i = argc;
  }
  if (dir.empty() || !(scale > 0) || !(files > 0) || !(unused >= 0 && unused < 1)) {
    std::cerr << "usage: genbase <new host directory> [--scale X] [--files Y] [--areas N] [--unused F] [--seed N]\n"
                 "Writes an EzyCom file base of 1500 area numbers (a share F of them unused, a third\n"
                 "by default), 200000 files with 40 MiB of descriptions and 2000 aliases times X,\n"
                 "the files and descriptions times Y more, N area numbers whatever X, with KEM.CFG,\n"
                 "and inputs.txt and looks.txt (the files a run reads, the names it asks about) and\n"
                 "bench.env (its environment).\n";
    return 2;
  }
  try {
    const fs::path root = fs::absolute(dir);
    if (fs::exists(root) && !fs::is_empty(root)) throw std::runtime_error(root.string() + " is not empty");
    fs::create_directories(root);
    Generator(root, scale, files, numbers, unused, seed).Run();
  } catch (const std::exception& e) {
    std::cerr << "genbase: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
