#include "exact_binary.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace labels::fuzz {
namespace {

// A natural number, 32-bit words, least significant first, no leading zero words.
class BigNat {
 public:
  explicit BigNat(std::uint64_t value = 0) {
    for (; value != 0; value >>= 32) words_.push_back(static_cast<std::uint32_t>(value));
  }

  bool IsZero() const { return words_.empty(); }

  int BitLength() const {
    if (words_.empty()) return 0;
    return static_cast<int>(32 * (words_.size() - 1)) + static_cast<int>(std::bit_width(words_.back()));
  }

  bool Bit(int index) const {
    const auto word = static_cast<std::size_t>(index / 32);
    return word < words_.size() && ((words_[word] >> (index % 32)) & 1) != 0;
  }

  bool AnyBitBelow(int index) const {
    for (int i = 0; i < index; ++i) {
      if (Bit(i)) return true;
    }
    return false;
  }

  void MultiplyAdd(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::uint32_t& word : words_) {
      const std::uint64_t product = std::uint64_t{word} * factor + carry;
      word = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) words_.push_back(static_cast<std::uint32_t>(carry));
    Trim();
  }

  void ShiftLeftOne(bool low_bit) {
    std::uint32_t carry = low_bit ? 1 : 0;
    for (std::uint32_t& word : words_) {
      const std::uint32_t next = word >> 31;
      word = (word << 1) | carry;
      carry = next;
    }
    if (carry != 0) words_.push_back(carry);
  }

  // this -= other; other <= this.
  void Subtract(const BigNat& other) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < words_.size(); ++i) {
      std::int64_t diff = std::int64_t{words_[i]} - borrow -
                          (i < other.words_.size() ? std::int64_t{other.words_[i]} : 0);
      borrow = diff < 0 ? 1 : 0;
      if (diff < 0) diff += std::int64_t{1} << 32;
      words_[i] = static_cast<std::uint32_t>(diff);
    }
    Trim();
  }

  friend bool operator<(const BigNat& a, const BigNat& b) {
    if (a.words_.size() != b.words_.size()) return a.words_.size() < b.words_.size();
    return std::lexicographical_compare(a.words_.rbegin(), a.words_.rend(), b.words_.rbegin(),
                                        b.words_.rend());
  }

 private:
  void Trim() {
    while (!words_.empty() && words_.back() == 0) words_.pop_back();
  }

  std::vector<std::uint32_t> words_;
};

BigNat PowerOfTen(std::int64_t exponent) {
  BigNat power(1);
  for (std::int64_t i = 0; i < exponent; ++i) power.MultiplyAdd(10, 0);
  return power;
}

// Restoring long division, one bit at a time.
std::pair<BigNat, BigNat> Divide(const BigNat& dividend, const BigNat& divisor) {
  BigNat quotient;
  BigNat remainder;
  for (int i = dividend.BitLength() - 1; i >= 0; --i) {
    remainder.ShiftLeftOne(dividend.Bit(i));
    const bool fits = !(remainder < divisor);
    if (fits) remainder.Subtract(divisor);
    quotient.ShiftLeftOne(fits);
  }
  return {quotient, remainder};
}

// value = mantissa * 2^exponent, exactly.
struct Binary {
  std::uint64_t mantissa = 0;
  int exponent = 0;
};

// number (plus a nonzero tail below it when sticky) to 64 bits, ties to even.
Binary RoundToExtended(const BigNat& number, bool sticky) {
  const int shift = std::max(number.BitLength() - 64, 0);
  std::uint64_t kept = 0;
  for (int i = 63; i >= 0; --i) kept = (kept << 1) | (number.Bit(i + shift) ? 1 : 0);
  if (shift == 0) return {kept, 0};  // no tail: sticky is then never set
  const bool half = number.Bit(shift - 1);
  sticky = sticky || number.AnyBitBelow(shift - 1);
  if (half && (sticky || (kept & 1) != 0)) {
    if (kept == UINT64_MAX) return {std::uint64_t{1} << 63, shift + 1};
    ++kept;
  }
  return {kept, shift};
}

struct Format {
  int precision;         // significant bits
  int smallest_exponent; // of the last bit of the smallest subnormal
  int largest_exponent;  // of the leading bit of the largest finite number
};
constexpr Format kDouble{53, -1074, 1023};
constexpr Format kSingle{24, -149, 127};

// Ties to even; nothing on overflow.
std::optional<Binary> RoundTo(Binary x, Format format) {
  if (x.mantissa == 0) return x;
  const int length = static_cast<int>(std::bit_width(x.mantissa));
  const int shift = std::max(length - format.precision, format.smallest_exponent - x.exponent);
  if (shift > 0) {
    if (shift > length) return Binary{0, 0};  // below half the smallest step
    const unsigned __int128 wide = x.mantissa;
    auto kept = static_cast<std::uint64_t>(wide >> shift);
    const bool half = ((wide >> (shift - 1)) & 1) != 0;
    const bool sticky = (wide & ((static_cast<unsigned __int128>(1) << (shift - 1)) - 1)) != 0;
    if (half && (sticky || (kept & 1) != 0)) ++kept;
    x = {kept, x.exponent + shift};
  }
  if (x.mantissa != 0 && static_cast<int>(std::bit_width(x.mantissa)) - 1 + x.exponent > format.largest_exponent) {
    return std::nullopt;
  }
  return x;
}

ExactSingle ToSingle(bool negative, Binary extended) {
  const std::optional<Binary> as_double = RoundTo(extended, kDouble);
  if (!as_double) return {true, 0};
  const std::optional<Binary> as_single = RoundTo(*as_double, kSingle);
  if (!as_single) return {true, 0};
  if (as_single->mantissa == 0) return {};
  // Exact: the mantissa has at most 25 bits and the value is a single.
  const float magnitude = std::ldexp(static_cast<float>(as_single->mantissa), as_single->exponent);
  return {false, negative ? -magnitude : magnitude};
}

}  // namespace

ExactSingle RoundBinaryToSingle(bool negative, std::uint64_t mantissa, int exponent) {
  return ToSingle(negative, Binary{mantissa, exponent});
}

ExactSingle RoundDecimalToSingle(bool negative, std::string_view digits, std::int64_t exponent) {
  const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
  const std::string_view significant = digits.substr(first, 18);
  if (significant.empty()) return {};
  exponent += static_cast<std::int64_t>(digits.size() - first - significant.size());
  // Past these, 10^18 * 10^exponent is beyond any double, or below half the
  // smallest one.
  if (exponent > 400) return {true, 0};
  if (exponent < -420) return {};
  BigNat number;
  for (char digit : significant) number.MultiplyAdd(10, static_cast<std::uint32_t>(digit - '0'));
  if (exponent >= 0) {
    for (std::int64_t i = 0; i < exponent; ++i) number.MultiplyAdd(10, 0);
    return ToSingle(negative, RoundToExtended(number, false));
  }
  // number / 10^-exponent, scaled up by 2^scale so that the quotient has at
  // least 66 bits and the rest only decides the sticky bit.
  const BigNat divisor = PowerOfTen(-exponent);
  const int scale = std::max(divisor.BitLength() - number.BitLength() + 66, 0);
  for (int i = 0; i < scale; ++i) number.ShiftLeftOne(false);
  const auto [quotient, remainder] = Divide(number, divisor);
  Binary extended = RoundToExtended(quotient, !remainder.IsZero());
  extended.exponent -= scale;
  return ToSingle(negative, extended);
}

}  // namespace labels::fuzz
