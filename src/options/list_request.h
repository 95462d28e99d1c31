#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text/code_page.h"

namespace labels::options {

enum class ListFormat { Text, Csv, Vcard };

enum class ListDestination { Printer, Preview };

// The stock the list is printed on, as the command line gives it; the
// defaults are the dialogue's label, one across.
struct StockRequest {
  static constexpr std::uint32_t kDefaultPitch = 6;
  static constexpr std::uint32_t kLineColumns = 80;  // what the default widths share out

  std::uint32_t pitch = kDefaultPitch;  // printer lines from one label's top to the next
  std::uint32_t across = 1;
  std::optional<std::uint32_t> width;  // one label with its gap; default kLineColumns / across
  std::uint32_t margin = 0;            // blank columns before the first label

  std::uint32_t Width() const { return width.value_or(kLineColumns / across); }
  bool operator==(const StockRequest&) const = default;
};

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
  // The table the printer is set to; the dialogue always prints in 437.
  text::CodePage code_page = text::CodePage::Cp437;
  StockRequest stock;
  // A row of test labels that shows where each label's edges fall, in
  // place of the list (--align).
  bool alignment = false;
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
