#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "listing/label_list.h"
#include "listing/list_record.h"

namespace labels::listing {

// What the readers of each kind of list hand on.
class RecordTarget {
 public:
  virtual ~RecordTarget() = default;
  virtual void TakeNames(const std::vector<std::string>& names) = 0;  // a CSV header
  virtual void TakeRecord(const Record& record) = 0;
  virtual void TakeRefusal(ListRefusal refusal) = 0;
  virtual void TakeCardWithoutAddress(std::string name) = 0;
};

// A list's UTF-8 text, fed in pieces; each record is handed on when it is
// complete.
class RecordReader {
 public:
  virtual ~RecordReader() = default;
  virtual void Feed(std::string_view utf8) = 0;
  virtual void Finish() = 0;
};

inline constexpr std::size_t kNoLineLimit = 0;

// Entries of lines between empty (or blank-only) lines, CR of CR LF
// dropped; an entry of more than most_lines is refused at the first line
// too many.
std::unique_ptr<RecordReader> MakeTextReader(RecordTarget& target, std::size_t most_lines);

// RFC 4180 with a separator of choice, or the most frequent of comma,
// semicolon and tab outside quotes in the first record; empty lines are
// no records. With header, the first record names the columns.
std::unique_ptr<RecordReader> MakeCsvReader(RecordTarget& target, std::optional<char> separator,
                                            bool header);

// vCard 2.1, 3.0 and 4.0: a record per card with an address, its fields
// those of VcardFieldNames in that order.
std::unique_ptr<RecordReader> MakeVcardReader(RecordTarget& target);
const std::vector<std::string>& VcardFieldNames();

// Spaces and tabs only, or nothing.
bool IsBlank(std::string_view text);

}  // namespace labels::listing
