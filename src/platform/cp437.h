#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace labels::platform {

// The UTF-8 form of the code page 437 glyph of a byte, controls included
// (0x01 is a smiley, 0x0D a musical note, 0x00 and 0xFF show as blanks).
std::string_view Cp437GlyphUtf8(std::uint8_t byte);

// The code page 437 byte whose glyph is this Unicode character, if any.
// Characters 0x20-0x7E map to themselves; of the glyphs of the control
// codes only the smiley (0x01) and the house (0x7F) are typed as characters.
std::optional<std::uint8_t> Cp437FromUnicode(std::uint32_t code_point);

}  // namespace labels::platform
