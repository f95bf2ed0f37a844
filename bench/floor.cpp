// floor: the system calls a full run over a base cannot do without, made on N threads as fast
// as they go, so that the benchmark can say how far the program is from what the machine allows:
// open, fstat, read and close every input; stat every name the run only asks about; open each
// old output, write it anew at its size, fsync and rename it; fsync each output directory once;
// append the log's bytes.
//
//   floor [--threads N] <inputs.txt> <looks.txt> <outputs.txt> <output directory> <log bytes>
//   floor --evict <inputs.txt>
//
// outputs.txt holds "<bytes> <name>" lines, names relative to the output directory, where the
// outputs, their directories and LOG/TIMBREL.LOG are kept apart from the program's own.
// --evict drops each input from the page cache, for the runs with cold inputs.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Lines(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

void Fail(const std::string& what, const std::string& name) {
  throw std::runtime_error(what + " " + name + ": " + std::strerror(errno));
}

// As many as the program takes: up to twelve, no more than the CPUs this process may use.
unsigned DefaultThreads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const unsigned cpus = ::sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set))
                                                                       : std::thread::hardware_concurrency();
  return std::clamp(cpus, 1u, 12u);
}

void ReadWhole(const std::string& name, std::vector<char>& buffer) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("open", name);
  struct stat st {};
  if (::fstat(fd, &st) != 0) Fail("fstat", name);
  // A read that reaches the size fstat gave needs no second one to find the end.
  for (off_t done = 0; done < st.st_size;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) Fail("read", name);
    if (n == 0) break;
    done += n;
  }
  ::close(fd);
}

void WriteOutput(const fs::path& final, std::uint64_t bytes, const std::vector<char>& zeros) {
  if (const int old = ::open(final.c_str(), O_RDONLY | O_CLOEXEC); old >= 0) ::close(old);
  const fs::path temporary = final.string() + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("create", temporary);
  for (std::uint64_t done = 0; done < bytes;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes - done, zeros.size()));
    if (::write(fd, zeros.data(), n) != static_cast<ssize_t>(n)) Fail("write", temporary);
    done += n;
    // As the program does: the disk starts on each 8 MiB, so that the fsync finds little left.
    if (done % (8 << 20) == 0 || done == bytes)
      ::sync_file_range(fd, static_cast<off_t>(done - std::min<std::uint64_t>(done, 8 << 20)), 8 << 20,
                        SYNC_FILE_RANGE_WRITE);
  }
  if (::fsync(fd) != 0) Fail("fsync", temporary);
  if (::close(fd) != 0) Fail("close", temporary);
  if (::rename(temporary.c_str(), final.c_str()) != 0) Fail("rename", temporary);
}

int Evict(const std::string& inputs) {
  for (const std::string& name : Lines(inputs)) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail("open", name);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
  return 0;
}

int Floor(unsigned threads, const std::string& inputsFile, const std::string& looksFile,
          const std::string& outputsFile, const fs::path& outDir, std::uint64_t logBytes) {
  const std::vector<std::string> inputs = Lines(inputsFile), looks = Lines(looksFile);
  struct Output {
    std::uint64_t bytes;
    fs::path name;
  };
  std::vector<Output> outputs;
  std::set<fs::path> directories;
  for (const std::string& line : Lines(outputsFile)) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) throw std::runtime_error("bad line in " + outputsFile + ": " + line);
    outputs.push_back({std::stoull(line.substr(0, blank)), outDir / line.substr(blank + 1)});
    directories.insert(outputs.back().name.parent_path());
  }
  const fs::path log = outDir / "LOG" / "TIMBREL.LOG";
  for (const fs::path& d : directories) fs::create_directories(d);
  fs::create_directories(log.parent_path());

  // The outputs first, one to a thread, as the longest items; then the reads and stats in
  // pieces of 16, taken by whichever thread is free.
  const std::size_t reads = inputs.size() + looks.size();
  std::atomic<std::size_t> nextOutput{0}, nextRead{0};
  std::atomic<bool> failed{false};
  std::string failure;
  auto work = [&] {
    std::vector<char> buffer(1 << 20);
    try {
      for (std::size_t i; (i = nextOutput.fetch_add(1)) < outputs.size() && !failed;)
        WriteOutput(outputs[i].name, outputs[i].bytes, buffer);
      for (std::size_t from; (from = nextRead.fetch_add(16)) < reads && !failed;) {
        for (std::size_t i = from; i < std::min(reads, from + 16); ++i) {
          if (i < inputs.size()) {
            ReadWhole(inputs[i], buffer);
          } else {
            struct stat st {};
            ::stat(looks[i - inputs.size()].c_str(), &st);
          }
        }
      }
    } catch (const std::exception& e) {
      if (!failed.exchange(true)) failure = e.what();
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
  }
  if (failed) throw std::runtime_error(failure);
  for (const fs::path& d : directories) {
    const int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) Fail("sync", d);
    ::close(fd);
  }
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) Fail("open", log);
  const std::vector<char> bytes(logBytes, '.');
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) Fail("write", log);
  ::close(fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 2 && args[0] == "--evict") return Evict(args[1]);
    unsigned threads = DefaultThreads();
    if (args.size() >= 2 && args[0] == "--threads") {
      threads = static_cast<unsigned>(std::max(1ul, std::stoul(args[1])));
      args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() != 5) {
      std::fprintf(stderr,
                   "usage: floor [--threads N] <inputs.txt> <looks.txt> <outputs.txt> <output directory> <log bytes>\n"
                   "       floor --evict <inputs.txt>\n");
      return 2;
    }
    return Floor(threads, args[0], args[1], args[2], args[3], std::stoull(args[4]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "floor: %s\n", e.what());
    return 1;
  }
}
