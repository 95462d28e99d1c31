/*
 * Splits a reply into comma-separated fields and turns each into a float or a string.
 * ReadReferenceReply passes one Reader through NumericField or StringField for each field in turn;
 * each leaves it just past what it consumed, and the caller then looks for a comma or the end. A
 * number that starts with & goes to RadixNumber, any other to DecimalNumber, which gathers the
 * digits as text and leaves the rounding to RoundDecimalToSingle. The first field that is not
 * accepted ends the reading, and the values gathered so far are dropped.
 */
#include "reply_reference.h"

#include <cstdint>
#include <optional>

#include "exact_binary.h"

namespace labels::fuzz {
namespace {

using Outcome = ReferenceReply::Outcome;
using Value = std::variant<float, std::string>;

// Saturation for exponent digits: far past any exponent that matters.
constexpr std::int64_t kHugeExponent = 1'000'000'000;

struct Field {
  Outcome outcome = Outcome::Accepted;
  Value value;
};

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return at_ >= text_.size(); }
  // -1 at the end.
  int Peek() const { return AtEnd() ? -1 : static_cast<unsigned char>(text_[at_]); }
  void Skip() { ++at_; }
  bool Take(int c) {
    if (Peek() != c) return false;
    Skip();
    return true;
  }
  bool TakeEither(int lower, int upper) { return Take(lower) || Take(upper); }

