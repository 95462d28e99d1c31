#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/code_page.h"

namespace labels::listing {

// Longest label line, as the dialogue takes one.
inline constexpr std::size_t kLongestLine = 255;

// The characters of the printer's code page: its name for the messages,
// the byte of a character, and the character each byte shows.
struct PrinterCharacters {
  std::string name;  // "code page 437"
  std::function<std::optional<std::uint8_t>(std::uint32_t)> byte_for;
  std::function<std::string_view(std::uint8_t)> glyph;
};

// The characters of one of the printer's code pages.
PrinterCharacters CodePageCharacters(text::CodePage page);

// What happens to a character the code page lacks.
enum class MissingCharacters { Refuse, Replace };

// What is wrong with a line of the list, and where in its UTF-8 text.
struct LineFault {
  std::size_t offset;
  std::string reason;
  bool missing_character = false;  // one the code page lacks
};

// A piece of a label line in the printer's bytes, each character its
// byte by the code page's table (code page 437's is the one typed keys
// use), the length not checked. Bytes that are not UTF-8 and control
// characters are refused; every character the code page lacks is a fault
// of its own (or, when replaced, counted); the first other fault ends the
// conversion.
struct ConvertedText {
  std::string bytes;
  std::vector<LineFault> faults;
  std::size_t replaced = 0;
};

ConvertedText ConvertText(std::string_view utf8, const PrinterCharacters& characters,
                          MissingCharacters missing);
// The same, its bytes added to those text holds, its faults and
// replacements to text's: a label's line is made without a copy.
void ConvertTextOnto(std::string_view utf8, const PrinterCharacters& characters,
                     MissingCharacters missing, ConvertedText& text);

// The reason a label line of length characters is refused, if it is: one
// wider than the label (width columns), or than a label line holds.
std::optional<std::string> LengthFault(std::size_t length, std::size_t width = kLongestLine);

}  // namespace labels::listing
