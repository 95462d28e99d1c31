/*
 * Holds fixed pairs and loops against both directions of the code page 437 mapping. Cp437GlyphUtf8
 * turns a byte into UTF-8 text, and Cp437FromUnicode turns a typed code point back into a byte, or
 * into nothing when the character is refused.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace labels::platform {
namespace {

TEST(Cp437, GlyphsAreUtf8OfOneCharacter) {
  EXPECT_EQ(Cp437GlyphUtf8('A'), "A");
  EXPECT_EQ(Cp437GlyphUtf8(0x00), " ");
  EXPECT_EQ(Cp437GlyphUtf8(0x01), "\u263A");
  EXPECT_EQ(Cp437GlyphUtf8(0x0D), "\u266A");
  EXPECT_EQ(Cp437GlyphUtf8(0x1B), "\u2190");
  EXPECT_EQ(Cp437GlyphUtf8(0x7F), "\u2302");
  EXPECT_EQ(Cp437GlyphUtf8(0x81), "\u00FC");
  EXPECT_EQ(Cp437GlyphUtf8(0xC9), "\u2554");
  EXPECT_EQ(Cp437GlyphUtf8(0xFF), "\u00A0");
}

TEST(Cp437, NoGlyphIsAControlCode) {
  for (int byte = 0; byte < 256; ++byte) {
    for (char c : Cp437GlyphUtf8(static_cast<std::uint8_t>(byte))) {
      // char may be signed: without the cast, UTF-8 bytes from 0x80 up would compare as negative
      // and fail the 0x20 test.
      const auto u = static_cast<unsigned char>(c);
      EXPECT_TRUE(u >= 0x20 && u != 0x7F) << byte;
    }
  }
}

// ß and β share byte 0xE1, so two code points lead to one byte. Code point 0x7F is the delete
// control and is refused, although byte 0x7F has a glyph.
TEST(Cp437, TypedCharactersRoundTripForPrintableBytes) {
  EXPECT_EQ(Cp437FromUnicode(U'é'), 0x82);
  EXPECT_EQ(Cp437FromUnicode(U'ü'), 0x81);
  EXPECT_EQ(Cp437FromUnicode(U'ß'), 0xE1);
  EXPECT_EQ(Cp437FromUnicode(U'β'), 0xE1);
  EXPECT_EQ(Cp437FromUnicode(U'€'), std::nullopt);
  EXPECT_EQ(Cp437FromUnicode(0x7F), std::nullopt);
}

// The glyphs of control bytes that are ordinary characters of a reply stand
// for them; those whose byte would be an editing key stay refused.
TEST(Cp437, TypedControlGlyphs) {
  EXPECT_EQ(Cp437FromUnicode(0x263A), 0x01);  // smiley
  EXPECT_EQ(Cp437FromUnicode(0x2302), 0x7F);  // house
  for (std::uint32_t refused : {0x263B, 0x2665, 0x2660, 0x266A, 0x00A7, 0x00B6, 0x2190}) {
    EXPECT_EQ(Cp437FromUnicode(refused), std::nullopt) << std::hex << refused;
  }
}

TEST(Cp437, TypedHighBytesRoundTrip) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::string_view glyph = Cp437GlyphUtf8(static_cast<std::uint8_t>(byte));
    std::uint32_t code = 0;
    const auto lead = static_cast<unsigned char>(glyph[0]);
    // Undoes the UTF-8 by hand: ü is C3 BC, so 0x03 << 6 | 0x3C gives 0xFC, which must map back to
    // 0x81.
    if (glyph.size() == 2) code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(glyph[1]) & 0x3Fu);
    if (glyph.size() == 3)
      code = ((lead & 0x0Fu) << 12) | ((static_cast<unsigned char>(glyph[1]) & 0x3Fu) << 6) |
             (static_cast<unsigned char>(glyph[2]) & 0x3Fu);
    EXPECT_EQ(Cp437FromUnicode(code), byte);
  }
}

}  // namespace
}  // namespace labels::platform
