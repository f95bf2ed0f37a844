// The callers' file list. The text goes out as the pass finds the files; the page's areas go
// to a file of their own first, since the page's index of areas stands before them.
#include "index/files_list.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "index/file_index.h"
#include "platform/screen.h"
#include "text/strings.h"

namespace timbrel {

namespace {

// Builds the callers' list as plain text, as an HTML page or as both; an empty path leaves that
// output out. Open must succeed first, since the later calls do nothing until it has. File then
// takes one stored file at a time and starts a new section whenever the area number changes, while
// Alias only collects names. Finish closes the last section, adds totals and magic names, and
// joins the separately written area sections to the page behind their index.
constexpr std::string_view kTitle = "Files available by request";
constexpr std::string_view kMagicTitle = "Magic names";
// Where the description starts on a text line: 12 for the name, 10 for the size, 2 blanks, 8 for
// the date, 2 blanks. It must change together with the line built in File, or continuation lines
// no longer stand under the first.
constexpr std::size_t kDescriptionColumn = 34;

// Longer text is kept whole, not cut, so a long name pushes the rest of its line to the right.
std::string Padded(std::string_view text, std::size_t width) {
  std::string result(text);
  if (result.size() < width) result.resize(width, ' ');
  return result;
}

// A name on a line of its own: control characters would break the list's lines.
std::string Printable(std::string_view cp437) {
  std::string result(cp437);
  for (char& c : result)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return result;
}

// The dashes for a missing date are as wide as a real one, so the columns hold: 7 March 2024 gives
// 03-07-24.
std::string LineDate(const std::optional<platform::DateTime>& d) {
  if (!d) return "--------";
  return TwoDigits(static_cast<std::uint16_t>(d->month)) + "-" + TwoDigits(static_cast<std::uint16_t>(d->day)) +
         "-" + TwoDigits(static_cast<std::uint16_t>(d->year % 100));
}

std::string PageDate(const std::optional<platform::DateTime>& d) {
  if (!d) return "";
  return ZeroPadded(d->year, 4) + "-" + TwoDigits(static_cast<std::uint16_t>(d->month)) + "-" +
         TwoDigits(static_cast<std::uint16_t>(d->day));
}

// A carriage return ends a description's line; the page keeps it as a line feed.
std::string Html(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  // The first turn runs even for empty text. A carriage return at the very end adds no line:
  // "A\rB" gives two lines, "A\r" only one.
  for (bool first = true; first || !cp437.empty(); first = false) {
    const std::size_t end = cp437.find('\r');
    if (!first) out += '\n';
    // Escaping after the conversion is sound because the bytes of a multi-byte UTF-8 character are
    // all above 127 and cannot match a case here.
    for (char c : platform::Cp437ToUtf8(cp437.substr(0, end))) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
      }
    }
    cp437 = end == std::string_view::npos ? std::string_view() : cp437.substr(end + 1);
  }
  return out;
}

std::string Totals(std::int32_t files, std::int64_t kilobytes, std::size_t areas, std::size_t aliases) {
  return NumberText(files) + (files == 1 ? " file, " : " files, ") + NumberText(kilobytes) + " KB in " +
         NumberText(static_cast<std::int64_t>(areas)) + (areas == 1 ? " area; " : " areas; ") +
         NumberText(static_cast<std::int64_t>(aliases)) + (aliases == 1 ? " magic name" : " magic names");
}

std::string Problem(std::string_view path, int error) {
  return "the file list " + std::string(path) + " could not be written: " + std::strerror(error);
}

// The pre-wrap on td.desc is what makes the line feeds from Html show as separate lines.
constexpr std::string_view kPageHead =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>Files available by request</title>\n"
    "<style>\n"
    "body{font-family:sans-serif;margin:1.5em auto;max-width:60em;padding:0 1em;color:#222;background:#fff}\n"
    "nav ul{columns:18em;padding-left:1.2em}\n"
    "table{border-collapse:collapse;width:100%}\n"
    "table.files{table-layout:fixed}\n"
    "table.files th:nth-child(1){width:9em}table.files th:nth-child(2){width:6em}"
    "table.files th:nth-child(3){width:6.5em}\n"
    "th,td{text-align:left;vertical-align:top;padding:.15em .6em;border-bottom:1px solid #ddd}\n"
    "td.size{text-align:right;font-variant-numeric:tabular-nums}\n"
    "td.name,td.date{white-space:nowrap;font-family:monospace}\n"
    "td.desc{white-space:pre-wrap;font-family:monospace}\n"
    "</style>\n</head>\n<body>\n";

}  // namespace

FilesList::FilesList(std::string textPath, std::string htmlPath, platform::HostFiles& host)
    : textPath_(std::move(textPath)), htmlPath_(std::move(htmlPath)), text_(host), html_(host), body_(host) {}

// Returns an empty string on success, otherwise the message. open_ is set only after every wanted
// file was created, so after a failure File, Alias and Finish do nothing.
std::string FilesList::Open() {
  if (!textPath_.empty())
    if (const int e = text_.Create(textPath_); e != 0) return Problem(textPath_, e);
  if (!htmlPath_.empty()) {
    if (const int e = html_.Create(htmlPath_); e != 0) return Problem(htmlPath_, e);
    if (const int e = body_.Create(htmlPath_ + ".areas"); e != 0) return Problem(htmlPath_, e);
  }
  open_ = true;
  if (!textPath_.empty()) {
    text_.Write(kTitle);
    text_.Write("\r\n");
    text_.Write(std::string(kTitle.size(), '='));
    text_.Write("\r\n");
  }
  return {};
}

