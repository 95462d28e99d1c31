#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "listing/line_conversion.h"
#include "text/code_page.h"

namespace labels::listing {

// The lines of the dialogue's label, and of a list's by default.
inline constexpr std::size_t kLabelLines = 4;

// What a label on the stock holds: up to `lines` lines of up to `width`
// characters, in the printer's code page.
struct LabelShape {
  std::size_t lines = kLabelLines;
  std::size_t width = kLongestLine;
  text::CodePage code_page = text::CodePage::Cp437;
};

// One entry of a list: its lines in the shape's code page, as many as the
// shape holds, missing ones empty.
struct ListLabel {
  std::vector<std::string> lines = std::vector<std::string>(kLabelLines);
  bool operator==(const ListLabel&) const = default;
};

// What a refusal is about, where a hint follows from it.
enum class RefusalKind { Other, MissingCharacter, TooManyLines };

// Why an entry of a list is refused: the line of the file and the column
// (from 1; 0 where the fault is the line's or the entry's as a whole).
struct ListRefusal {
  std::size_t line;
  std::size_t column;
  std::string reason;
  RefusalKind kind = RefusalKind::Other;
  bool operator==(const ListRefusal&) const = default;
};

}  // namespace labels::listing
