/*
 * Checks the replacement text that NearestForm gives for a character, with the target character
 * set passed in as a predicate over code points. The same characters are asked for under code page
 * 437 and under plain ASCII, so the two expected columns show how the answer follows the set.
 */
#include "text/nearest_form.h"

#include <gtest/gtest.h>

#include "text/cp437.h"

namespace labels::text {
namespace {

bool InCodePage437(std::uint32_t code_point) { return Cp437FromUnicode(code_point).has_value(); }
bool PrintableAscii(std::uint32_t code_point) { return code_point >= 0x20 && code_point < 0x7F; }

TEST(NearestForm, TheFormTheCharacterSetHas) {
  struct Case {
    std::uint32_t code_point;
    std::string in_437;
    std::string in_ascii;
  };
  // For ǖ, 437 has ü and takes it, while ASCII has to go on to u. An empty form drops the
  // character, as for the soft hyphen, whereas "?" means that no form was found.
  const Case cases[] = {
      {0x0141, "L", "L"},              // Ł
      {0x0151, "o", "o"},              // ő
      {0x00F8, "o", "o"},              // ø
      {0x00E3, "a", "a"},              // ã
      {0x201C, "\"", "\""},            // “
      {0x2019, "'", "'"},              // ’
      {0x2013, "-", "-"},              // –
      {0x20AC, "EUR", "EUR"},          // €
      {0x2026, "...", "..."},          // …
      {0x01D6, "\u00FC", "u"},         // ǖ: ü where the code page has it
      {0x1EC7, "\u00EA", "e"},         // ệ
      {0x00E9, "e", "e"},              // é: asked only where it is missing
      {0xFB01, "fi", "fi"},            // ﬁ
      {0xFF21, "A", "A"},              // Ａ
      {0x00AD, "", ""},                // soft hyphen
      {0x3042, "?", "?"},              // あ
      {0x0416, "?", "?"},              // Ж
      {0x1F600, "?", "?"},             // an emoji
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NearestForm(c.code_point, InCodePage437), c.in_437) << std::hex << c.code_point;
    EXPECT_EQ(NearestForm(c.code_point, PrintableAscii), c.in_ascii) << std::hex << c.code_point;
  }
}

TEST(NearestForm, AFormTheSetLacksIsNoForm) {
  const CharacterTest digits_only = [](std::uint32_t c) { return c >= '0' && c <= '9'; };
  EXPECT_EQ(NearestForm(0x20AC, digits_only), "?");
  // The form counts as a whole: the digits 3 and 4 pass, but the slash does not, so no part of it
  // is used.
  EXPECT_EQ(NearestForm(0x00BE, digits_only), "?");  // ¾ is 3/4
}

TEST(NearestForm, EveryPlainFormIsPrintableAscii) {
  // The range takes in the surrogates 0xD800 to 0xDFFF too, so they must also give a printable or
  // empty form.
  for (std::uint32_t code = 0xA0; code < 0x10000; ++code) {
    const std::string form = NearestForm(code, PrintableAscii);
    for (char c : form) EXPECT_TRUE(PrintableAscii(static_cast<unsigned char>(c))) << code;
  }
}

}  // namespace
}  // namespace labels::text
