/*
 * Checks that an encoding looked up by name maps single bytes to code points, and that names of
 * unsuitable encodings are refused.
 */
#include "text/one_byte_encoding.h"

#include <gtest/gtest.h>

namespace labels::text {
namespace {

TEST(OneByteEncoding, TheCharactersOfItsBytes) {
  struct Case {
    const char* name;
    std::uint8_t byte;
    // Empty for a byte the encoding leaves undefined, such as 0x81 in WINDOWS-1252.
    std::optional<std::uint32_t> code_point;
  };
  const Case cases[] = {
      {"WINDOWS-1252", 'A', 'A'},
      {"WINDOWS-1252", 0xE9, 0x00E9},  // é
      {"WINDOWS-1252", 0x80, 0x20AC},  // €
      {"WINDOWS-1252", 0x93, 0x201C},  // “
      {"WINDOWS-1252", 0x81, std::nullopt},
      {"ISO-8859-15", 0xA4, 0x20AC},
      {"ISO-8859-2", 0xA3, 0x0141},    // Ł
      {"cp1250", 0xF5, 0x0151},        // ő, the name in any case
  };
  for (const Case& c : cases) {
    const std::optional<OneByteEncoding> encoding = OneByteEncoding::Named(c.name);
    // Stops before the optional is dereferenced below.
    ASSERT_TRUE(encoding) << c.name;
    EXPECT_EQ(encoding->CodePoint(c.byte), c.code_point) << c.name << " " << int{c.byte};
  }
}

TEST(OneByteEncoding, OnlyOneByteEncodingsOverAscii) {
  // EBCDIC-US does use one byte per character, but its letters are not at their ASCII places, so
  // it is refused like the multi-byte encodings.
  for (const char* name : {"NO-SUCH-ENCODING", "UTF-8", "UTF-16", "UTF-16LE", "SHIFT_JIS",
                           "EBCDIC-US", ""}) {
    EXPECT_FALSE(OneByteEncoding::Named(name)) << name;
  }
}

}  // namespace
}  // namespace labels::text
