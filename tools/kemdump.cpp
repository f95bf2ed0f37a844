// kemdump: shows the KEM server's databases as a table or as JSON, and names every file that
// does not fit its format (a size that is no whole number of records, a text longer than its
// field, a description offset outside the description database).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "text/codec.h"

namespace {

using timbrel::Bytes;
using timbrel::GetI32;
using timbrel::GetU16;
using timbrel::GetU32;

constexpr const char* kUsage =
    "usage: kemdump [--json] [--limit N] index   DATABASE|CDINDEX DESCBASE|CDDESCBASE\n"
    "       kemdump [--json] [--limit N] paths   PATHBASE\n"
    "       kemdump [--json] [--limit N] cdpaths CDPATHINDEX\n"
    "       kemdump [--json] [--limit N] alias   ALIASFILE ALIASDESCBASE\n"
    "Files are host paths. Exit status: 0 all files fit their format, 1 a file does not\n"
    "(each fault is named), 2 a usage error or a file that cannot be read.\n";

// One cell, used by both printers. The value is text even for a number; the number flag makes JSON
// print it without quotes and the table align it to the right.
struct Field {
  std::string key;
  std::string value;  // UTF-8
  bool number = false;
  int width = 0;  // table column width; 0 for the last, free column
};
using Row = std::vector<Field>;

// Collects what the Dump functions find, so that printing starts only after the whole file has
// been checked.
struct Dump {
  std::vector<Row> rows;
  std::vector<std::string> faults;  // the first kShownFaults of them
  std::size_t faultCount = 0;
  void Fault(std::string text) {
    // Faults past the fiftieth are counted but not kept. The exit status rests on the count, and
    // the count less the list's size tells how many were left out.
    if (++faultCount <= kShownFaults) faults.push_back(std::move(text));
  }
  static constexpr std::size_t kShownFaults = 50;
};

struct DbFile {
  std::string name;
  std::string bytes;
  // Points into bytes, so the view is valid only while this file lives and its bytes stay
  // unchanged.
  Bytes View() const { return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}; }
};

std::optional<DbFile> Load(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return std::nullopt;
  return DbFile{name, std::string(std::istreambuf_iterator<char>(in), {})};
}

std::string Utf8(std::string_view cp437) { return timbrel::platform::Cp437ToUtf8(cp437); }

// A length-prefixed text of a field of `width` bytes holding at most `capacity` characters;
// a length byte beyond that is a fault, and the text is shown cut to what the field holds.
std::string TextField(Bytes record, std::size_t offset, std::size_t capacity, const std::string& where,
                      const char* field, Dump& dump) {
  // The length byte sits at offset and the characters follow it, so the field takes capacity + 1
  // bytes. With capacity 12, a length byte of 200 is a fault and 12 characters are shown.
  std::size_t length = record[offset];
  if (length > capacity) {
    dump.Fault(where + ": " + field + " length " + std::to_string(length) + " exceeds " +
                          std::to_string(capacity));
    length = capacity;
  }
  return Utf8({reinterpret_cast<const char*>(record.data() + offset + 1), length});
}

// Descriptions keep their carriage returns as line breaks; shown with a visible separator.
std::string DescriptionText(std::string_view cp437, const char* separator) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    std::size_t cr = cp437.find('\r', start);
    // Each piece is converted by itself, so the separator, which is already UTF-8, does not go
    // through the conversion. "A\rB" gives A, separator, B; a text ending in a carriage return
    // ends with the separator.
    out += Utf8(cp437.substr(start, cr == std::string_view::npos ? cp437.npos : cr - start));
    if (cr == std::string_view::npos) return out;
    out += separator;
    start = cr + 1;
  }
}

std::size_t WholeRecords(const DbFile& file, std::size_t size, Dump& dump) {
  // A remainder is reported but does not stop the dump: 50 bytes of 23-byte records give one fault
  // and two records, and the last 4 bytes are not read.
  if (file.bytes.size() % size != 0)
    dump.Fault(file.name + ": size " + std::to_string(file.bytes.size()) +
                          " is not a multiple of the " + std::to_string(size) + "-byte record");
  return file.bytes.size() / size;
}

// The description of [start, end) in the description database, or a fault.
std::optional<std::string> Description(const DbFile& descs, std::int32_t start, std::int32_t end,
                                       const std::string& where, const char* separator, Dump& dump) {
  const auto size = static_cast<std::int64_t>(descs.bytes.size());
  std::string fault;
  // The first failing test names the fault. Passing all three means 0 <= start <= end <= size,
  // which the substr below relies on. Equal offsets are valid and give an empty description.
  if (start < 0) fault = "DescStart " + std::to_string(start) + " is negative";
  else if (end < start) fault = "DescEnd " + std::to_string(end) + " < DescStart " + std::to_string(start);
  else if (end > size)
    fault = "DescEnd " + std::to_string(end) + " past the end of " + descs.name + " (" + std::to_string(size) + " bytes)";
  if (!fault.empty()) {
    dump.Fault(where + ": " + fault);
    return std::nullopt;
  }
  return DescriptionText(std::string_view(descs.bytes).substr(static_cast<std::size_t>(start),
                                                             static_cast<std::size_t>(end - start)),
                         separator);
}