void FilesList::BeginArea(std::uint16_t area, std::string_view areaName) {
  // Must come before the push: with the new area already in areas_, EndArea would close a table
  // that was never opened.
  EndArea();
  areas_.push_back({area, std::string(areaName)});
  if (!textPath_.empty()) {
    const std::string heading = "Area " + NumberText(area) + "  " + Printable(areaName);
    text_.Write("\r\n" + heading + "\r\n" + std::string(heading.size(), '-') + "\r\n");
  }
  if (!htmlPath_.empty())
    body_.Write("<section id=\"area" + NumberText(area) + "\">\n<h2>" + NumberText(area) + " " + Html(areaName) +
                "</h2>\n<table class=\"files\">\n<thead><tr><th>Name</th><th>Size</th><th>Date</th><th>Description</th></tr></thead>\n"
                "<tbody>\n");
}

// Before the first area there is nothing to close, and the text list needs no closing lines.
void FilesList::EndArea() {
  if (areas_.empty() || htmlPath_.empty()) return;
  body_.Write("</tbody>\n</table>\n</section>\n");
}

void FilesList::File(std::uint16_t area, std::string_view areaName, std::string_view name, std::int32_t size,
                     const std::optional<platform::DateTime>& date, std::string_view description) {
  if (!open_) return;
  // Only the last area is compared, so an area's files must arrive together; coming back to an
  // area would open a second section with the same id. An area without files gets no section.
  if (areas_.empty() || areas_.back().number != area) BeginArea(area, areaName);
  ++areas_.back().files;
  ++files_;
  // Each file is rounded before it is added, as the index pass does for its own total: three files
  // of 600 bytes count as 3 KB, though their 1800 bytes together would round to 2.
  kilobytes_ += RoundedKilobytes(size);
  if (!textPath_.empty()) {
    std::string line = Padded(Printable(name), 12) + RightAligned(size, 10) + "  " + LineDate(date) + "  ";
    std::string_view rest = description;
    for (bool first = true; first || !rest.empty(); first = false) {
      const std::size_t end = rest.find('\r');
      if (!first) line += "\r\n" + std::string(kDescriptionColumn, ' ');
      line += rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    // With an empty description the line would otherwise end in the two blanks after the date.
    line = TrimRight(line);
    text_.Write(line + "\r\n");
  }
  if (!htmlPath_.empty()) {
    body_.Write("<tr><td class=\"name\">" + Html(name) + "</td><td class=\"size\">" + NumberText(size) +
                "</td><td class=\"date\">" + PageDate(date) + "</td><td class=\"desc\">" + Html(description) + "</td></tr>\n");
  }
}

void FilesList::Alias(std::string_view name, std::string_view path) {
  if (open_) aliases_.emplace_back(name, path);
}

// Returns an empty string or the first problem met; a second call does nothing.
std::string FilesList::Finish() {
  if (!open_) return {};
  open_ = false;
  // Writes to the sections' file, so it has to run before that file is flushed and read back
  // below.
  EndArea();
  const std::string totals = Totals(files_, kilobytes_, areas_.size(), aliases_.size());
  std::string problem;
  if (!textPath_.empty()) {
    if (!aliases_.empty()) {
      text_.Write("\r\n" + std::string(kMagicTitle) + "\r\n" + std::string(kMagicTitle.size(), '-') + "\r\n");
      for (const auto& [name, path] : aliases_) text_.Write(Padded(Printable(name), 14) + Printable(path) + "\r\n");
    }
    text_.Write("\r\n" + totals + "\r\n");
    // A failed text list does not stop the page, which is still written and committed on its own.
    if (const int e = text_.Commit(); e != 0) problem = Problem(textPath_, e);
  }
  if (!htmlPath_.empty()) {
    html_.Write(kPageHead);
    html_.Write("<h1>" + std::string(kTitle) + "</h1>\n<p>" + totals + "</p>\n<nav>\n<h2>Areas</h2>\n<ul>\n");
    for (const Area& a : areas_)
      html_.Write("<li><a href=\"#area" + NumberText(a.number) + "\">" + NumberText(a.number) + " " + Html(a.name) +
                  "</a> (" + NumberText(a.files) + ")</li>\n");
    if (!aliases_.empty()) html_.Write("<li><a href=\"#magic\">" + std::string(kMagicTitle) + "</a></li>\n");
    html_.Write("</ul>\n</nav>\n");
    // The sections are read back through a separate stream, so buffered bytes have to reach the
    // file first.
    int e = body_.Flush();
    if (e == 0) {
      std::ifstream areas(body_.TemporaryPath(), std::ios::binary);
      std::string chunk(256 * 1024, '\0');
      // The last, short read fails but still delivers bytes, hence the look at gcount: 600 KiB
      // come as 256, 256 and 88, then a read of nothing ends the loop.
      while (areas.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || areas.gcount() > 0)
        html_.Write(std::string_view(chunk.data(), static_cast<std::size_t>(areas.gcount())));
      if (areas.bad()) e = EIO;
    }
    if (!aliases_.empty()) {
      html_.Write("<section id=\"magic\">\n<h2>" + std::string(kMagicTitle) +
                  "</h2>\n<table>\n<thead><tr><th>Name</th><th>File</th></tr></thead>\n<tbody>\n");
      for (const auto& [name, path] : aliases_)
        html_.Write("<tr><td class=\"name\">" + Html(name) + "</td><td class=\"name\">" + Html(path) + "</td></tr>\n");
      html_.Write("</tbody>\n</table>\n</section>\n");
    }
    html_.Write("</body>\n</html>\n");
    // The page is committed only when its sections were flushed and read without an error.
    if (e == 0) e = html_.Commit();
    if (e != 0 && problem.empty()) problem = Problem(htmlPath_, e);
  }
  return problem;
}

}  // namespace timbrel
