#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "options/list_request.h"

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

// Takes each label of a list as soon as it is read whole.
using LabelTaker = std::function<void(ListLabel&& label)>;

// A list read as its bytes come, a block at a time: each label goes to
// the taker as soon as it is whole, so that a list of any size is read in
// the memory of one label. The first fault refuses the list.
class ListParser {
 public:
  virtual ~ListParser() = default;
  // False once the list is refused: the rest need not be read.
  virtual bool Feed(std::string_view block) = 0;
  // The bytes are over: why the list is refused, if it is.
  virtual std::optional<ListRefusal> End() = 0;
};

// The formats below, a byte order mark at the start left out.
std::unique_ptr<ListParser> MakeListParser(options::ListFormat format, bool skip_header,
                                           LabelTaker take);

// The whole file at once. Text: entries of 1 to 4 lines between empty (or
// blank-only) lines, CR of CR LF dropped. CSV: RFC 4180, one record per
// label, 1 to 4 fields; with skip_header the first record is not a label.
ListReading ReadTextList(std::string_view bytes);
ListReading ReadCsvList(std::string_view bytes, bool skip_header);

}  // namespace labels::listing
