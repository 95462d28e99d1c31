#include "console/field_conversion.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <random>
#include <string>
#include <variant>
#include <vector>

namespace labels::console {
namespace {

using Outcome = SplitResult::Outcome;
using runtime::MessageKey;

constexpr FieldKind kNumber[] = {FieldKind::Number};
constexpr FieldKind kString[] = {FieldKind::String};
constexpr MessageKey kOverflow = runtime::error::kOverflow;
constexpr MessageKey kTypeMismatch = runtime::error::kTypeMismatch;

std::uint32_t Bits(Single value) { return std::bit_cast<std::uint32_t>(value); }

// Compares bit patterns, so that -0 and +0 differ and no tolerance hides a
// wrongly rounded last bit.
void ExpectNumber(std::string_view reply, Single expected) {
  const SplitResult result = SplitReply(reply, kNumber);
  ASSERT_EQ(result.outcome, Outcome::Accepted) << "'" << reply << "' error " << result.error;
  ASSERT_EQ(result.values.size(), 1U);
  const Single value = std::get<Single>(result.values[0]);
  EXPECT_EQ(Bits(value), Bits(expected))
      << "'" << reply << "' gave " << value << ", want " << expected;
}

void ExpectNumberBits(std::string_view reply, std::uint32_t expected) {
  ExpectNumber(reply, std::bit_cast<Single>(expected));
}

void ExpectRejected(std::string_view reply, std::span<const FieldKind> kinds = kNumber) {
  const SplitResult result = SplitReply(reply, kinds);
  EXPECT_EQ(result.outcome, Outcome::Rejected) << "'" << reply << "'";
  EXPECT_TRUE(result.values.empty()) << "'" << reply << "'";
}

void ExpectError(std::string_view reply, MessageKey key,
                 std::span<const FieldKind> kinds = kNumber) {
  const SplitResult result = SplitReply(reply, kinds);
  EXPECT_EQ(result.outcome, Outcome::Error) << "'" << reply << "'";
  EXPECT_EQ(result.error, key) << "'" << reply << "'";
  EXPECT_TRUE(result.values.empty()) << "'" << reply << "'";
}

void ExpectString(std::string_view reply, std::string_view expected) {
  const SplitResult result = SplitReply(reply, kString);
  ASSERT_EQ(result.outcome, Outcome::Accepted) << "'" << reply << "'";
  ASSERT_EQ(result.values.size(), 1U);
  EXPECT_EQ(std::get<CountedString>(result.values[0]), expected) << "'" << reply << "'";
}

struct NumberCase {
  std::string_view reply;
  Single value;
};

TEST(NumberField, DecimalForms) {
  const NumberCase cases[] = {
      {"3", 3},          {"", 0},          {"  12  ", 12},      {"1 2", 12},
      {"-2", -2},        {"+5", 5},        {"- 5", -5},         {"2.5", 2.5F},
      {"1E2", 100},      {"1d2", 100},     {"1e+2", 100},       {"1D-2", 0.01F},
      {"1 E - 2", 0.01F}, {"1\t2\n3\r4", 1234}, {"\r7", 7},     {"-", 0},
      {".", 0},          {"E5", 0},        {".5", 0.5F},        {"5.", 5},
      {"1E", 1},         {"1E+", 1},       {"..", 0},           {"0.1", 0.1F},
      {"000123.4500", 123.45F},            {"1E38", 1E38F},     {"-3.4028235E38", -3.4028235E38F},
  };
  for (const auto& c : cases) ExpectNumber(c.reply, c.value);
}

TEST(NumberField, ZeroIsNeverNegative) {
  for (std::string_view reply :
       {"-0", "-0.0", "-", "-.", "-E5", "-1E-50", "-1E-999999999999", "-0&"}) {
    ExpectNumberBits(reply, 0);
  }
}

TEST(NumberField, BadSeparatorsAndTrailingTextAreRejected) {
  using namespace std::string_view_literals;
  const std::string_view replies[] = {
       "abc", "1,2", "12abc", "1.2.3", "5-", "1+", "\"5\"", "1E5E5", "1E--5", "1.5.", "...", "..5",
        "12%%", "12%!", "2,5", "5%\r", "1 \x01", "1\0"sv, "\xff"};
  for (std::string_view reply : replies) {
    ExpectRejected(reply);
  }
}

TEST(NumberField, OverflowAndTypeMismatch) {
  const struct {
    std::string_view reply;
    MessageKey key;
  } cases[] = {
      {"1E39", kOverflow},
      {"-1E39", kOverflow},
      {"3.40282357E38", kOverflow},
      {"1E999999999999", kOverflow},
      {"1E99999999999999999999999999999999", kOverflow},
      {"99999999999999999999999999999999999999999", kOverflow},
      {"1E39!", kOverflow},
      {"1E39#", kOverflow},
      // A conversion error comes before the look at what follows.
      {"1E39x", kOverflow},
      // The value overflows before the suffix is looked at.
      {"1E39%", kOverflow},
      {"-1E39&", kOverflow},
      {"1E39 &", kOverflow},
      {"99999999999999999999999999999999999999999%", kOverflow},
      {"2.5%", kTypeMismatch},
      {"2.5&", kTypeMismatch},
      {"3.4E38%", kTypeMismatch},
  };
  for (const auto& c : cases) ExpectError(c.reply, c.key);
}

TEST(NumberField, TinyMagnitudesGiveTheNearestTinySingleOrZero) {
  ExpectNumber("1E-50", 0);
  ExpectNumber("1E-999999999999999999999", 0);
  ExpectNumber("0E999999999999", 0);
  ExpectNumberBits("1.4E-45", 0x00000001);  // the smallest single
  ExpectNumberBits("7.1E-46", 0x00000001);
  ExpectNumberBits("7E-46", 0);
  ExpectNumberBits("1E-41", 0x00001be0);
  ExpectNumberBits("1.1754942E-38", 0x007fffff);
  ExpectNumberBits("1.17549435E-38", 0x00800000);
}

TEST(NumberField, SignificantDigits) {
  const std::string zeros(300, '0');
  ExpectNumber(zeros + "1", 1);
  ExpectNumber("0." + zeros + "1E305", 1E4F);
  ExpectNumber(std::string("1").append(zeros, 0, 38), 1E38F);  // digits past the 18th still scale
  ExpectError(std::string("1").append(zeros, 0, 39), kOverflow);
  ExpectNumber("1." + std::string(300, '9'), 2);
  ExpectNumberBits("123456789012345678999999999999", 0x6fc77488);
  // Digits after the 18th count as zeros: every digit would make it 1+2^-23.
  ExpectNumberBits("1.000000059604644887", 0x3f800000);
  ExpectNumberBits("1.000000059604644887999", 0x3f800000);
}

// Each value here is decided by the rounding chain (extended, double, single,
// ties to even); the comment gives what a shortcut would answer. Expected
// patterns come from an exact rational model of the chain.
TEST(NumberField, RoundingChain) {
  const struct {
    std::string_view reply;
    std::uint32_t bits;
  } cases[] = {
      // Double lands on a single tie (1+2^-24) and goes to even; straight to
      // single it is above the tie: 0x3f800001.
      {"1.00000005960464478", 0x3f800000},
      // Tie between 0 and the smallest single after the double step; straight: 0x00000001.
      {"7.00649232162408536E-46", 0x00000000},
      // Extended lands on a double tie whose even neighbour decides the single;
      // straight to single, or skipping either step, gives the neighbour.
      {"8.21095099672675046E-3", 0x3c06873a},   // shortcuts: 0x3c068739
      {"6.18398949883243263E-23", 0x1a95850a},  // shortcuts: 0x1a95850b
      {"5.51527631312399127E+22", 0x653add66},  // shortcuts: 0x653add65
      {"1.02009754627943032E-1", 0x3dd0ea7e},   // shortcuts: 0x3dd0ea7d
      {"4.70624605769107083E+26", 0x6bc2a552},  // shortcuts: 0x6bc2a551
      {"8.62471254354027545E-13", 0x2b72c39a},  // shortcuts: 0x2b72c39b
      // Plain values, for the ordinary path.
      {"0.7", 0x3f333333},
      {"16777217", 0x4b800000},
      {"16777219", 0x4b800002},
      {"3.4028235E38", 0x7f7fffff},
      {"3.40282356E38", 0x7f7fffff},
      {"3.4028235677973362E38", 0x7f7fffff},
  };
  for (const auto& c : cases) ExpectNumberBits(c.reply, c.bits);

  // Rounds to the single tie above the largest single in double, then to
  // even, which is beyond it; straight to single it would be the largest.
  ExpectError("3.40282356779733661E38", kOverflow);
  ExpectError("3.4028235677973366E38", kOverflow);
}

TEST(NumberField, DecimalSuffixes) {
  const NumberCase cases[] = {
      {"3%", 3},          {"3!", 3},           {"3#", 3},          {"2.5!", 2.5F},
      {"2.5#", 2.5F},     {"12 %", 12},        {"1 2 %", 12},      {"32767%", 32767},
      {"-32768%", -32768}, {"00032767%", 32767}, {"%", 0},         {"-0%", 0},
      {"2147483647&", 2147483648.0F},          {"-2147483648&", -2147483648.0F},
      {"32768&", 32768},  {"1E2!", 100},     {"1\r%", 1},
  };
  for (const auto& c : cases) ExpectNumber(c.reply, c.value);

  for (std::string_view reply : {"32768%", "-32769%", "1.0%", "1.%", "1E0%", "1E%", ".%",
                                 "99999999999%", "2147483648&", "-2147483649&", "1E2&",
                                 "0000000000099999999999&"}) {
    ExpectError(reply, kTypeMismatch);
  }
}

TEST(NumberField, RadixForms) {
  const NumberCase cases[] = {
      {"&H1F", 31},
      {"&h1f", 31},
      {"  &H1F  ", 31},
      {"&HFFFF", -1},
      {"&H8000", -32768},
      {"&H7FFF", 32767},
      {"&O177777", -1},
      {"&o17", 15},
      {"&17", 15},
      {"&-17", -15},
      {"&", 0},
      {"&H", 0},
      {"&O", 0},
      {"&H-", 0},
      {"&H10000", 65536},
      {"&HFFFFFFFF", -1},
      {"&H80000000", -2147483648.0F},
      {"&H7FFFFFFF", 2147483648.0F},
      {"&H-1", -1},
      {"&H+1F", 31},
      {"&H-8000", -32768},
      {"&H-10000", -65536},
      {"&H-FFFFFFFF", 1},  // the negated pattern is 1
      {"&H0000000000000FFFF", -1},
      {"&O37777777777", -1},
      // Suffixes: the 16-bit reading unless "&" follows.
      {"&HFFFF!", -1},
      {"&HFFFF#", -1},
      {"&HFFFF%", -1},
      {"&H-1%", -1},
      {"&H-8000%", -32768},
      {"&HFFFF&", 65535},
      {"&H-1&", -1},
      {"&H-80000000&", -2147483648.0F},
      {"&H7FFFFFFF&", 2147483648.0F},
  };
  for (const auto& c : cases) ExpectNumber(c.reply, c.value);

  for (std::string_view reply : {"&H10000%", "&H-8001%", "&HFFFFFFFF%", "&HFFFFFFFF&",
                                 "&H80000000&",
                                 "&H-FFFFFFFF&", "&H-80000001&"}) {
    ExpectError(reply, kTypeMismatch);
  }
}

TEST(NumberField, RadixFormsAllowNoBlanksAndAtMost32Bits) {
  for (std::string_view reply : {"&H 1", "& H1", "&H1 %", "&H1 F", "&8", "&HG", "&H1F,", "&H1%%",
                                 "-&H1",
                                 "&H100000000", "&O40000000000", "&HFFFFFFFFFFFFFFFFFFFF"}) {
    ExpectRejected(reply);
  }
}

TEST(StringField, Forms) {
  const struct {
    std::string_view reply;
    std::string_view value;
  } cases[] = {
      {"y", "y"},
      {"  y  ", "y"},
      {"\"Y\"", "Y"},
      {"\"Y\"  ", "Y"},
      {"\"y,n\"", "y,n"},
      {"\"y,", "y,"},
      {"", ""},
      {"\"\"", ""},
      {"\"  a  \"", "  a  "},
      {"a\"b", "a\"b"},
      {"y\t", "y\t"},  // only spaces are trimmed
      {" \t\ny", "y"},
      {"a  b", "a  b"},
      {std::string_view("a\0b", 3), std::string_view("a\0b", 3)},
      {"\xff\x80", "\xff\x80"},
  };
  for (const auto& c : cases) ExpectString(c.reply, c.value);

  for (std::string_view reply : {"y,n", "\"Y\"x", "\"Y\" ,", "\"a\"\"b\"", ","}) {
    ExpectRejected(reply, kString);
  }
}

TEST(SplitReply, SeveralFields) {
  constexpr FieldKind kinds[] = {FieldKind::Number, FieldKind::String, FieldKind::Number};
  SplitResult result = SplitReply(" 1 , \"a,b\" , &H10 ", kinds);
  ASSERT_EQ(result.outcome, Outcome::Accepted);
  ASSERT_EQ(result.values.size(), 3U);
  EXPECT_EQ(std::get<Single>(result.values[0]), 1);
  EXPECT_EQ(std::get<CountedString>(result.values[1]), "a,b");
  EXPECT_EQ(std::get<Single>(result.values[2]), 16);

  result = SplitReply(",,", kinds);
  ASSERT_EQ(result.outcome, Outcome::Accepted);
  EXPECT_EQ(std::get<Single>(result.values[0]), 0);
  EXPECT_EQ(std::get<CountedString>(result.values[1]), "");
  EXPECT_EQ(std::get<Single>(result.values[2]), 0);

  result = SplitReply("a, b c ,d", std::vector<FieldKind>(3, FieldKind::String));
  ASSERT_EQ(result.outcome, Outcome::Accepted);
  EXPECT_EQ(std::get<CountedString>(result.values[1]), "b c");
  EXPECT_EQ(std::get<CountedString>(result.values[2]), "d");
}

TEST(SplitReply, NoValuesUnlessTheWholeReplyIsAccepted) {
  constexpr FieldKind kinds[] = {FieldKind::Number, FieldKind::String, FieldKind::Number};
  ExpectRejected("1,a", kinds);
  ExpectRejected("1,a,2,3", kinds);
  ExpectRejected("1 2,a 3", std::vector<FieldKind>(2, FieldKind::Number));
  ExpectError("1,a,2.5%", kTypeMismatch, kinds);
  ExpectError("1,a,1E39", kOverflow, kinds);
  // Fields are taken in order: a bad separator before a bad number wins, and
  // the other way round.
  ExpectRejected("x,a,1E39", kinds);
  ExpectError("1E39,a", kOverflow, kinds);
}

// Blanks of the field rule are space, tab and line feed; carriage return is
// a blank only inside a number.
TEST(SplitReply, BlanksAroundSeparators) {
  constexpr FieldKind kinds[] = {FieldKind::String, FieldKind::String};
  ExpectRejected("\"a\"\r,b", kinds);
  const SplitResult result = SplitReply("\"a\" \t\n, b", kinds);
  ASSERT_EQ(result.outcome, Outcome::Accepted);
  EXPECT_EQ(std::get<CountedString>(result.values[0]), "a");
  ExpectNumber("1\r", 1);
}

TEST(RoundDecimal, DigitsAndExponents) {
  const struct {
    bool negative;
    std::string_view digits;
    long exponent;
    bool overflow;
    Single value;
  } cases[] = {
      {false, "25", -1, false, 2.5F},
      {true, "25", -1, false, -2.5F},
      {false, "", 0, false, 0},
      {false, "0000", 99999, false, 0},
      {true, "0", 0, false, 0},
      {false, "1", std::numeric_limits<long>::max(), true, 0},
      {false, "1", std::numeric_limits<long>::min(), false, 0},
      {false, "0001", 38, false, 1E38F},
      {false, "1", 39, true, 0},
      {false, "100000000000000000000000000000000000000", 0, false, 1E38F},
      {false, "1000000000000000000000000000000000000000", -1, false, 1E38F},
  };
  for (const auto& c : cases) {
    const DecimalValue result = RoundDecimal(c.negative, c.digits, c.exponent);
    EXPECT_EQ(result.overflow, c.overflow) << c.digits << "e" << c.exponent;
    if (!c.overflow) {
      EXPECT_EQ(Bits(result.value), Bits(c.value)) << c.digits << "e" << c.exponent;
    }
  }
}

// The double and single steps alone, on extended values written exactly.
TEST(RoundExtended, TiesAndLimits) {
  const struct {
    long double extended;
    bool overflow;
    std::uint32_t bits;
  } cases[] = {
      {0x1.000001p0L, false, 0x3f800000},             // single tie, to even
      {0x1.000003p0L, false, 0x3f800002},             // single tie, to even
      {0x1.00000100000008p0L, false, 0x3f800000},     // double tie to the single tie
      {0x1.0000010000000802p0L, false, 0x3f800001},   // just above the double tie
      {-0x1.00000100000008p0L, false, 0xbf800000},
      {0x1.fffffefffffffp127L, false, 0x7f7fffff},    // the double below the single tie
      {0x1.fffffefffffffcp127L, true, 0},            // doubles to the tie above the largest
      {0x1.ffffffp127L, true, 0},
      {0x1.fffffffffffff7fep1023L, true, 0},
      {0x1.fffffffffffff8p1023L, true, 0},
      {std::numeric_limits<long double>::max(), true, 0},
      {-std::numeric_limits<long double>::max(), true, 0},
      {std::numeric_limits<long double>::infinity(), true, 0},
      {0x1p-150L, false, 0},                          // tie with zero, to even
      {0x1.0000000000001p-150L, false, 0x00000001},
      {0x1.00000000000008p-150L, false, 0},           // double tie to the zero tie
      {0x1p-16440L, false, 0},
      {-0x1p-200L, false, 0},
      {-0.0L, false, 0},
  };
  for (const auto& c : cases) {
    const DecimalValue result = RoundExtended(c.extended);
    EXPECT_EQ(result.overflow, c.overflow) << static_cast<double>(c.extended);
    if (!c.overflow) {
      EXPECT_EQ(Bits(result.value), c.bits) << static_cast<double>(c.extended);
    }
  }
}

// Newlocale, not setlocale: the test changes only its own thread's locale.
class GermanLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "de_DE@euro", "de_AT.UTF-8", "fr_FR.UTF-8"}) {
      locale_ = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0));
      if (locale_ != static_cast<locale_t>(0)) break;
    }
    if (locale_ == static_cast<locale_t>(0)) {
      GTEST_SKIP() << "no locale with a decimal comma installed";
    }
    previous_ = uselocale(locale_);
  }
  void TearDown() override {
    if (locale_ == static_cast<locale_t>(0)) return;
    uselocale(previous_);
    freelocale(locale_);
  }
  locale_t locale_ = static_cast<locale_t>(0);
  locale_t previous_ = static_cast<locale_t>(0);
};

