#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/code_page.h"

namespace labels::listing {

// Longest label line, as the dialogue takes one.
inline constexpr std::size_t kLongestLine = 255;

// What is wrong with a line of the list, and where in its UTF-8 text.
struct LineFault {
  std::size_t offset;
  std::string reason;
};

struct ConvertedLine {
  std::string bytes;  // in the code page asked for
  std::optional<LineFault> fault;
};

// A UTF-8 label line as the printer gets it: each character its byte in
// the printer's code page (437: by the table typed keys use). Refuses
// bytes that are not UTF-8, characters without such a byte, control
// characters, and lines longer than the label is wide (at most
// kLongestLine).
ConvertedLine ConvertLine(std::string_view utf8, text::CodePage code_page = text::CodePage::Cp437,
                          std::size_t width = kLongestLine);

// The UTF-8 byte order mark that may start a list file; not part of it.
std::string_view WithoutByteOrderMark(std::string_view bytes);

}  // namespace labels::listing