  // Space, tab and line feed between fields; inside a decimal number also
  // carriage return.
  void SkipFieldBlanks() {
    while (Peek() == ' ' || Peek() == '\t' || Peek() == '\n') Skip();
  }
  void SkipNumberBlanks() {
    while (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r') Skip();
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// 99 is above both radixes, so a non-digit and the -1 that Peek gives at the end both come back as
// -1. In octal, '8' has the value 8, which is not below the radix, and so ends the number.
int DigitIn(int c, int radix) {
  int value = 99;
  if (IsDigit(c)) value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value < radix ? value : -1;
}

int TakeSuffix(Reader& in) {
  for (int suffix : {'!', '#', '%', '&'}) {
    if (in.Take(suffix)) return suffix;
  }
  return 0;
}

Field Number(std::int64_t value) { return {Outcome::Accepted, static_cast<float>(value)}; }

// The sign stands after the radix letter, and no blanks are skipped. With no digits the magnitude
// stays 0.
Field RadixNumber(Reader& in) {
  int radix = 8;
  if (in.TakeEither('h', 'H')) {
    radix = 16;
  } else {
    in.TakeEither('o', 'O');
  }
  const bool negative = in.Take('-');
  if (!negative) in.Take('+');
  std::uint64_t magnitude = 0;
  for (int digit; (digit = DigitIn(in.Peek(), radix)) >= 0; in.Skip()) {
    magnitude = magnitude * radix + digit;
    // Checked after each digit, so the next multiplication starts from at most 32 bits and cannot
    // overflow 64.
    if (magnitude > 0xFFFFFFFFu) return {Outcome::Rejected, {}};
  }
  const int suffix = TakeSuffix(in);
  const std::uint32_t pattern = negative ? static_cast<std::uint32_t>(0x100000000u - magnitude)
                                         : static_cast<std::uint32_t>(magnitude);
  const std::int64_t written = negative ? -static_cast<std::int64_t>(magnitude)
                                        : static_cast<std::int64_t>(magnitude);
  const std::int64_t as_32 = pattern >= 0x80000000u ? std::int64_t{pattern} - 0x100000000 : pattern;
  // With & the number as written must fit 32 signed bits: &HFFFF& gives 65535, while &HFFFFFFFF&
  // is 4294967295 and a type mismatch.
  if (suffix == '&') {
    if (written < INT32_MIN || written > INT32_MAX) return {Outcome::TypeMismatch, {}};
    return Number(as_32);
  }
  // A pattern that fits 16 bits is read as signed 16-bit: &HFFFF gives 65535 - 65536 = -1, but
  // &H10000 gives 65536.
  const bool short_reading = pattern < 0x10000;
  const std::int64_t value = short_reading ? (pattern >= 0x8000 ? std::int64_t{pattern} - 0x10000 : pattern)
                                           : as_32;
  // A short reading is within the 16-bit range already. &H-1% has the long pattern 0xFFFFFFFF, yet
  // passes because -1 as written is in range.
  if (suffix == '%' && !short_reading && (written < -32768 || written > 32767)) {
    return {Outcome::TypeMismatch, {}};
  }
  return Number(value);
}

// Stands for digits times ten to the power (exponent - fraction_digits): 12.5E1 is held as "125",
// 1 and 1, which makes 125.
struct Decimal {
  bool negative = false;
  std::string digits;
  std::int64_t fraction_digits = 0;
  bool point = false;
  bool exponent_letter = false;
  std::int64_t exponent = 0;
};

void ReadMantissa(Reader& in, Decimal& number) {
  for (;;) {
    in.SkipNumberBlanks();
    const int c = in.Peek();
    if (IsDigit(c)) {
      number.digits += static_cast<char>(c);
      if (number.point) ++number.fraction_digits;
    } else if (c == '.' && !number.point) {
      number.point = true;
    } else {
      // A second point is consumed only when no digit came before it. After a digit, as in "1..",
      // it stays unread, and ReadReferenceReply rejects the reply there.
      if (c == '.' && number.digits.empty()) in.Skip();
      return;
    }
    in.Skip();
  }
}

void ReadExponent(Reader& in, Decimal& number) {
  in.SkipNumberBlanks();
  const bool negative = in.Take('-');
  if (!negative) in.Take('+');
  for (;;) {
    in.SkipNumberBlanks();
    if (!IsDigit(in.Peek())) break;
    // Capping at every step keeps the product far inside 64 bits, however many digits follow.
    number.exponent = std::min(number.exponent * 10 + (in.Peek() - '0'), kHugeExponent);
    in.Skip();
  }
  if (negative) number.exponent = -number.exponent;
}

// The whole number the digits spell, if it lies within [low, high].
bool WholeWithin(const Decimal& number, std::int64_t low, std::int64_t high) {
  if (number.point || number.exponent_letter) return false;
  std::int64_t value = 0;
  for (char digit : number.digits) {
    value = value * 10 + (digit - '0');
    // high + 1 has to pass, since -32768 reaches this point as 32768 before its sign is applied.
    if (value > high + 1) return false;  // no larger value comes back in range
  }
  if (number.negative) value = -value;
  return value >= low && value <= high;
}

Field DecimalNumber(Reader& in) {
  Decimal number;
  in.SkipNumberBlanks();
  number.negative = in.Take('-');
  if (!number.negative) in.Take('+');
  ReadMantissa(in, number);
  if (in.TakeEither('e', 'E') || in.TakeEither('d', 'D')) {
    number.exponent_letter = true;
    ReadExponent(in, number);
  }
  in.SkipNumberBlanks();
  const int suffix = TakeSuffix(in);
  const ExactSingle exact = RoundDecimalToSingle(number.negative, number.digits,
                                                 number.exponent - number.fraction_digits);
  // Comes before the suffix checks, so a number too large for a float is an overflow even when %
  // or & follows it.
  if (exact.overflow) return {Outcome::Overflow, {}};
  if (suffix == '%' && !WholeWithin(number, -32768, 32767)) return {Outcome::TypeMismatch, {}};
  if (suffix == '&' && !WholeWithin(number, INT32_MIN, INT32_MAX)) {
    return {Outcome::TypeMismatch, {}};
  }
  // The comparison also holds for -0, which becomes plain 0.
  return {Outcome::Accepted, exact.value == 0 ? 0.0F : exact.value};
}

Field NumericField(Reader& in) {
  in.SkipFieldBlanks();
  if (in.Take('&')) return RadixNumber(in);
  return DecimalNumber(in);
}

// Quoted text keeps its commas and trailing spaces, and the end of the reply may stand in for the
// closing quote. Unquoted text runs to the next comma and loses trailing spaces, but not tabs.
Field StringField(Reader& in) {
  in.SkipFieldBlanks();
  std::string value;
  if (in.Take('"')) {
    while (!in.AtEnd() && in.Peek() != '"') {
      value += static_cast<char>(in.Peek());
      in.Skip();
    }
    in.Take('"');
    return {Outcome::Accepted, value};
  }
  while (!in.AtEnd() && in.Peek() != ',') {
    value += static_cast<char>(in.Peek());
    in.Skip();
  }
  while (!value.empty() && value.back() == ' ') value.pop_back();
  return {Outcome::Accepted, value};
}

}  // namespace

ReferenceReply ReadReferenceReply(std::string_view reply,
                                  std::span<const console::FieldKind> fields) {
  Reader in(reply);
  ReferenceReply result;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0 && !in.Take(',')) return {Outcome::Rejected, {}};
    Field field = fields[i] == console::FieldKind::Number ? NumericField(in) : StringField(in);
    if (field.outcome != Outcome::Accepted) return {field.outcome, {}};
    result.values.push_back(std::move(field.value));
    in.SkipFieldBlanks();
  }
  // Left-over text means too many fields or stray bytes: for two number fields, "1,2,3" stops at
  // the second comma.
  if (!in.AtEnd()) return {Outcome::Rejected, {}};
  return result;
}

}  // namespace labels::fuzz
