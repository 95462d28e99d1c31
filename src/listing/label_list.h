#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace labels::listing {

inline constexpr std::size_t kLabelLines = 4;

// One entry of a list: its lines in code page 437, missing ones empty.
struct ListLabel {
  std::array<std::string, kLabelLines> lines;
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
// refused further down. Text: entries of 1 to 4 lines between empty (or
// blank-only) lines, CR of CR LF dropped. CSV: RFC 4180, one record per
// label, 1 to 4 fields; with skip_header the first record is not a label.
ListReading ReadTextList(std::string_view bytes);
ListReading ReadCsvList(std::string_view bytes, bool skip_header);

}  // namespace labels::listing
