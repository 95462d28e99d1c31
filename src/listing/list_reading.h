#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "listing/label_list.h"
#include "listing/line_conversion.h"
#include "options/list_request.h"

namespace labels::listing {

// What the reading tells beside its labels, for the closing line.
struct ReadingCounts {
  std::size_t empty_records = 0;
  std::size_t replaced = 0;  // characters printed as their nearest form
  std::vector<std::string> without_address;  // cards, by their names
};

// Where the labels of a list go as they are read, and the entries refused.
class ListSink {
 public:
  virtual ~ListSink() = default;
  // The label is the reader's own, valid only during the call.
  virtual void TakeLabel(const ListLabel& label) = 0;
  virtual void TakeRefusal(ListRefusal refusal) = 0;
};

// A list file fed in pieces as they come; each entry goes to the sink as
// soon as it is complete, and a refused one is named there and left out.
// A template that names no column there is stops the reading: nothing
// after it reaches the sink, and the run is a usage error.
class ListReader {
 public:
  virtual ~ListReader() = default;
  virtual void Feed(std::string_view bytes) = 0;
  virtual void Finish() = 0;
  virtual const ReadingCounts& counts() const = 0;
  virtual const std::optional<std::string>& layout_error() const = 0;
  // A line too long for any list (a file that is not text, /dev/zero) was
  // refused: nothing more is read.
  virtual bool stopped() const = 0;
};

// The longest line a list may have, in bytes of its text: past it the
// file is no list, and reading it on would only fill memory.
inline constexpr std::size_t kLongestListLineBytes = 64 * 1024;

// The request has been checked: its templates parse and its encoding is
// known.
std::unique_ptr<ListReader> MakeListReader(const options::ListRequest& request,
                                           const PrinterCharacters& characters, ListSink& sink);

// The refusals of a list named one to a line, up to this many.
inline constexpr std::size_t kShownRefusals = 20;

// The whole file read at once, so that nothing is printed from a file
// that is refused further down.
struct ListReading {
  std::vector<ListLabel> labels;
  std::vector<ListRefusal> refusals;  // the first kShownRefusals
  std::size_t refusal_count = 0;
  ReadingCounts counts;
  std::optional<std::string> layout_error;
};

ListReading ReadList(const options::ListRequest& request, const PrinterCharacters& characters,
                     std::string_view bytes);

// A refusal counted, and kept while fewer than kShownRefusals are.
void KeepRefusal(ListReading& reading, ListRefusal refusal);

}  // namespace labels::listing
