#include "text/cp437.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "text/utf8_glyph.h"

namespace labels::text {

namespace {

// Unicode code points of the code page 437 glyphs. 0x00 shows as a blank and
// 0xFF as a no-break space, as on the PC's screen.
constexpr std::array<char16_t, 256> kGlyphs{
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr std::array<Utf8Glyph, 256> MakeUtf8Table() {
  std::array<Utf8Glyph, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = EncodeUtf8(kGlyphs[i]);
  return table;
}

constexpr std::array<Utf8Glyph, 256> kUtf8 = MakeUtf8Table();

// Letters that keyboards produce for the same glyph.
struct Alias {
  std::uint32_t code_point;
  std::uint8_t byte;
};
constexpr std::array kAliases{
    Alias{0x03B2, 0xE1},  // beta for sharp s
    Alias{0x03BC, 0xE6},  // mu for micro sign
    Alias{0x2126, 0xEA},  // ohm sign
    Alias{0x2208, 0xEE},  // element of, for epsilon
    Alias{0x00D8, 0xED},  // O with stroke, for phi
    Alias{0x2205, 0xED},  // empty set, for phi
};

constexpr std::array<std::uint8_t, 2> kTypedControlGlyphs{0x01, 0x7F};  // smiley, house

}  // namespace

std::string_view Cp437GlyphUtf8(std::uint8_t byte) {
  const Utf8Glyph& glyph = kUtf8[byte];
  return GlyphText(glyph);
}

namespace {

struct CharacterByte {
  std::uint32_t code_point;
  std::uint8_t byte;
};

// Every character that has a byte, sorted for the lookup: of the control
// glyphs only the typed ones (the others would act as editing keys: a
// heart would be Ctrl-C, the section sign Ctrl-U), then the upper half,
// then the aliases; the first byte found for a character wins.
std::vector<CharacterByte> ReverseTable() {
  std::vector<CharacterByte> table;
  const auto add = [&](std::uint32_t code_point, std::uint8_t byte) {
    for (const CharacterByte& known : table) {
      if (known.code_point == code_point) return;
    }
    table.push_back({code_point, byte});
  };
  for (const std::uint8_t control : kTypedControlGlyphs) add(kGlyphs[control], control);
  for (int byte = 0x80; byte <= 0xFF; ++byte) add(kGlyphs[byte], static_cast<std::uint8_t>(byte));
  for (const Alias& alias : kAliases) add(alias.code_point, alias.byte);
  std::sort(table.begin(), table.end(),
            [](const CharacterByte& a, const CharacterByte& b) { return a.code_point < b.code_point; });
  return table;
}

}  // namespace

std::optional<std::uint8_t> Cp437FromUnicode(std::uint32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<std::uint8_t>(code_point);
  // Made once; a list or a paste asks it of every character.
  static const std::vector<CharacterByte> kTable = ReverseTable();
  const auto found = std::lower_bound(kTable.begin(), kTable.end(), code_point,
                                      [](const CharacterByte& entry, std::uint32_t wanted) {
                                        return entry.code_point < wanted;
                                      });
  if (found == kTable.end() || found->code_point != code_point) return std::nullopt;
  return found->byte;
}

namespace {

constexpr char kUnknownGlyph = '?';
constexpr std::uint8_t kNoByte = 0;

bool IsPrintableAscii(int byte) { return byte >= 0x20 && byte < 0x7F; }

// A byte that a terminal in a one-byte codeset shows as a character:
// neither a C0 nor a C1 control (an xterm takes 0x9B as CSI).
bool IsShowableByte(unsigned char byte) { return byte >= 0xA0 || IsPrintableAscii(byte); }

// One conversion descriptor for the run of a table's making.
class Converter {
 public:
  Converter(const char* to, const char* from) : descriptor_(iconv_open(to, from)) {}
  ~Converter() {
    if (valid()) iconv_close(descriptor_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool valid() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }

  // The whole of in converted, or nothing when any of it has no form there.
  std::optional<std::string> Convert(std::string_view in) {
    iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);  // initial shift state
    std::array<char, 16> out{};
    char* in_at = const_cast<char*>(in.data());
    std::size_t in_left = in.size();
    char* out_at = out.data();
    std::size_t out_left = out.size();
    if (iconv(descriptor_, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1)) {
      return std::nullopt;
    }
    if (iconv(descriptor_, nullptr, nullptr, &out_at, &out_left) == static_cast<std::size_t>(-1)) {
      return std::nullopt;
    }
    return std::string(out.data(), out_at);
  }

 private:
  iconv_t descriptor_;
};

std::optional<std::uint32_t> CodePointOfUtf32(const std::optional<std::string>& utf32) {
  if (!utf32 || utf32->size() != 4) return std::nullopt;
  std::uint32_t code = 0;
  for (int i = 3; i >= 0; --i) code = (code << 8) | static_cast<unsigned char>((*utf32)[i]);
  return code;
}

}  // namespace

TerminalCharset TerminalCharset::Utf8() {
  TerminalCharset charset = Ascii();
  charset.utf8_ = true;
  return charset;
}

TerminalCharset TerminalCharset::Ascii() {
  TerminalCharset charset;
  for (int byte = 0; byte < 256; ++byte) {
    charset.shown_[byte] = IsPrintableAscii(byte) ? static_cast<char>(byte) : kUnknownGlyph;
  }
  return charset;
}

TerminalCharset TerminalCharset::ForCodeset(const char* codeset) {
  if (std::string_view(codeset) == "UTF-8") return Utf8();
  TerminalCharset charset = Ascii();
  Converter to_unicode("UTF-32LE", codeset);
  Converter to_terminal(codeset, "UTF-8");
  if (!to_unicode.valid() || !to_terminal.valid()) return charset;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const char typed = static_cast<char>(byte);
    const std::optional<std::uint32_t> code = CodePointOfUtf32(to_unicode.Convert({&typed, 1}));
    const std::optional<std::uint8_t> cp437 = code ? Cp437FromUnicode(*code) : std::nullopt;
    charset.typed_[byte - 0x80] = cp437.value_or(kNoByte);
  }
  for (int byte = 1; byte < 256; ++byte) {
    if (IsPrintableAscii(byte)) continue;
    const std::optional<std::string> shown = to_terminal.Convert(Cp437GlyphUtf8(static_cast<std::uint8_t>(byte)));
    if (shown && shown->size() == 1 && IsShowableByte(static_cast<unsigned char>((*shown)[0]))) {
      charset.shown_[byte] = (*shown)[0];
    }
  }
  charset.ShowWhatIsTyped();
  return charset;
}

// A character taken through an alias (O with stroke for phi) is shown as
// it was typed where the codeset lacks the glyph itself.
void TerminalCharset::ShowWhatIsTyped() {
  for (int byte = 0xA0; byte <= 0xFF; ++byte) {
    const std::uint8_t cp437 = typed_[byte - 0x80];
    if (cp437 != kNoByte && shown_[cp437] == kUnknownGlyph) shown_[cp437] = static_cast<char>(byte);
  }
}

std::string_view TerminalCharset::Glyph(std::uint8_t byte) const {
  if (utf8_) return Cp437GlyphUtf8(byte);
  return {&shown_[byte], 1};
}

std::optional<std::uint8_t> TerminalCharset::Typed(std::uint8_t byte) const {
  if (byte < 0x80 || typed_[byte - 0x80] == kNoByte) return std::nullopt;
  return typed_[byte - 0x80];
}

}  // namespace labels::text
