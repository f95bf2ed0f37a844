// The fault tests' installation and child processes.
#include "faults/fault_site.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace timbrel::faults {

namespace fs = std::filesystem;

// Sets up an installation below a test bed's root, starts the program there as a child process
// under resource limits, and reads its files back for comparison. A test writes a base, then
// either calls Run for a finished Outcome or keeps the Child from Start to signal it and wait. The
// child's output goes to a file of its own, which Wait reads once the process has ended. File sets
// are maps from paths relative to the root to bytes, so a set taken after one run can be compared
// with a later one or put back.
const std::vector<std::string> kDatabaseNames = {
    "KEM/DATA/FILES.IDX", "KEM/DATA/FILES.DSC", "KEM/DATA/FILES.PTH", "KEM/CD/CDFILES.IDX",
    "KEM/CD/CDFILES.DSC", "KEM/CD/CDFILES.PTH", "KEM/ALIAS/MAGIC.IDX", "KEM/ALIAS/MAGIC.DSC"};

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadHost(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteHost(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The source gives up its pid, so its destructor neither kills nor reaps the process that now
// belongs to the new object.
Child::Child(Child&& other) noexcept
    : pid_(other.pid_), status_(other.status_), output_(std::move(other.output_)) {
  other.pid_ = -1;
}

Child::~Child() {
  // A stored status means the process is already reaped and its pid may belong to another one, so
  // only an unreaped child is killed.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool Child::Running() {
  if (status_) return false;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child runs. The call that returns the pid also reaps
  // it, so the status is kept: a second wait for that pid would fail.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
  return !status_;
}

void Child::Kill(int signal) {
  if (Running()) ::kill(pid_, signal);
}

Outcome Child::Wait(int limitSeconds) {
  Outcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  while (Running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Looks once more after the deadline, so a child that ended during the last sleep does not count
  // as hung.
  if (Running()) {
    outcome.hung = true;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = status;
  }
  if (WIFEXITED(*status_)) outcome.level = WEXITSTATUS(*status_);
  // The SIGKILL sent above is not reported as the program's own end by a signal; hung already
  // tells of it.
  if (WIFSIGNALED(*status_) && !outcome.hung) outcome.signal = WTERMSIG(*status_);
  outcome.output = ReadHost(output_);
  return outcome;
}

FaultSite::FaultSite(std::vector<std::string> aliasLines) : root(bed_.root) {
  const fixture::DriveMap drives{{{'C', root}}};
  fixture::KemConfig kem;
  kem.lines = {"HomePath        C:\\KEM\\",
               "LogFile         C:\\KEM\\LOG\\TIMBREL.LOG",
               "Database        C:\\KEM\\DATA\\FILES.IDX",
               "DescBase        C:\\KEM\\DATA\\FILES.DSC",
               "PathBase        C:\\KEM\\DATA\\FILES.PTH",
               "CDIndex         C:\\KEM\\CD\\CDFILES.IDX",
               "CDDescBase      C:\\KEM\\CD\\CDFILES.DSC",
               "CDPathIndex     C:\\KEM\\CD\\CDFILES.PTH",
               "AliasFile       C:\\KEM\\ALIAS\\MAGIC.IDX",
               "AliasDescBase   C:\\KEM\\ALIAS\\MAGIC.DSC",
               "AliasList       C:\\KEM\\ALIAS.LST"};
  kem.textFiles = {{"ALIAS.LST", std::move(aliasLines)}};
  kem.directories = {"C:\\KEM\\DATA", "C:\\KEM\\CD", "C:\\KEM\\ALIAS", "C:\\KEM\\LOG"};
  fixture::WriteKemConfig(kem, "C:\\KEM", drives);
}

void FaultSite::WriteBase(const fixture::Bbs& bbs) const {
  fixture::WriteBbs(bbs, "C:\\EZY", fixture::DriveMap{{{'C', root}}});
}

Child FaultSite::Start(const std::vector<std::string>& switches, const Limits& limits) const {
  // Counts over all sites of the process, so no two children share an output file: the first gets
  // OUTPUT.1, the second OUTPUT.2.
  static int started = 0;
  // Below drive C:, away from the databases and the BBS's files, and gone with the site.
  const fs::path output = root / ("OUTPUT." + std::to_string(++started));
  std::vector<std::string> args = {TIMBREL_BINARY, "C:\\KEM"};
  args.insert(args.end(), switches.begin(), switches.end());
  const std::string drive = root.string();

  const pid_t pid = ::fork();
  // Only the child runs this block. Each failed step leaves by _exit, which skips the exit
  // handlers and stream flushes copied from the test process, and shows up as level 127.
  if (pid == 0) {
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 || ::chdir(drive.c_str()) != 0) ::_exit(127);
    ::close(out);
    ::close(0);
    if (limits.fileSizeBytes) {
      // A write beyond the limit then fails with EFBIG, as on a full disk, instead of a signal.
      ::signal(SIGXFSZ, limits.ignoreSizeSignal ? SIG_IGN : SIG_DFL);
      // Soft and hard limit are equal, so an unprivileged program cannot raise its limit again.
      // Both the limit and an ignored signal outlast execv.
      const rlimit limit{*limits.fileSizeBytes, *limits.fileSizeBytes};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
    }
    if (limits.openFiles) {
      // The limit is one more than the highest descriptor number allowed: 10 permits 0 to 9.
      // Descriptors 1 and 2 hold the output, and 0 is free again after the close above.
      const rlimit limit{*limits.openFiles, *limits.openFiles};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(127);
    }
    if (limits.addressSpaceBytes) {
      const rlimit limit{*limits.addressSpaceBytes, *limits.addressSpaceBytes};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
    }
    for (const char* name : {"EZY", "TASK", "TIMBREL_SCREEN_DUMP"}) ::unsetenv(name);
    // Clears all 26 letters first, so that no drive mapping inherited from the caller's
    // environment remains beside C.
    for (char c = 'A'; c <= 'Z'; ++c) ::unsetenv((std::string("TIMBREL_DRIVE_") + c).c_str());
    ::setenv("TIMBREL_DRIVE_C", drive.c_str(), 1);
    ::setenv("EZY", "C:\\EZY", 1);
    if (!task.empty()) ::setenv("TASK", task.c_str(), 1);
    // The pointers lead into the strings of args, which must stay unchanged until execv.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return Child(pid, output);
}

Outcome FaultSite::Run(const std::vector<std::string>& switches, const Limits& limits) const {
  return Start(switches, limits).Wait();
}

Files FaultSite::Below(const std::vector<std::string>& directories, bool temporary) const {
  Files files;
  for (const std::string& dir : directories) {
    // A missing directory adds nothing; the iterator would throw on it.
    if (!fs::exists(root / dir)) continue;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / dir)) {
      if (!entry.is_regular_file() || entry.path().filename() == ".timbrel.lock") continue;
      const bool isTemporary = entry.path().filename().string().starts_with("$EM");
      if (isTemporary != temporary) continue;
      files[fs::relative(entry.path(), root).string()] = ReadHost(entry.path());
    }
  }
  return files;
}

Files FaultSite::Databases() const { return Below({"KEM/DATA", "KEM/CD", "KEM/ALIAS"}, false); }
Files FaultSite::TemporaryFiles() const { return Below({"KEM/DATA", "KEM/CD", "KEM/ALIAS"}, true); }
Files FaultSite::BbsFiles() const { return Below({"EZY", "FILES"}, false); }

void FaultSite::PutDatabases(const Files& databases) const {
  // Removing first makes a database that the given set lacks absent afterwards, instead of left
  // over from the last run.
  for (const std::string& name : kDatabaseNames) fs::remove(root / name);
  for (const auto& [name, bytes] : databases) WriteHost(root / name, bytes);
}

void FaultSite::RemoveLog() const { fs::remove(root / "KEM/LOG/TIMBREL.LOG"); }

std::vector<std::string> FaultSite::LogMessages() const {
  std::vector<std::string> messages;
  // Cuts the first 12 characters and drops lines that have no more than those.
  for (const std::string& line : bed_.LogLines("KEM/LOG/TIMBREL.LOG"))
    if (line.size() > 12) messages.push_back(line.substr(12));
  return messages;
}

platform::SharedFile FaultSite::Hold(const std::string& dosName) const {
  std::array<std::string, 26> drives{};
  drives['C' - 'A'] = root.string();
  const platform::DosFileSystem files(drives, root.string());
  platform::SharedFile held;
  if (held.Open(files, dosName, platform::OpenMode::kReadWriteDenyAll) != 0)
    throw std::runtime_error("cannot hold " + dosName);
  return held;
}

// The same arguments give the same base, while another variant changes names, sizes and texts, so
// databases built from two variants can be told apart.
fixture::Bbs GeneratedBase(int areas, int filesPerArea, int descriptionLength, int variant) {
  fixture::Bbs bbs;
  bbs.fileBasePath = "C:\\EZY\\FILEBASE\\";
  const std::string tag = std::to_string(variant);
  for (int a = 1; a <= areas; ++a) {
    // Of 40 areas, the ten numbered 4, 8 and so on to 40 are on CD.
    const bool cdRom = a % 4 == 0;
    fixture::Path path;
    path.path = (cdRom ? "C:\\CD\\DISC" : "C:\\FILES\\P") + std::to_string(a) + "\\";
    path.label = "Path " + std::to_string(a) + " v" + tag;
    path.security = static_cast<std::uint16_t>(10 * (a % 5));
    path.password = a % 3 == 0 ? "PW" + tag : "";
    path.cdRom = cdRom;
    bbs.paths.push_back(path);

    fixture::Area area;
    area.name = "Area " + std::to_string(a) + " v" + tag;
    // Counts from 1 and matches because each turn adds one path and one area: area 3 refers to the
    // third path.
    area.pathRecord = static_cast<std::uint16_t>(a);
    for (int f = 0; f < filesPerArea; ++f) {
      fixture::File file;
      file.name = "F" + std::to_string(f) + "V" + tag + ".ZIP";
      file.size = 1000 * f + variant;
      std::string text = "File " + std::to_string(f) + " of area " + std::to_string(a) + " v" + tag + " ";
      // Pads or cuts to the exact length. For file 1 of area 1, variant 2 and length 30, the text
      // has 20 characters and gets ten times 'd'; a length below 20 would cut it.
      text.resize(static_cast<std::size_t>(descriptionLength), static_cast<char>('a' + (f + variant) % 26));
      file.description = text;
      file.createOnDisk = f < 2;  // for the aliases
      area.files.push_back(std::move(file));
    }
    bbs.areas.push_back(std::move(area));
  }
  return bbs;
}

}  // namespace timbrel::faults