Field Num(const char* key, std::int64_t v, int width) { return {key, std::to_string(v), true, width}; }
Field Str(const char* key, std::string v, int width) { return {key, std::move(v), false, width}; }

// DATABASE / CDINDEX: 23-byte records, 0 FileName(13) 13 PathNumber 15 DescStart 19 DescEnd.
Dump DumpIndex(const DbFile& index, const DbFile& descs, const char* separator) {
  Dump dump;
  std::size_t n = WholeRecords(index, 23, dump);
  for (std::size_t k = 0; k < n; ++k) {
    // Stays inside the file because n counts whole records only, so the fixed offsets below need
    // no checks of their own.
    Bytes r = index.View().subspan(k * 23, 23);
    std::string where = index.name + " record " + std::to_string(k);
    std::int32_t start = GetI32(r, 15), end = GetI32(r, 19);
    auto text = Description(descs, start, end, where, separator, dump);
    // A record with bad offsets still gets its row, with a placeholder as description, so the
    // record count stays right.
    dump.rows.push_back({Num("record", static_cast<std::int64_t>(k), 7), Str("name", TextField(r, 0, 12, where, "FileName", dump), 13),
                         Num("path", GetU16(r, 13), 5), Num("descStart", start, 10), Num("descEnd", end, 10),
                         Str("description", text.value_or("(unreadable)"), 0)});
  }
  return dump;
}

// PATHBASE: 128-byte records, 0 directory (1 + 127). CDPATHINDEX: 169 bytes, label at 128 (1 + 40).
Dump DumpPaths(const DbFile& file, bool cd) {
  Dump dump;
  const std::size_t size = cd ? 169 : 128;
  std::size_t n = WholeRecords(file, size, dump);
  for (std::size_t k = 0; k < n; ++k) {
    Bytes r = file.View().subspan(k * size, size);
    // Path records are numbered from 1, in the table and in the faults alike; index and alias
    // records are numbered from 0.
    std::string where = file.name + " record " + std::to_string(k + 1);
    Row row{Num("record", static_cast<std::int64_t>(k + 1), 7)};
    std::string dir = TextField(r, 0, 127, where, "directory", dump);
    if (cd) {
      row.push_back(Str("directory", dir, 40));
      row.push_back(Str("label", TextField(r, 128, 40, where, "label", dump), 0));
    } else {
      row.push_back(Str("directory", dir, 0));
    }
    dump.rows.push_back(row);
  }
  return dump;
}

// The high word holds the date: years since 1980 from bit 9, the month from bit 5, then the day.
// The low word holds the time, with seconds in steps of two. 0x586F63C5 gives 2024-03-15 12:30:10.
// Nothing is checked, so a stamp of 0 shows as 1980-00-00 00:00:00.
std::string DosDate(std::uint32_t stamp) {
  unsigned date = stamp >> 16, time = stamp & 0xFFFF;
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", (date >> 9) + 1980, (date >> 5) & 15,
                date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2);
  return text;
}

// ALIASFILE: 100-byte records, 0 AliasName(13) 13 AliasPath(61) 74 AliasOption(13)
// 87 DescStart 91 DescEnd 95 AliasDate 99 AliasNumber.
Dump DumpAliases(const DbFile& file, const DbFile& descs, const char* separator) {
  Dump dump;
  std::size_t n = WholeRecords(file, 100, dump);
  for (std::size_t k = 0; k < n; ++k) {
    Bytes r = file.View().subspan(k * 100, 100);
    std::string where = file.name + " record " + std::to_string(k);
    std::int32_t start = GetI32(r, 87), end = GetI32(r, 91);
    Row row{Num("record", static_cast<std::int64_t>(k), 7),
            Num("number", r[99], 6),
            Str("name", TextField(r, 0, 12, where, "AliasName", dump), 13),
            Str("path", TextField(r, 13, 60, where, "AliasPath", dump), 34),
            Str("option", TextField(r, 74, 12, where, "AliasOption", dump), 13),
            Str("date", DosDate(GetU32(r, 95)), 20),
            Num("descStart", start, 10),
            Num("descEnd", end, 10)};
    row.push_back(Str("description", Description(descs, start, end, where, separator, dump).value_or("(unreadable)"), 0));
    dump.rows.push_back(row);
  }
  return dump;
}

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Unsigned, because the bytes of a multi-byte character could be negative as char and would
    // then pass the test for control characters below.
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') out += std::string("\\") + c;
    else if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (u < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", u);
      out += esc;
    } else out += c;
  }
  return out + "\"";
}

