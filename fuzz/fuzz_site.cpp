// The shared fuzzing site: a private drive C:, the machine and the input splitter.
#include "fuzz_site.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace timbrel::fuzz {

namespace fs = std::filesystem;

// EZY is the only variable that exists here; each other name comes back as unset, so the host's
// environment cannot change what an input does.
std::optional<std::string> FuzzMachine::GetEnv(std::string_view name) {
  if (name == "EZY") return "C:\\EZY";
  return std::nullopt;
}

FuzzSite::FuzzSite() {
  // mkdtemp fills in the six X's inside this buffer, so root can be taken from it only after the
  // call.
  std::string pattern = (fs::temp_directory_path() / "timbrel-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  root = pattern;
  machine_.workingDirectory = root.string();
}

FuzzSite::~FuzzSite() {
  ctx_.reset();
  // With the error code, a removal that fails is ignored instead of throwing out of the
  // destructor.
  std::error_code ec;
  fs::remove_all(root, ec);
}

void FuzzSite::Clear() {
  // The context goes before the files do, so a reference from an earlier Context call is dead
  // after this. The root directory itself stays.
  ctx_.reset();
  for (const fs::directory_entry& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
}

void FuzzSite::Write(std::string_view relative, std::string_view bytes) const {
  // Written over in place, the directories made only the first time: most targets write the
  // same few names for every input.
  const fs::path path = root / std::string(relative);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    fs::create_directories(path.parent_path());
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  if (fd < 0) std::abort();
  // A write may take fewer bytes than asked, so the loop goes on from where it stopped. Empty
  // input leaves an empty file.
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

RunContext& FuzzSite::Context(std::vector<std::string> args, std::ostream* plain) {
  // The old context is dropped before the file system and screen it was built on are replaced.
  // Each call therefore ends the life of the reference the last one returned.
  ctx_.reset();
  machine_.diagnostics.clear();
  std::array<std::string, 26> roots{};
  roots['C' - 'A'] = root.string();
  files_ = std::make_unique<platform::DosFileSystem>(roots, root.string());
  screen_ = plain ? std::make_unique<platform::Screen>(platform::ScreenOutput::kPlain, plain)
                  : std::make_unique<platform::Screen>();
  ctx_ = std::make_unique<RunContext>(machine_, *files_, *screen_, ParseCommandLine(args).options);
  return *ctx_;
}

std::vector<std::string_view> Pieces(const std::uint8_t* data, std::size_t size, std::size_t count) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> pieces;
  // Stops one short of count, so later separators stay inside the last piece. With count 3,
  // "a@@NEXT@@b" gives "a", "b" and an empty piece. The pieces are views into data and live no
  // longer than it does.
  while (pieces.size() + 1 < count) {
    const std::size_t at = rest.find(kSeparator);
    if (at == std::string_view::npos) break;
    pieces.push_back(rest.substr(0, at));
    rest.remove_prefix(at + kSeparator.size());
  }
  pieces.push_back(rest);
  pieces.resize(count);
  return pieces;
}

}  // namespace timbrel::fuzz
