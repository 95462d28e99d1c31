// The numeric and string conversion of replies, against a reference that
// reads the reply syntax on its own and converts with exact arithmetic.
//
// Input: byte 0 picks what is tried (low two bits) and, for a reply, the
// list of field kinds; the rest is the reply, or the digits and exponent of
// a decimal value, or the bits of an extended value.

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <variant>

#include "console/field_conversion.h"
#include "exact_binary.h"
#include "reply_reference.h"
#include "require.h"
#include "runtime/errors.h"

namespace {

using labels::console::DecimalValue;
using labels::console::FieldKind;
using labels::console::SplitResult;
using labels::fuzz::ExactSingle;
using labels::fuzz::ReferenceReply;
using labels::fuzz::Require;

constexpr FieldKind N = FieldKind::Number;
constexpr FieldKind S = FieldKind::String;
// CheckReply indexes this table with selector bits 2 and up, modulo its size, so adding or
// reordering lists changes what existing fuzz inputs test.
const std::array<std::vector<FieldKind>, 6> kFieldLists = {{
    {N}, {S}, {N, N}, {S, N}, {N, S, N}, {N, N, N, N},
}};

// Same number, same sign of zero.
bool SameSingle(float a, float b) {
  // Comparing bits tells +0 from -0, which == would not, and lets a NaN match an identical NaN.
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

void RequireSameValue(const DecimalValue& got, const ExactSingle& exact) {
  Require(got.overflow == exact.overflow, "overflow differs from the exact reference");
  if (got.overflow) return;
  // A zero of either sign is expected as +0, so a negative input that rounds to zero must come
  // back without its sign.
  const float expected = exact.value == 0 ? 0.0F : exact.value;
  Require(SameSingle(got.value, expected), "value differs from the exact reference");
}

SplitResult::Outcome ExpectedOutcome(ReferenceReply::Outcome outcome) {
  return outcome == ReferenceReply::Outcome::Accepted   ? SplitResult::Outcome::Accepted
         : outcome == ReferenceReply::Outcome::Rejected ? SplitResult::Outcome::Rejected
                                                        : SplitResult::Outcome::Error;
}

// Says which error SplitReply must report once ExpectedOutcome has folded overflow and type
// mismatch into the single outcome Error. The 0 is for outcomes that are no error, and CheckReply
// does not ask about those.
labels::runtime::MessageKey ExpectedError(ReferenceReply::Outcome outcome) {
  if (outcome == ReferenceReply::Outcome::Overflow) return labels::runtime::error::kOverflow;
  if (outcome == ReferenceReply::Outcome::TypeMismatch) {
    return labels::runtime::error::kTypeMismatch;
  }
  return 0;
}

void CheckReply(std::uint8_t selector, std::string_view reply) {
  // Selector 0x15 has low bits 01, and 0x15 >> 2 is 5, which picks the list of four numbers; 0x18
  // gives 6, which wraps to list 0.
  const std::vector<FieldKind>& fields = kFieldLists[(selector >> 2) % kFieldLists.size()];
  const SplitResult got = labels::console::SplitReply(reply, fields);
  const ReferenceReply expected = labels::fuzz::ReadReferenceReply(reply, fields);
  Require(got.outcome == ExpectedOutcome(expected.outcome), "the reply's outcome differs");
  if (got.outcome == SplitResult::Outcome::Error) {
    Require(got.error == ExpectedError(expected.outcome), "the reply's error differs");
  }
  if (got.outcome != SplitResult::Outcome::Accepted) {
    // Holds for rejected replies as well as errors: no partly converted fields may be handed out.
    Require(got.values.empty(), "values kept from a reply that was not accepted");
    return;
  }
  // Must come before the loop, which indexes the values by field position.
  Require(got.values.size() == fields.size(), "not one value per field");
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i] == N) {
      // std::get throws if the value holds the other kind, so a wrong type also ends the run.
      const float value = std::get<float>(got.values[i]);
      Require(std::isfinite(value), "an accepted number is not finite");
      Require(SameSingle(value, std::get<float>(expected.values[i])), "a number field differs");
    } else {
      Require(std::get<std::string>(got.values[i]) == std::get<std::string>(expected.values[i]),
              "a string field differs");
    }
  }
}

// Bytes 0-3: the exponent; the rest: digits.
void CheckDecimal(std::uint8_t selector, std::span<const std::uint8_t> bytes) {
  // Four bytes exactly are enough: the digits are then empty, which the reference reads as zero.
  if (bytes.size() < 4) return;
  std::int32_t exponent = 0;
  std::memcpy(&exponent, bytes.data(), sizeof exponent);
  std::string digits;
  // Any byte becomes a digit by its remainder, not by its character: 0x37 is 55 and gives '5'.
  for (std::uint8_t byte : bytes.subspan(4)) digits += static_cast<char>('0' + byte % 10);
  const bool negative = (selector & 4) != 0;
  RequireSameValue(labels::console::RoundDecimal(negative, digits, exponent),
                   labels::fuzz::RoundDecimalToSingle(negative, digits, exponent));
}

// Bytes 0-7: the mantissa, bytes 8-9: the exponent, over every normal
// extended value and zero.
void CheckExtended(std::uint8_t selector, std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 10) return;
  std::uint64_t mantissa = 0;
  std::uint16_t exponent_bits = 0;
  std::memcpy(&mantissa, bytes.data(), sizeof mantissa);
  std::memcpy(&exponent_bits, bytes.data() + 8, sizeof exponent_bits);
  if ((selector & 8) != 0) mantissa |= std::uint64_t{1} << 63;
  // Moves the leading one to bit 63, as a normal extended value has it: 1 becomes 2^63. Zero is
  // left out because its 64 leading zeros would make the shift undefined.
  if (mantissa != 0) mantissa <<= std::countl_zero(mantissa);
  // Gives -16445 to 16320. With the leading bit at 63, the value's own exponent runs from -16382
  // to 16383, the normal range of the 80-bit format.
  const int exponent = static_cast<int>(exponent_bits % 32766) - 16445;
  const bool negative = (selector & 4) != 0;
  // Exact where long double has a 64-bit significand, so both sides start from the same value.
  const long double magnitude = std::ldexp(static_cast<long double>(mantissa), exponent);
  RequireSameValue(labels::console::RoundExtended(negative ? -magnitude : magnitude),
                   labels::fuzz::RoundBinaryToSingle(negative, mantissa, exponent));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t selector = data[0];
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  switch (selector & 3) {
    // Two of the four choices go to replies, so half of all selector values test the reply syntax.
    case 0:
    case 1:
      CheckReply(selector, std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
      break;
    case 2: CheckDecimal(selector, rest); break;
    case 3: CheckExtended(selector, rest); break;
  }
  return 0;
}
