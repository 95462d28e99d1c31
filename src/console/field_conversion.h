#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "console/counted_string.h"
#include "console/single.h"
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
  std::vector<FieldValue> values;  // empty unless Accepted
};

// Splits and converts a reply for fields of these kinds, in order: string
// fields (quoted or up to the comma), numeric fields (radix forms, decimal
// form with blanks inside, suffixes), commas between, the reply's end after
// the last. The user's locale never changes the decimal point. Any bytes of
// any length are safe. A radix form whose digits need more than 32 bits is
// rejected; a zero result is always +0.
SplitResult SplitReply(std::string_view reply, std::span<const FieldKind> fields);

struct DecimalValue {
  bool overflow = false;
  Single value = 0;
};

// The value of digits x 10^exponent as the conversion computes it: the first
// 18 significant digits (later ones count as zeros), extended precision with
// a 64-bit mantissa, then double, then single, ties to even at both steps.
// digits holds ASCII digits only, leading zeros allowed; any exponent is safe.
DecimalValue RoundDecimal(bool negative, std::string_view digits, long exponent);

// The last two steps alone: an extended value to double, then to single.
// Overflow when either step rounds beyond its largest finite number.
DecimalValue RoundExtended(long double extended);

}  // namespace labels::console
