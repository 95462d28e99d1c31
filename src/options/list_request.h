#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "text/code_page.h"

namespace labels::options {

enum class ListFormat { Text, Csv };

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
  // The table the printer is set to; the dialogue always prints in 437.
  text::CodePage code_page = text::CodePage::Cp437;
};

}  // namespace labels::options
