/*
 * Turns UTF-8 list text into the one-byte characters of a printer's code page and words the
 * reasons a line is refused. ConvertTextOnto walks the text from left to right: runs of printable
 * ASCII are copied whole, and any other character is decoded, checked for control codes and looked
 * up through the functions held in PrinterCharacters. Bytes, faults and the replacement count pile
 * up in the caller's ConvertedText, so several pieces can build one line. Length is judged apart,
 * by LengthFault, from a count the caller supplies.
 */
#include "listing/line_conversion.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "text/code_page.h"
#include "text/nearest_form.h"
#include "text/quoting.h"

namespace labels::listing {

namespace {

// The default value doubles as the failure result, so length has to be tested before it is added
// to an offset.
struct Decoded {
  std::uint32_t code_point = 0;
  std::size_t length = 0;  // 0: not valid UTF-8 here
};

// char may be signed, and then 0xE9 would compare as a negative number in the range tests.
std::uint8_t ByteAt(std::string_view text, std::size_t i) {
  return static_cast<std::uint8_t>(text[i]);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
Decoded DecodeAt(std::string_view text, std::size_t at) {
  const std::uint8_t lead = ByteAt(text, at);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  std::uint32_t code = 0;
  std::uint32_t lowest = 0;
  // C0 and C1 could only begin overlong forms and F5 upwards would pass U+10FFFF, so these leads
  // end in the else branch, as do stray continuation bytes 80 to BF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u, lowest = 0x10000;
  } else {
    return {};
  }
  if (at + length > text.size()) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const std::uint8_t next = ByteAt(text, at + i);
    if ((next & 0xC0) != 0x80) return {};
    code = (code << 6) | (next & 0x3Fu);
  }
  // The lead byte alone does not rule out everything: E0 80 80 decodes to 0, below its lowest of
  // 0x800, and F4 90 80 80 to 0x110000. A good sequence such as E2 82 AC gives 0x20AC.
  if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {code, length};
}

bool IsControl(std::uint32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// Characters that would not show, or would turn the text around them, in
// a message on a terminal: named by their number instead.
bool IsInvisible(std::uint32_t code) {
  return (code >= 0x200B && code <= 0x200F) || (code >= 0x2028 && code <= 0x202E) ||
         (code >= 0x2060 && code <= 0x206F) || code == 0xFEFF;
}

std::string CodePointName(std::uint32_t code) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "U+%04X", static_cast<unsigned>(code));
  return text.data();
}

std::string HexByte(std::uint8_t byte) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "0x%02X", static_cast<unsigned>(byte));
  return text.data();
}

std::string Quoted(std::string_view utf8) { return text::InQuotes(utf8); }

std::string Shown(std::string_view utf8, std::uint32_t code) {
  return IsInvisible(code) ? CodePointName(code) : Quoted(utf8);
}

// The control code whose glyph this character is, if any.
std::optional<std::uint8_t> ControlGlyphByte(std::string_view utf8,
                                             const PrinterCharacters& characters) {
  constexpr std::uint8_t kFirstPrintable = 0x20;
  for (std::uint8_t byte = 0; byte < kFirstPrintable; ++byte) {
    if (characters.glyph(byte) == utf8) return byte;
  }
  return std::nullopt;
}

std::string NoByteReason(std::string_view utf8, std::uint32_t code,
                         const PrinterCharacters& characters) {
  // Asked first, since such a character does have a glyph in the code page and "has no character"
  // would be untrue of it.
  if (const std::optional<std::uint8_t> control = ControlGlyphByte(utf8, characters)) {
    return Quoted(utf8) + " would reach the printer as control code " + HexByte(*control);
  }
  return Shown(utf8, code) + " has no " + characters.name + " character";
}

std::string ControlReason(std::uint32_t code) {
  return std::string("control character ").append(CodePointName(code)) +
         " cannot be printed on a label";
}

