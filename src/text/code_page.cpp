/*
 * Translates between Unicode characters and the bytes of the printer's code pages. For each page
 * but 437, the compiler turns a list of 128 characters into two tables, one indexed by byte and
 * one sorted by character. Both lookups first ask for the page's tables; a null answer sends them
 * to the code page 437 functions instead. Bytes below 0x80 are not in the tables, so each lookup
 * deals with them separately.
 */
#include "text/code_page.h"

#include <algorithm>
#include <utility>

#include "text/cp437.h"
#include "text/utf8_glyph.h"

namespace labels::text {

namespace {

// The characters of bytes 0x80-0xFF.
using HighHalf = std::array<char16_t, 128>;

#include "text/code_page_tables.inc"

constexpr std::uint8_t kFirstHighByte = 0x80;

struct CharacterByte {
  char16_t code_point;
  std::uint8_t byte;
  // Compares the character alone, so a search key can carry any byte.
  constexpr bool operator<(const CharacterByte& other) const {
    return code_point < other.code_point;
  }
};

// One code page's high half both ways: glyphs by byte, bytes by character
// (sorted, for a binary search).
struct HighHalfTables {
  std::array<Utf8Glyph, 128> glyphs{};
  std::array<CharacterByte, 128> bytes{};
};

constexpr HighHalfTables MakeTables(const HighHalf& half) {
  HighHalfTables tables;
  for (std::size_t i = 0; i < half.size(); ++i) {
    tables.glyphs[i] = EncodeUtf8(half[i]);
    // The byte must be stored before the sort, which loses the position: index 0x55 is kept as
    // byte 0xD5.
    tables.bytes[i] = {half[i], static_cast<std::uint8_t>(kFirstHighByte + i)};
  }
  std::sort(tables.bytes.begin(), tables.bytes.end());
  return tables;
}

constexpr HighHalfTables kTables850 = MakeTables(kCp850);
constexpr HighHalfTables kTables858 = MakeTables(kCp858);
constexpr HighHalfTables kTables852 = MakeTables(kCp852);
constexpr HighHalfTables kTables866 = MakeTables(kCp866);

// Each character once in each table, or the search would find either byte.
constexpr bool Distinct(const HighHalfTables& tables) {
  // The entries are sorted, so equal characters would be neighbours.
  for (std::size_t i = 1; i < tables.bytes.size(); ++i) {
    if (tables.bytes[i - 1].code_point == tables.bytes[i].code_point) return false;
  }
  return true;
}
static_assert(Distinct(kTables850) && Distinct(kTables858) && Distinct(kTables852) &&
              Distinct(kTables866));

// Code page 437 has tables of its own; nothing for it here.
const HighHalfTables* TablesOf(CodePage page) {
  switch (page) {
    case CodePage::Cp437: return nullptr;
    case CodePage::Cp850: return &kTables850;
    case CodePage::Cp858: return &kTables858;
    case CodePage::Cp852: return &kTables852;
    case CodePage::Cp866: return &kTables866;
  }
  return nullptr;
}

bool IsPrintableAscii(std::uint32_t code_point) { return code_point >= 0x20 && code_point < 0x7F; }

}  // namespace

std::string CodePageNumber(CodePage page) {
  return std::to_string(static_cast<std::uint16_t>(page));
}

std::optional<CodePage> CodePageOfNumber(std::string_view number) {
  for (const CodePage page : kCodePages) {
    // The text must match exactly: "0850" or " 850" finds no page.
    if (CodePageNumber(page) == number) return page;
  }
  return std::nullopt;
}

std::optional<std::uint8_t> CodePageByte(CodePage page, std::uint32_t code_point) {
  const HighHalfTables* tables = TablesOf(page);
  if (tables == nullptr) return Cp437FromUnicode(code_point);
  if (IsPrintableAscii(code_point)) return static_cast<std::uint8_t>(code_point);
  // The key below holds 16 bits: 0x100E9 would be cut to 0x00E9.
  if (code_point > 0xFFFF) return std::nullopt;
  const CharacterByte wanted{static_cast<char16_t>(code_point), 0};
  const auto* found = std::lower_bound(tables->bytes.begin(), tables->bytes.end(), wanted);
  // The search stops at the first character not below the wanted one, which may be a larger one or
  // the end.
  if (found == tables->bytes.end() || found->code_point != code_point) return std::nullopt;
  return found->byte;
}

std::string_view CodePageGlyphUtf8(CodePage page, std::uint8_t byte) {
  const HighHalfTables* tables = TablesOf(page);
  if (tables == nullptr || byte < kFirstHighByte) return Cp437GlyphUtf8(byte);
  // A reference into the static table, since a view into a local copy would dangle after the
  // return.
  const Utf8Glyph& glyph = tables->glyphs[byte - kFirstHighByte];
  return GlyphText(glyph);
}

}  // namespace labels::text
