// The callers' list of what they can request: per area the files the index holds, then the
// magic names, as a CP437 text in the form of a BBS's ALLFILES list and as one HTML page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host_files.h"
#include "platform/system.h"

namespace timbrel {

class FilesList {
 public:
  // Host paths; a list whose path is empty is not written.
  FilesList(std::string textPath, std::string htmlPath, platform::HostFiles& host = platform::RealHostFiles());

  bool Wanted() const { return !textPath_.empty() || !htmlPath_.empty(); }
  // The lists' temporary files; what went wrong, naming the list, or empty.
  std::string Open();
  // A file the index holds, in the order it holds them; `date` is none when the file is not on
  // disk. The description is the cleaned one, lines ended by carriage returns.
  void File(std::uint16_t area, std::string_view areaName, std::string_view name, std::int32_t size,
            const std::optional<platform::DateTime>& date, std::string_view description);
  void Alias(std::string_view name, std::string_view path);
  // Ends both lists and puts them in place; what went wrong, or empty.
  std::string Finish();

 private:
  void BeginArea(std::uint16_t area, std::string_view areaName);
  void EndArea();

  std::string textPath_, htmlPath_;
  platform::HostFileWriter text_, html_, body_;  // body_: the HTML areas, behind their index
  bool open_ = false;
  struct Area {
    std::uint16_t number;
    std::string name;
    std::int32_t files = 0;
  };
  std::vector<Area> areas_;
  std::vector<std::pair<std::string, std::string>> aliases_;
  std::int32_t files_ = 0;
  std::int64_t kilobytes_ = 0;
};

}  // namespace timbrel
