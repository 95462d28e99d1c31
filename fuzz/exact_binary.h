#pragma once

#include <cstdint>
#include <string_view>

namespace labels::fuzz {

// The reference for the numeric conversion: exact integer arithmetic, slow
// and plain, so that it can be believed by reading it.
struct ExactSingle {
  bool overflow = false;
  float value = 0;
};

// mantissa * 2^exponent, an extended value taken exactly, rounded to double
// and then to single, ties to even at both steps.
ExactSingle RoundBinaryToSingle(bool negative, std::uint64_t mantissa, int exponent);

// digits * 10^exponent: the first 18 significant digits, later ones as
// zeros, rounded to a 64-bit mantissa (ties to even), then as above.
ExactSingle RoundDecimalToSingle(bool negative, std::string_view digits, std::int64_t exponent);

}  // namespace labels::fuzz
