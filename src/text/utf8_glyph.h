#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace labels::text {

// A character of the Basic Multilingual Plane as UTF-8, made at compile
// time for the glyph tables: up to 3 bytes, and their count last.
using Utf8Glyph = std::array<char, 4>;

constexpr Utf8Glyph EncodeUtf8(char16_t code) {
  Utf8Glyph out{};
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    out[3] = 1;
  } else if (code < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code >> 6));
    out[1] = static_cast<char>(0x80 | (code & 0x3F));
    out[3] = 2;
  } else {
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    out[3] = 3;
  }
  return out;
}

constexpr std::string_view GlyphText(const Utf8Glyph& glyph) {
  return {glyph.data(), static_cast<std::size_t>(glyph[3])};
}

}  // namespace labels::text
