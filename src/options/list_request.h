#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace labels::options {

enum class ListFormat { Text, Csv, Vcard };

enum class ListDestination { Printer, Preview };

// What the command line asks of a list run.
struct ListRequest {
  std::string file;  // "-": standard input
  ListFormat format = ListFormat::Text;
  bool skip_header = false;
  // Blank labels first; not given means none, and a continuation hint
  // leaves it out.
  std::optional<std::uint32_t> blanks;
  std::uint32_t copies = 1;
  std::uint64_t skip = 0;  // labels already printed
  ListDestination destination = ListDestination::Printer;
  // CSV: not given, the most frequent of comma, semicolon and tab in the
  // first record.
  std::optional<char> separator;
  // A one-byte encoding by its iconv name; empty: UTF-8, or UTF-16 by its
  // byte order mark.
  std::string encoding;
  std::vector<std::string> lines;  // --line templates, top to bottom
  bool keep_empty_lines = false;
  bool replace = false;  // characters the printer lacks, by their nearest form
  bool stream = false;   // each label printed as soon as it is read
};

}  // namespace labels::options
