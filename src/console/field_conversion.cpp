#include "console/field_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

namespace labels::console {

// The extended step relies on the C library converting to a 64-bit mantissa.
static_assert(std::numeric_limits<long double>::digits == 64,
              "the conversion needs x87 extended precision for long double");

namespace {

using Outcome = SplitResult::Outcome;
using runtime::MessageKey;

constexpr std::size_t kSignificantDigits = 18;

// Far beyond any exponent that leaves a finite, non-zero extended value, and
// small enough that clamped sums never overflow a long.
constexpr long kExponentLimit = 1'000'000;

constexpr bool IsFieldBlank(int c) { return c == ' ' || c == '\t' || c == '\n'; }
constexpr bool IsNumberBlank(int c) { return IsFieldBlank(c) || c == '\r'; }
constexpr bool IsDigit(int c) { return c >= '0' && c <= '9'; }
constexpr int Upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

long Clamp(long value) { return std::clamp(value, -kExponentLimit, kExponentLimit); }
long ClampedSum(long a, long b) { return Clamp(Clamp(a) + Clamp(b)); }
long ClampedCount(std::size_t count) {
  return static_cast<long>(std::min<std::size_t>(count, kExponentLimit));
}

// The reply with a read position. Peek gives -1 at the end, otherwise the
// byte as 0..255, so that NUL and 0xFF are ordinary bytes.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ == text_.size(); }
  int Peek() const { return AtEnd() ? -1 : static_cast<unsigned char>(text_[pos_]); }
  char Next() { return text_[pos_++]; }