TEST_F(GermanLocale, DecimalPointStaysAPoint) {
  ASSERT_STREQ(localeconv()->decimal_point, ",");
  ASSERT_EQ(std::strtod("2.5", nullptr), 2.0);  // the locale is really in force
  ExpectNumber("2.5", 2.5F);
  ExpectNumber("1.00000005960464478", 1.0F);
  ExpectNumberBits("8.21095099672675046E-3", 0x3c06873a);
  ExpectRejected("2,5");
  EXPECT_EQ(RoundDecimal(false, "25", -1).value, 2.5F);
}

// Any bytes, any length: no crash, no undefined behaviour under the
// sanitizers, and values only with an accepted reply, one per field.
TEST(SplitReply, AnyBytesAreSafe) {
  constexpr FieldKind kinds[] = {FieldKind::Number, FieldKind::String};
  const auto check = [&](std::string_view reply) {
    for (std::span<const FieldKind> fields : {std::span<const FieldKind>(kNumber),
                                              std::span<const FieldKind>(kString),
                                              std::span<const FieldKind>(kinds)}) {
      const SplitResult result = SplitReply(reply, fields);
      if (result.outcome != Outcome::Accepted) {
        ASSERT_TRUE(result.values.empty());
        continue;
      }
      ASSERT_EQ(result.values.size(), fields.size());
      if (const Single* value = std::get_if<Single>(&result.values[0])) {
        ASSERT_TRUE(std::isfinite(*value)) << reply;
        ASSERT_FALSE(*value == 0 && std::signbit(*value)) << reply;
      }
    }
  };
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      check(std::string{static_cast<char>(first), static_cast<char>(second)});
    }
  }
  using namespace std::string_view_literals;
  const std::string_view alphabet = "0123456789.eEdD+-&hHoO%!#\", \t\r\n\0\xff"sv;
  std::mt19937 random(20240611);
  for (int round = 0; round < 20000; ++round) {
    std::string reply(random() % 300, ' ');
    for (char& c : reply) c = alphabet[random() % alphabet.size()];
    check(reply);
  }
  check(std::string(1'000'000, '9'));
  check("0." + std::string(1'000'000, '0') + "1");
  check("1E" + std::string(1'000'000, '9'));
  check("1E-" + std::string(1'000'000, '9'));
  check("&H" + std::string(1'000'000, '0') + "1");
}

}  // namespace
}  // namespace labels::console
