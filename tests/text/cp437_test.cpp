#include "text/cp437.h"

#include <gtest/gtest.h>

namespace labels::text {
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
      const auto u = static_cast<unsigned char>(c);
      EXPECT_TRUE(u >= 0x20 && u != 0x7F) << byte;
    }
  }
}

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
    if (glyph.size() == 2) code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(glyph[1]) & 0x3Fu);
    if (glyph.size() == 3)
      code = ((lead & 0x0Fu) << 12) | ((static_cast<unsigned char>(glyph[1]) & 0x3Fu) << 6) |
             (static_cast<unsigned char>(glyph[2]) & 0x3Fu);
    EXPECT_EQ(Cp437FromUnicode(code), byte);
  }
}

// Outside UTF-8: what the codeset has is shown and typed as itself.
TEST(TerminalCharset, ALatinCodesetMeetsCodePage437) {
  const TerminalCharset latin1 = TerminalCharset::ForCodeset("ISO-8859-1");
  EXPECT_FALSE(latin1.utf8());
  EXPECT_EQ(latin1.Glyph('A'), "A");
  EXPECT_EQ(latin1.Glyph(0x82), "\xe9");  // e acute
  EXPECT_EQ(latin1.Glyph(0xE1), "\xdf");  // sharp s
  EXPECT_EQ(latin1.Glyph(0xFF), "\xa0");  // no-break space
  EXPECT_EQ(latin1.Glyph(0xC9), "?");     // box drawing
  EXPECT_EQ(latin1.Glyph(0x01), "?");     // the smiley
  EXPECT_EQ(latin1.Typed(0xE9), 0x82);
  EXPECT_EQ(latin1.Typed(0xDF), 0xE1);
  EXPECT_EQ(latin1.Typed(0xA4), std::nullopt);  // currency sign
  EXPECT_EQ(latin1.Typed('a'), std::nullopt) << "ASCII is the decoder's own";
}

TEST(TerminalCharset, NamesOfUtf8AndOfNothingKnown) {
  EXPECT_TRUE(TerminalCharset::ForCodeset("UTF-8").utf8());
  EXPECT_EQ(TerminalCharset::ForCodeset("UTF-8").Glyph(0x82), "\u00e9");
  const TerminalCharset unknown = TerminalCharset::ForCodeset("NO-SUCH-CODESET");
  EXPECT_FALSE(unknown.utf8());
  EXPECT_EQ(unknown.Glyph(0x82), "?");
  EXPECT_EQ(unknown.Typed(0xE9), std::nullopt);
}

// A glyph is one byte that the terminal shows, whatever the codeset: no C0
// or C1 control (an xterm takes 0x9B as CSI), no shift sequence.
TEST(TerminalCharset, NoGlyphIsAControlCodeInAnyCodeset) {
  for (const char* codeset : {"ANSI_X3.4-1968", "ISO-8859-1", "ISO-8859-15", "CP1252", "KOI8-R", "IBM437",
                              "EUC-JP", "ISO-2022-JP", "NO-SUCH-CODESET"}) {
    const TerminalCharset charset = TerminalCharset::ForCodeset(codeset);
    for (int byte = 0; byte < 256; ++byte) {
      const std::string_view glyph = charset.Glyph(static_cast<std::uint8_t>(byte));
      ASSERT_EQ(glyph.size(), 1u) << codeset << " " << byte;
      const auto shown = static_cast<unsigned char>(glyph[0]);
      EXPECT_TRUE((shown >= 0x20 && shown < 0x7F) || shown >= 0xA0) << codeset << " " << byte;
    }
  }
}

// The operator sees what was typed: a character taken through an alias is
// shown as typed. (Codes 0x80-0x9F are never shown: terminals may take
// them for C1 controls.)
TEST(TerminalCharset, WhatIsTypedIsShown) {
  for (const char* codeset : {"ISO-8859-1", "ISO-8859-15", "CP1252", "KOI8-R", "IBM437"}) {
    const TerminalCharset charset = TerminalCharset::ForCodeset(codeset);
    for (int byte = 0xA0; byte <= 0xFF; ++byte) {
      const std::optional<std::uint8_t> typed = charset.Typed(static_cast<std::uint8_t>(byte));
      if (typed) {
        EXPECT_NE(charset.Glyph(*typed), "?") << codeset << " " << byte;
      }
    }
  }
  const TerminalCharset latin1 = TerminalCharset::ForCodeset("ISO-8859-1");
  EXPECT_EQ(latin1.Typed(0xD8), 0xED);
  EXPECT_EQ(latin1.Glyph(0xED), "\xd8") << "O with stroke, as typed";
}

TEST(TerminalCharset, CodePage437ItselfTypesEveryHighByteAsItIs) {
  const TerminalCharset cp437 = TerminalCharset::ForCodeset("IBM437");
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    EXPECT_EQ(cp437.Typed(static_cast<std::uint8_t>(byte)), byte);
    if (byte >= 0xA0) {
      EXPECT_EQ(cp437.Glyph(static_cast<std::uint8_t>(byte)), std::string(1, static_cast<char>(byte)));
    }
  }
}

}  // namespace
}  // namespace labels::text
