/*
 * Checks the code page tables in both directions, from byte to UTF-8 glyph and from code point to
 * byte. The high halves of four pages are compared with iconv through two helpers: one turns a
 * byte into UTF-8, the other turns that UTF-8 into the code point for the way back. Hand-written
 * letters then pin the places where the pages differ, and the last tests cover control characters
 * and page numbers given as text.
 */
#include "text/code_page.h"

#include <iconv.h>

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace labels::text {
namespace {

// What iconv makes of one byte of a code page, as UTF-8; empty if nothing.
std::string IconvGlyph(const char* codeset, std::uint8_t byte) {
  // Each call opens and closes its own descriptor, so no conversion state carries over from one
  // byte to the next.
  const iconv_t descriptor = iconv_open("UTF-8", codeset);
  if (descriptor == reinterpret_cast<iconv_t>(-1)) return {};
  char in_byte = static_cast<char>(byte);
  std::array<char, 8> out{};
  char* in = &in_byte;
  char* at = out.data();
  std::size_t in_left = 1;
  std::size_t out_left = out.size();
  // iconv moves at past the bytes it wrote, so the glyph lies between the start of out and at.
  const bool converted = iconv(descriptor, &in, &in_left, &at, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(descriptor);
  return converted ? std::string(out.data(), at) : std::string();
}

// The text must hold exactly one character of one to three bytes; nothing is validated here. For €
// the bytes E2 82 AC give 0x2000 | 0x80 | 0x2C = 0x20AC.
std::uint32_t CodePointOf(std::string_view utf8) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(utf8[i])); };
  if (utf8.size() == 1) return byte(0);
  if (utf8.size() == 2) return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
  return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
}

struct IconvTable {
  CodePage page;
  const char* codeset;
};

// The tables were written from iconv; they must still say the same, both
// ways, for every byte of the high half.
TEST(CodePage, HighHalfAgreesWithIconv) {
  for (const IconvTable table : {IconvTable{CodePage::Cp850, "CP850"}, IconvTable{CodePage::Cp858, "CP850"},
                                 IconvTable{CodePage::Cp852, "CP852"}, IconvTable{CodePage::Cp866, "CP866"}}) {
    // The counter is an int because a std::uint8_t would wrap from 0xFF to 0 and the loop would
    // not end.
    for (int value = 0x80; value <= 0xFF; ++value) {
      const auto byte = static_cast<std::uint8_t>(value);
      // Page 858 is held against iconv's CP850, which has ı at 0xD5 where 858 has €; the letters
      // below check that byte for both.
      if (table.page == CodePage::Cp858 && byte == 0xD5) continue;
      const std::string expected = IconvGlyph(table.codeset, byte);
      // Has to stop the test here, since CodePointOf needs at least one byte.
      ASSERT_FALSE(expected.empty()) << table.codeset << " lacks byte " << value;
      EXPECT_EQ(CodePageGlyphUtf8(table.page, byte), expected) << table.codeset << " " << value;
      EXPECT_EQ(CodePageByte(table.page, CodePointOf(expected)), byte) << table.codeset << " " << value;
    }
  }
}

struct Letter {
  CodePage page;
  char32_t character;
  // Empty where the page has no such character, as for € in page 850.
  std::optional<std::uint8_t> byte;
};

// Letters code page 437 lacks, and where each of the others has them.
TEST(CodePage, LettersBeyondCodePage437) {
  constexpr std::array kLetters{
      Letter{CodePage::Cp850, U'Ë', 0xD3}, Letter{CodePage::Cp850, U'ø', 0x9B},
      Letter{CodePage::Cp850, U'Ã', 0xC7}, Letter{CodePage::Cp850, U'õ', 0xE4},
      Letter{CodePage::Cp850, U'Þ', 0xE8}, Letter{CodePage::Cp850, U'ý', 0xEC},
      Letter{CodePage::Cp850, U'ı', 0xD5}, Letter{CodePage::Cp850, U'€', std::nullopt},
      Letter{CodePage::Cp858, U'€', 0xD5}, Letter{CodePage::Cp858, U'ı', std::nullopt},
      Letter{CodePage::Cp858, U'Ë', 0xD3}, Letter{CodePage::Cp858, U'õ', 0xE4},
      Letter{CodePage::Cp852, U'Ł', 0x9D}, Letter{CodePage::Cp852, U'ł', 0x88},
      Letter{CodePage::Cp852, U'Č', 0xAC}, Letter{CodePage::Cp852, U'ő', 0x8B},
      Letter{CodePage::Cp852, U'Š', 0xE6}, Letter{CodePage::Cp852, U'õ', std::nullopt},
      Letter{CodePage::Cp866, U'Ж', 0x86}, Letter{CodePage::Cp866, U'я', 0xEF},
      Letter{CodePage::Cp866, U'Ё', 0xF0}, Letter{CodePage::Cp866, U'№', 0xFC},
  };
  for (const Letter& letter : kLetters) {
    const auto code = static_cast<std::uint32_t>(letter.character);
    EXPECT_EQ(CodePageByte(letter.page, code), letter.byte)
        << CodePageNumber(letter.page) << " U+" << std::hex << code;
    EXPECT_EQ(CodePageByte(CodePage::Cp437, code), std::nullopt) << "U+" << std::hex << code;
  }
}

// Code page 437 keeps its own table, aliases and typed control glyphs.
TEST(CodePage, Cp437IsTheTableTypedKeysUse) {
  EXPECT_EQ(CodePageByte(CodePage::Cp437, U'é'), 0x82);
  // β is an alias: it shares byte 0xE1 with ß.
  EXPECT_EQ(CodePageByte(CodePage::Cp437, U'β'), 0xE1);
  EXPECT_EQ(CodePageByte(CodePage::Cp437, 0x263A), 0x01);
  EXPECT_EQ(CodePageGlyphUtf8(CodePage::Cp437, 0xC9), "\u2554");
  EXPECT_EQ(CodePageGlyphUtf8(CodePage::Cp850, 0xC9), "\u2554");
  EXPECT_EQ(CodePageGlyphUtf8(CodePage::Cp850, 0x9B), "ø");
}

// Elsewhere a control glyph or a control character is no byte at all, so
// that nothing but text reaches the printer.
TEST(CodePage, NoOtherCharacterGivesAControlByte) {
  for (const CodePage page : kCodePages) {
    if (page == CodePage::Cp437) continue;
    // The two last codes lie beyond 16 bits: cut to 16 bits, 0x10000 would pass for 0x00.
    for (std::uint32_t code : {0x00u, 0x0Du, 0x1Bu, 0x7Fu, 0x263Au, 0x2302u, 0x10000u, 0x1F600u}) {
      EXPECT_EQ(CodePageByte(page, code), std::nullopt) << CodePageNumber(page) << " " << code;
    }
    EXPECT_EQ(CodePageByte(page, U'A'), 'A');
    EXPECT_EQ(CodePageByte(page, U'~'), '~');
  }
}

TEST(CodePage, Numbers) {
  for (const CodePage page : kCodePages) EXPECT_EQ(CodePageOfNumber(CodePageNumber(page)), page);
  EXPECT_EQ(CodePageNumber(CodePage::Cp858), "858");
  // A number must match as a whole: no leading zero, trailing space, prefix or mere beginning of
  // 850 is accepted.
  for (std::string_view wrong : {"", "0850", "850 ", "1252", "cp850", "85"}) {
    EXPECT_EQ(CodePageOfNumber(wrong), std::nullopt) << wrong;
  }
}

}  // namespace
}  // namespace labels::text
