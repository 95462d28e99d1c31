#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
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

// Why a list is refused as a whole, and the line of the file (from 1).
struct ListRefusal {
  std::size_t line;
  std::string reason;
};

struct ListReading {
  std::vector<ListLabel> labels;
  std::optional<ListRefusal> refusal;  // then labels is meaningless
};

// The whole file at once, so that nothing is printed from a file that is
// refused further down. Text: entries of 1 to shape.lines lines between
// empty (or blank-only) lines, CR of CR LF dropped. CSV: RFC 4180, one
// record per label, 1 to shape.lines fields; with skip_header the first
// record is not a label.
ListReading ReadTextList(std::string_view bytes, const LabelShape& shape = {});
ListReading ReadCsvList(std::string_view bytes, bool skip_header, const LabelShape& shape = {});

}  // namespace labels::listing
