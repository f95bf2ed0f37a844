// The files a run reads, known by what they are on the host, so that no output, list or log
// of the run can overwrite one of them under another drive letter, another case or a link.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace timbrel {

struct RunContext;

// Host identity -> the name the run reads it by. A file base has two files for each of up to
// 65,535 areas: those are kept as a family, sixteen bytes each, their names made again from
// their number when one is asked for.
class ReadFiles {
 public:
  // names[i] becomes the name of member first + i: tens of thousands of names are made a few
  // thousand at a time, each from the one before.
  using MemberNames = std::function<void(std::uint32_t first, std::span<std::string> names)>;

  // A file read by `name`; the first name noted for a file is the one it keeps. A path list is
  // read whole before anything is written, so the -L list may replace it.
  void Note(const platform::HostIdentity& identity, std::string_view name, bool pathList = false);
  // A family of files, each member read by the name namesOf gives it; returns the family for
  // NoteMember.
  std::uint16_t AddFamily(MemberNames namesOf, std::size_t expectedMembers);
  void NoteMember(std::uint16_t family, std::uint32_t member, const platform::HostIdentity& identity);
  // The name the run reads the file by, if it reads it.
  std::optional<std::string> NameOf(const platform::HostIdentity& identity) const;
  // Whether the file is read as a path list and as nothing else.
  bool OnlyPathList(const platform::HostIdentity& identity) const;

 private:
  // A file, or the place in a directory where one would be (its name is then the member's).
  struct Member {
    std::uint64_t inode;
    std::uint32_t device;  // into devices_, kPlace added for a place
    std::uint32_t who;     // family in the top byte, member number below
  };
  static constexpr unsigned kMemberBits = 24;
  static constexpr std::uint32_t kPlace = 1u << 31;

  struct Named {
    platform::HostIdentity identity;
    std::string name;
    bool onlyPathList;
  };
  std::vector<Named> named_;  // in the order noted
  std::vector<Member> members_;                                         // in the order noted
  // A bit for each of 2^18 inode hashes, set for the inode of every member: a file that is none
  // of them, as nearly every output, is told without a search of all the members.
  static constexpr unsigned kInodeHashBits = 18;
  std::vector<std::uint64_t> memberInodes_;
  std::vector<std::uint64_t> devices_;
  std::vector<MemberNames> families_;
};

// Stamps taken as a family's members were noted, by the name they were taken by, for a check of
// the same names soon after (a run's state) to take in place of a look of its own. Only plain
// files of the first stamp's device are kept, by directory: the members of one come together.
class NotedStamps {
 public:
  void Add(std::string_view name, const platform::FileStamp& stamp);
  // Threads may ask side by side once the adding is done.
  std::optional<platform::FileStamp> Find(std::string_view name) const;

 private:
  struct Noted {
    std::uint64_t last = 0;  // a hash of the name in its directory
    std::uint64_t inode = 0;
    std::int64_t size = 0, modified = 0;
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  // DOS directory as written, with its separator -> the stamps of the names in it.
  std::unordered_map<std::string, std::vector<Noted>, Hash, std::equal_to<>> directories_;
  std::vector<Noted>* before_ = nullptr;  // the directory of the name added before
  std::string beforeName_;
  std::uint64_t device_ = 0;
};

// Notes a file the run reads.
void NoteReadFile(RunContext& ctx, std::string_view name, bool pathList = false);
// Notes the files of members first .. last that the run reads, a family for each way of naming
// them in `families`.
void NoteReadFiles(RunContext& ctx, std::uint32_t first, std::uint32_t last,
                   std::span<const ReadFiles::MemberNames> families);

// Why the output that `setting` names may not be written: it names a DOS device other than
// NUL, or a file the run reads (other than a path list, for -L). Empty when it may.
std::string OutputRefusal(const RunContext& ctx, std::string_view setting, std::string_view name);

}  // namespace timbrel