std::size_t Columns(const std::string& utf8) {
  std::size_t n = 0;
  // Counts the bytes that do not continue a character (continuation bytes are 10xxxxxx), so the
  // two bytes C3 A9 count as one column.
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string Padded(const Field& f, const std::string& text) {
  if (f.width == 0) return text;
  // A text wider than its column is not cut. The comparison comes first because the unsigned
  // subtraction would otherwise wrap to a huge pad.
  std::string pad(f.width > static_cast<int>(Columns(text)) ? static_cast<std::size_t>(f.width) - Columns(text) : 0, ' ');
  return f.number ? pad + text : text + pad;
}

void PrintTable(const Dump& dump, std::size_t limit) {
  if (dump.rows.empty()) {
    std::cout << "(no records)\n";
    return;
  }
  std::string header;
  // The titles come from the first row's keys, so the rows of a dump must share the same fields,
  // order and widths.
  for (const auto& f : dump.rows.front()) header += Padded(f, f.key) + (f.width ? "  " : "");
  std::cout << header << "\n";
  for (std::size_t i = 0; i < dump.rows.size() && i < limit; ++i) {
    std::string line;
    for (const auto& f : dump.rows[i]) line += Padded(f, f.value) + (f.width ? "  " : "");
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::cout << line << "\n";
  }
  // With 10 rows and a limit of 3 this reports 7 more; the test also keeps the unsigned difference
  // from wrapping.
  if (dump.rows.size() > limit) std::cout << "... " << dump.rows.size() - limit << " more records\n";
}

void PrintJson(const std::string& kind, const std::vector<std::string>& files, const Dump& dump, std::size_t limit) {
  std::cout << "{\n  \"kind\": " << Json(kind) << ",\n  \"files\": [";
  for (std::size_t i = 0; i < files.size(); ++i) std::cout << (i ? ", " : "") << Json(files[i]);
  // The count covers all records, also those the limit leaves out of the list that follows.
  std::cout << "],\n  \"count\": " << dump.rows.size() << ",\n  \"records\": [";
  for (std::size_t i = 0; i < dump.rows.size() && i < limit; ++i) {
    std::cout << (i ? ",\n    {" : "\n    {");
    bool first = true;
    for (const auto& f : dump.rows[i]) {
      std::cout << (first ? "" : ", ") << Json(f.key) << ": " << (f.number ? f.value : Json(f.value));
      first = false;
    }
    std::cout << "}";
  }
  // The bracket gets a line of its own only when records were printed, so an empty list reads [].
  std::cout << (dump.rows.empty() || limit == 0 ? "]" : "\n  ]") << ",\n  \"faults\": [";
  for (std::size_t i = 0; i < dump.faults.size(); ++i) std::cout << (i ? ",\n    " : "\n    ") << Json(dump.faults[i]);
  std::cout << (dump.faults.empty() ? "]" : "\n  ]") << ",\n  \"faultCount\": " << dump.faultCount << "\n}\n";
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  // The largest value stands for no limit.
  std::size_t limit = SIZE_MAX;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--json") json = true;
    else if (a == "--limit" && i + 1 < argc) {
      try {
        // stoul throws on a text without a leading number and on one out of range; both end as a
        // usage error.
        limit = std::stoul(argv[++i]);
      } catch (const std::exception&) {
        std::cerr << kUsage;
        return 2;
      }
    } else if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else words.push_back(a);
  }
  // The number of files the kind needs, with 0 for an unknown kind, so one test below catches a
  // wrong kind, a missing file and an extra word.
  const std::size_t files = words.empty() ? 0 : words[0] == "index" || words[0] == "alias" ? 2 : words[0] == "paths" || words[0] == "cdpaths" ? 1 : 0;
  if (files == 0 || words.size() != files + 1) {
    std::cerr << kUsage;
    return 2;
  }
  // Kept in the order given: the records first, then the description database for index and alias.
  std::vector<DbFile> loaded;
  for (std::size_t i = 1; i < words.size(); ++i) {
    auto file = Load(words[i]);
    if (!file) {
      std::cerr << "kemdump: cannot read " << words[i] << "\n";
      return 2;
    }
    loaded.push_back(std::move(*file));
  }
  // JSON keeps the carriage return, which Json() then writes as an escape, so a reader gets the
  // original break back.
  const char* separator = json ? "\r" : " \xE2\x86\xB5 ";  // U+21B5, a visible line break
  const std::string& kind = words[0];
  Dump dump = kind == "index"     ? DumpIndex(loaded[0], loaded[1], separator)
              : kind == "alias"   ? DumpAliases(loaded[0], loaded[1], separator)
                                  : DumpPaths(loaded[0], kind == "cdpaths");
  if (json) {
    PrintJson(kind, {words.begin() + 1, words.end()}, dump, limit);
  } else {
    PrintTable(dump, limit);
    // Faults go to standard error, which leaves only the table on standard output; in JSON they
    // are part of the document.
    for (const auto& fault : dump.faults) std::cerr << "kemdump: " << fault << "\n";
    if (dump.faultCount > dump.faults.size())
      std::cerr << "kemdump: ... " << dump.faultCount - dump.faults.size() << " more faults\n";
  }
  return dump.faultCount == 0 ? 0 : 1;
}