  bool Take(char c) {
    if (AtEnd() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  bool TakeLetter(char upper) {
    if (Upper(Peek()) != upper) return false;
    ++pos_;
    return true;
  }
  // An optional sign; true for "-".
  bool TakeSign() {
    if (Take('-')) return true;
    Take('+');
    return false;
  }

  void SkipFieldBlanks() {
    while (IsFieldBlank(Peek())) ++pos_;
  }
  void SkipNumberBlanks() {
    while (IsNumberBlank(Peek())) ++pos_;
  }

  // Up to (not including) the next c, or to the end.
  std::string_view TakeUntil(char c) {
    const std::size_t end = std::min(text_.find(c, pos_), text_.size());
    const std::string_view taken = text_.substr(pos_, end - pos_);
    pos_ = end;
    return taken;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

struct FieldResult {
  Outcome outcome = Outcome::Accepted;
  MessageKey error = 0;
  FieldValue value;
};

FieldResult Accept(FieldValue value) { return {Outcome::Accepted, 0, std::move(value)}; }
FieldResult Fail(MessageKey error) { return {Outcome::Error, error, {}}; }
FieldResult Reject() { return {Outcome::Rejected, 0, {}}; }
SplitResult Rejected() { return {Outcome::Rejected, 0, {}}; }

// --- String fields ---------------------------------------------------------

CountedString ScanString(Scanner& in) {
  in.SkipFieldBlanks();
  if (in.Take('"')) {
    CountedString quoted(in.TakeUntil('"'));
    in.Take('"');
    return quoted;
  }
  std::string_view text = in.TakeUntil(',');
  const std::size_t last = text.find_last_not_of(' ');
  return CountedString(text.substr(0, last == std::string_view::npos ? 0 : last + 1));
}

// --- Type suffixes ---------------------------------------------------------

char TakeSuffix(Scanner& in) {
  for (char suffix : {'!', '#', '%', '&'}) {
    if (in.Take(suffix)) return suffix;
  }
  return 0;
}

constexpr bool FitsInt16(std::int64_t v) { return v >= -32768 && v <= 32767; }
constexpr bool FitsInt32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() &&
         v <= std::numeric_limits<std::int32_t>::max();
}

// --- Radix form --------------------------------------------------------------

// The value of c as a digit of the radix, or -1.
int RadixDigit(int c, unsigned radix) {
  int value = -1;
  if (IsDigit(c)) {
    value = c - '0';
  } else if (Upper(c) >= 'A' && Upper(c) <= 'F') {
    value = Upper(c) - 'A' + 10;
  }
  return value < static_cast<int>(radix) ? value : -1;
}

// After the "&". No blanks anywhere in the form.
FieldResult ScanRadix(Scanner& in) {
  unsigned radix = 8;
  if (in.TakeLetter('H')) {
    radix = 16;
  } else {
    in.TakeLetter('O');
  }
  const bool negative = in.TakeSign();
  std::uint64_t magnitude = 0;
  for (int digit; (digit = RadixDigit(in.Peek(), radix)) >= 0;) {
    in.Next();
    magnitude = magnitude * radix + static_cast<unsigned>(digit);
    if (magnitude > std::numeric_limits<std::uint32_t>::max()) return Reject();
  }
  const char suffix = TakeSuffix(in);

  const auto pattern = static_cast<std::uint32_t>(negative ? 0 - magnitude : magnitude);
  const std::int64_t written = negative ? -static_cast<std::int64_t>(magnitude)
                                        : static_cast<std::int64_t>(magnitude);
  const bool short_reading = (pattern >> 16) == 0 && suffix != '&';
  const std::int32_t value = short_reading ? static_cast<std::int16_t>(pattern)
                                           : static_cast<std::int32_t>(pattern);
  const bool fits = suffix == '%'   ? short_reading || FitsInt16(written)
                    : suffix == '&' ? FitsInt32(written)
                                    : true;
  if (!fits) return Fail(runtime::error::kTypeMismatch);
  return Accept(static_cast<Single>(value));
}

// --- Decimal form ------------------------------------------------------------

struct DecimalText {
  bool negative = false;
  std::string digits;  // every mantissa digit, the point left out
  long fraction_digits = 0;
  bool has_point = false;
  bool has_exponent = false;
  long exponent = 0;
};

void ScanMantissa(Scanner& in, DecimalText& number) {
  std::size_t fraction_digits = 0;
  for (;;) {
    in.SkipNumberBlanks();
    if (IsDigit(in.Peek())) {
      number.digits.push_back(in.Next());
      if (number.has_point) ++fraction_digits;
    } else if (in.Peek() == '.' && !number.has_point) {
      in.Next();
      number.has_point = true;
    } else {
      // A second point ends the number; with no digit before it, it goes too.
      if (in.Peek() == '.' && number.digits.empty()) in.Next();
      break;
    }
  }
  number.fraction_digits = ClampedCount(fraction_digits);
}

long ScanExponent(Scanner& in) {
  in.SkipNumberBlanks();
  const bool negative = in.TakeSign();
  long value = 0;
  for (;;) {
    in.SkipNumberBlanks();
    if (!IsDigit(in.Peek())) break;
    value = std::min(value * 10 + (in.Next() - '0'), kExponentLimit);
  }
  return negative ? -value : value;
}

DecimalText ScanDecimal(Scanner& in) {
  DecimalText number;
  in.SkipNumberBlanks();
  number.negative = in.TakeSign();
  ScanMantissa(in, number);
  if (in.TakeLetter('E') || in.TakeLetter('D')) {
    number.has_exponent = true;
    number.exponent = ScanExponent(in);
  }
  in.SkipNumberBlanks();
  return number;
}

// A whole number written without point or exponent whose value fits; more
// than ten significant digits fit no suffix type.
bool WholeNumberWithin(const DecimalText& number, bool (*fits)(std::int64_t)) {
  if (number.has_point || number.has_exponent) return false;
  const std::string_view digits = number.digits;
  const std::string_view significant =
      digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
  if (significant.size() > 10) return false;
  std::int64_t value = 0;
  for (char digit : significant) value = value * 10 + (digit - '0');
  return fits(number.negative ? -value : value);
}

// The value comes first: a number too large for a Single overflows
// whatever suffix follows it.
FieldResult ConvertDecimal(const DecimalText& number, char suffix) {
  const long exponent = ClampedSum(number.exponent, -number.fraction_digits);
  const DecimalValue converted = RoundDecimal(number.negative, number.digits, exponent);
  if (converted.overflow) return Fail(runtime::error::kOverflow);
  const bool fits = suffix == '%'   ? WholeNumberWithin(number, FitsInt16)
                    : suffix == '&' ? WholeNumberWithin(number, FitsInt32)
                                    : true;
  if (!fits) return Fail(runtime::error::kTypeMismatch);
  return Accept(converted.value);
}

FieldResult ScanNumber(Scanner& in) {
  in.SkipFieldBlanks();
  if (in.Take('&')) return ScanRadix(in);
  const DecimalText number = ScanDecimal(in);
  return ConvertDecimal(number, TakeSuffix(in));
}

}  // namespace

DecimalValue RoundExtended(long double extended) {
  // Halfway between the largest finite number and the next power of two:
  // from there on, rounding to nearest even goes beyond the largest.
  constexpr long double kDoubleLimit = 0x1.fffffffffffff8p1023L;
  constexpr double kSingleLimit = 0x1.ffffffp127;
  if (!(std::fabs(extended) < kDoubleLimit)) return {true, 0};
  const auto rounded = static_cast<double>(extended);
  if (!(std::fabs(rounded) < kSingleLimit)) return {true, 0};
  const auto value = static_cast<Single>(rounded);
  return {false, value == 0 ? 0.0F : value};  // no negative zero
}

DecimalValue RoundDecimal(bool negative, std::string_view digits, long exponent) {
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return {};
  const std::string_view significant = digits.substr(first, kSignificantDigits);
  const long scale = ClampedSum(exponent, ClampedCount(digits.size() - first - significant.size()));
  // An integer mantissa and an exponent: no decimal point for a locale to
  // change, and the C library rounds to the 64-bit mantissa exactly.
  const std::string text = std::string(significant) + 'e' + std::to_string(scale);
  const long double magnitude = std::strtold(text.c_str(), nullptr);
  return RoundExtended(negative ? -magnitude : magnitude);
}

SplitResult SplitReply(std::string_view reply, std::span<const FieldKind> fields) {
  Scanner in(reply);
  SplitResult result{Outcome::Accepted, 0, {}};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0 && !in.Take(',')) return Rejected();
    FieldResult field =
        fields[i] == FieldKind::String ? Accept(ScanString(in)) : ScanNumber(in);
    if (field.outcome != Outcome::Accepted) return {field.outcome, field.error, {}};
    result.values.push_back(std::move(field.value));
    in.SkipFieldBlanks();
  }
  if (!in.AtEnd()) return Rejected();
  return result;
}

}  // namespace labels::console
