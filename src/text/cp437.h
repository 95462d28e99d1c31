#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace labels::text {

// The UTF-8 form of the code page 437 glyph of a byte, controls included
// (0x01 is a smiley, 0x0D a musical note, 0x00 and 0xFF show as blanks).
std::string_view Cp437GlyphUtf8(std::uint8_t byte);

// The code page 437 byte whose glyph is this Unicode character, if any.
// Characters 0x20-0x7E map to themselves; of the glyphs of the control
// codes only the smiley (0x01) and the house (0x7F) are typed as characters.
std::optional<std::uint8_t> Cp437FromUnicode(std::uint32_t code_point);

// The terminal's characters, as the locale's codeset names them, against
// code page 437: UTF-8, or a codeset converted with iconv once, when made.
// A typed byte or a glyph that the other side lacks has no counterpart.
class TerminalCharset {
 public:
  static TerminalCharset Utf8();
  // Printable ASCII alone, as in the C locale.
  static TerminalCharset Ascii();
  // A name as nl_langinfo(CODESET) gives it. Only characters of one byte
  // are converted; a codeset that iconv does not know is taken as ASCII.
  static TerminalCharset ForCodeset(const char* codeset);

  bool utf8() const { return utf8_; }
  // What shows the glyph of a code page 437 byte: never a control code,
  // and '?' where the codeset has no such character.
  std::string_view Glyph(std::uint8_t byte) const;
  // The code page 437 byte for a typed byte 0x80-0xFF (not UTF-8).
  std::optional<std::uint8_t> Typed(std::uint8_t byte) const;

 private:
  TerminalCharset() = default;
  void ShowWhatIsTyped();

  bool utf8_ = false;
  std::array<char, 256> shown_{};
  std::array<std::uint8_t, 128> typed_{};  // 0: no code page 437 byte
};

}  // namespace labels::text
