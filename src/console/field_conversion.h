#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "console/counted_string.h"
#include "runtime/errors.h"

namespace labels::console {

enum class FieldKind : std::uint8_t { Number, String };
using FieldValue = std::variant<Single, CountedString>;

// The outcome of splitting one reply into its fields.
struct SplitResult {
  enum class Outcome : std::uint8_t {
    Accepted,  // values: one per field, in order
    Rejected,  // a wrong or missing separator: "Redo from start" alone
    Error,     // a conversion raised error (6 Overflow, 13 Type mismatch)
  };
  Outcome outcome = Outcome::Rejected;
  runtime::MessageKey error = 0;
  std::vector<FieldValue> values;
};

// Splits and converts a reply for fields of these kinds, in order: string
// fields (quoted or up to the comma), numeric fields (radix forms, decimal
// form with blanks inside, suffixes), commas between, the reply's end after
// the last. The user's locale never changes the decimal point.
SplitResult SplitReply(std::string_view reply, std::span<const FieldKind> fields);

// The numeric value of a decimal digit string as the conversion computes
// it: at most 18 significant digits, extended precision, then double, then
// single, ties to even. Exposed for tests and fuzzing.
struct DecimalValue {
  bool overflow = false;
  Single value = 0;
};
DecimalValue RoundDecimal(bool negative, std::string_view digits, long exponent);

}  // namespace labels::console