std::string LengthReason(std::size_t length, std::size_t width) {
  const std::string has = "line has " + std::to_string(length) + " characters; ";
  // LengthFault has already cut width to kLongestLine, so this branch means that the line limit,
  // not the label, was the tighter bound.
  if (width >= kLongestLine) return has + "a label line holds at most " + std::to_string(kLongestLine);
  return has + "the label is " + std::to_string(width) + " columns wide";
}

// A nearest form, every character of which the code page has.
void AppendInCodePage(std::string_view utf8, const PrinterCharacters& characters,
                      std::string& bytes) {
  for (std::size_t at = 0; at < utf8.size();) {
    // Relies on utf8 being valid and on each character having a byte: the optional is dereferenced
    // untested, and a length of 0 would never move at forward.
    const Decoded decoded = DecodeAt(utf8, at);
    bytes.push_back(static_cast<char>(*characters.byte_for(decoded.code_point)));
    at += decoded.length;
  }
}

}  // namespace

PrinterCharacters CodePageCharacters(text::CodePage page) {
  // The lambdas hold page by value, so the result can outlive this call.
  return {"code page " + text::CodePageNumber(page),
          [page](std::uint32_t code) { return text::CodePageByte(page, code); },
          [page](std::uint8_t byte) { return text::CodePageGlyphUtf8(page, byte); }};
}

ConvertedText ConvertText(std::string_view utf8, const PrinterCharacters& characters,
                          MissingCharacters missing) {
  ConvertedText text;
  ConvertTextOnto(utf8, characters, missing, text);
  return text;
}

void ConvertTextOnto(std::string_view utf8, const PrinterCharacters& characters,
                     MissingCharacters missing, ConvertedText& text) {
  text.bytes.reserve(text.bytes.size() + utf8.size());
  const text::CharacterTest has = [&](std::uint32_t code) {
    return characters.byte_for(code).has_value();
  };
  for (std::size_t at = 0; at < utf8.size();) {
    // Printable ASCII is its own byte in every code page the printer
    // takes, and most of any list.
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    // One comparison covers 0x20 to 0x7E: a smaller byte wraps round to a huge unsigned value, and
    // 0x7F gives 0x5F, just outside.
    std::size_t run = at;
    while (run < utf8.size() && static_cast<unsigned>(bytes[run] - 0x20) < 0x5Fu) ++run;
    if (run > at) {
      text.bytes.append(utf8.substr(at, run - at));
      at = run;
      continue;
    }
    const Decoded decoded = DecodeAt(utf8, at);
    if (decoded.length == 0) {
      // The offset counts from the start of this call's utf8, not from the start of the line
      // gathered in text.
      text.faults.push_back({at, "byte " + HexByte(ByteAt(utf8, at)) + " is not valid UTF-8"});
      return;
    }
    if (IsControl(decoded.code_point)) {
      text.faults.push_back({at, ControlReason(decoded.code_point)});
      return;
    }
    // The smiley and the house come out as bytes 1 and 127, as typed.
    if (const std::optional<std::uint8_t> byte = characters.byte_for(decoded.code_point)) {
      text.bytes.push_back(static_cast<char>(*byte));
    } else if (missing == MissingCharacters::Replace) {
      // The has test limits the search to characters with a byte, which AppendInCodePage depends
      // on. One character may add several bytes but counts as one replacement.
      AppendInCodePage(text::NearestForm(decoded.code_point, has), characters, text.bytes);
      ++text.replaced;
    } else {
      const std::string_view character = utf8.substr(at, decoded.length);
      // Marked as a missing character and not followed by a return, so one pass reports the later
      // ones too.
      text.faults.push_back({at, NoByteReason(character, decoded.code_point, characters), true});
    }
    at += decoded.length;
  }
}

std::optional<std::string> LengthFault(std::size_t length, std::size_t width) {
  // With width 40 and length 60 the reason names the 40 columns; with width 300 and length 260 it
  // names the limit of 255.
  const std::size_t longest = std::min(width, kLongestLine);
  if (length <= longest) return std::nullopt;
  return LengthReason(length, longest);
}

}  // namespace labels::listing
