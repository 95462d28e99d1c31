#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace labels::text {

// The character tables a printer can be set to, by their numbers. 858 is
// 850 with the euro sign in place of the dotless i (0xD5).
enum class CodePage : std::uint16_t {
  Cp437 = 437,
  Cp850 = 850,
  Cp858 = 858,
  Cp852 = 852,
  Cp866 = 866,
};

inline constexpr std::array kCodePages{CodePage::Cp437, CodePage::Cp850, CodePage::Cp858,
                                       CodePage::Cp852, CodePage::Cp866};

// "850" for CodePage::Cp850.
std::string CodePageNumber(CodePage page);

// The code page of a number as the user writes it ("858"), if there is one.
std::optional<CodePage> CodePageOfNumber(std::string_view number);

// This code page's byte for a Unicode character, or none. Printable ASCII
// is itself in each; code page 437 also takes what Cp437FromUnicode takes
// (its aliases, and the smiley and the house for bytes 0x01 and 0x7F).
// No other character gives a byte below 0x20 or 0x7F.
std::optional<std::uint8_t> CodePageByte(CodePage page, std::uint32_t code_point);

// The UTF-8 form of the character the printer prints for a byte, as a
// preview shows it. Bytes below 0x20 and 0x7F, which only code page 437
// prints as characters, show as their code page 437 glyphs in each.
std::string_view CodePageGlyphUtf8(CodePage page, std::uint8_t byte);

}  // namespace labels::text
