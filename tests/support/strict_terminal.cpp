/*
 * Plays a terminal that accepts a narrow set of output bytes and names the first thing it objects
 * to, so that a renderer's output can be checked without a real screen. Take walks the bytes and
 * passes escape sequences to Sequence and Apply, line feeds to LineFeed and text to Glyph, which
 * change a shared grid of cells, cursor, rendition and scroll region. Garble marks that state
 * unknown, and operations that rely on an unknown part are faults until the output sets it again.
 * Differences then compares the grid and cursor with the view that should be shown. An empty
 * string means success throughout.
 */
#include "support/strict_terminal.h"

#include <algorithm>
#include <array>

#include "text/cp437.h"

namespace labels::testing {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
// Grey on black as a PC attribute: the foreground is in the low three bits, 0x08 makes it bright,
// 0x70 holds the background and 0x80 is blink.
constexpr int kNormal = 0x07;

// The PC colour number of an SGR colour number (SGR red = 1, PC red = 4).
int PcColour(int sgr) {
  // The two orders swap the lowest and the highest bit: SGR yellow 3 becomes 6 and SGR blue 4
  // becomes 1.
  constexpr std::array<int, 8> kPc = {0, 4, 2, 6, 1, 5, 3, 7};
  return kPc[sgr & 7];
}

int Parameter(const std::vector<int>& params, std::size_t index, int fallback) {
  // A zero counts as missing, so ESC[H and ESC[0;0H both mean row 1, column 1.
  return index < params.size() && params[index] > 0 ? params[index] : fallback;
}

// The length of the UTF-8 character at the start, or 0 when ill-formed.
std::size_t Utf8Length(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  // Leads from 0x80 to 0xC1 give 0: they are continuation bytes or would start an overlong
  // two-byte form. The caller must pass at least one byte.
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || length > bytes.size() || lead > 0xF4) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

bool IsC1(std::string_view glyph) {
  // U+0080 to U+009F are written C2 80 to C2 9F, and a terminal may act on them as controls. The
  // no-break space, C2 A0, is just past the range and stays a glyph.
  return glyph.size() == 2 && static_cast<unsigned char>(glyph[0]) == 0xC2 &&
         static_cast<unsigned char>(glyph[1]) < 0xA0;
}

std::uint32_t Packed(std::string_view glyph) {
  std::uint32_t packed = 0;
  // The first byte goes lowest, so é, C3 A9, packs to 0xA9C3. A UTF-8 character has at most four
  // bytes and fits the 32 bits; an ASCII glyph packs to its own code.
  for (std::size_t i = 0; i < glyph.size(); ++i) packed |= static_cast<std::uint32_t>(static_cast<unsigned char>(glyph[i])) << (8 * i);
  return packed;
}

using GlyphTable = std::array<std::uint32_t, 256>;

GlyphTable MakeGlyphs(bool utf8) {
  GlyphTable glyphs{};
  for (int c = 0; c < 256; ++c) {
    // Outside UTF-8 the bytes that are not printable ASCII are expected on the screen as '?'.
    const char ascii = c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '?';
    glyphs[c] = utf8 ? Packed(text::Cp437GlyphUtf8(static_cast<std::uint8_t>(c))) : Packed({&ascii, 1});
  }
  return glyphs;
}

std::uint32_t ExpectedGlyph(bool utf8, std::uint8_t byte) {
  static const GlyphTable kUtf8 = MakeGlyphs(true);
  static const GlyphTable kAscii = MakeGlyphs(false);
  return (utf8 ? kUtf8 : kAscii)[byte];
}

// Below any row index, so it cannot be taken for a real bottom row.
constexpr int kRegionUnknown = -1;

}  // namespace

StrictTerminal::StrictTerminal(bool utf8, int rows, int columns)
    : utf8_(utf8), rows_(rows), columns_(columns),
      cells_(static_cast<std::size_t>(rows) * columns), region_bottom_(kRegionUnknown) {}

// The region too is not known: the renderer must set it before it counts
// on it.
void StrictTerminal::Garble() {
  std::fill(cells_.begin(), cells_.end(), Shown{});
  cursor_known_ = false;
  // A negative attribute makes Glyph refuse text until a rendition has been sent.
  attribute_ = -1;
  region_bottom_ = kRegionUnknown;
}

void StrictTerminal::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  // Cells laid out for the old width would sit in wrong places, so the grid is built anew; Garble
  // then forgets the cursor, the rendition and the region.
  cells_.assign(static_cast<std::size_t>(rows) * columns, Shown{});
  Garble();
}

// Stops at the first fault and leaves the changes made up to there. Nothing half read is kept
// between calls: a sequence or a UTF-8 character split over two calls is a fault. The position in
// the message is where reading stopped, which for a sequence that was read whole is just after it.
std::string StrictTerminal::Take(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    std::string fault;
    if (byte == kEsc) {
      fault = Sequence(bytes, at);
    } else if (byte == '\r') {
      ++at;
      if (!cursor_known_) fault = "CR with the cursor row unknown";
      column_ = 0;
      // A CR also ends the state after the last column, so a line feed may follow it.
      after_last_column_ = false;
    } else if (byte == '\n') {
      ++at;
      fault = LineFeed();
    } else if (byte < 0x20 || byte == 0x7F) {
      fault = "a control byte " + std::to_string(byte);
    } else {
      fault = Glyph(bytes, at);
    }
    if (!fault.empty()) return fault + " at byte " + std::to_string(at);
  }
  return {};
}

// CSI, an optional '?', digits and ';', an optional space, a final byte.
std::string StrictTerminal::Sequence(std::string_view bytes, std::size_t& at) {
  ++at;
  if (at >= bytes.size() || bytes[at] != '[') return "ESC not followed by [";
  ++at;
  const bool private_marker = at < bytes.size() && bytes[at] == '?';
  if (private_marker) ++at;
  std::vector<int> params;
  bool digits = false;
  int value = 0;
  for (; at < bytes.size() && ((bytes[at] >= '0' && bytes[at] <= '9') || bytes[at] == ';'); ++at) {
    if (bytes[at] == ';') {
      params.push_back(digits ? value : 0);
      value = 0;
      digits = false;
    } else {
      // The cap keeps a long run of digits from overflowing the int; 100000 is still far off any
      // usual screen.
      value = std::min(value * 10 + (bytes[at] - '0'), 100000);
      digits = true;
    }
  }
  // The last parameter has no ';' after it and is added here. ESC[m gives an empty list, ESC[;5H
  // gives 0 and 5, and ESC[3;m gives 3 and 0.
  if (digits || !params.empty()) params.push_back(digits ? value : 0);
  const bool space = at < bytes.size() && bytes[at] == ' ';
  if (space) ++at;
  if (at >= bytes.size()) return "an unfinished sequence";
  const char final = bytes[at++];
  if (final < 0x40 || final > 0x7E) return "a sequence with a bad final byte";
  return Apply(final, private_marker, space, params);
}

std::string StrictTerminal::Apply(char final, bool private_marker, bool space,
                                  const std::vector<int>& params) {
  // The cursor style sequence is let through without effect, since the model holds whether the
  // cursor is visible but not its shape.
  if (space) return final == 'q' && !private_marker ? "" : "an unknown sequence with a space";
  if (private_marker) {
    const int mode = Parameter(params, 0, 0);
    if (params.size() != 1) return "a private sequence with other than one parameter";
    if ((final == 'h' || final == 'l') && mode == 25) {
      cursor_visible_ = final == 'h';
      return {};
    }
    // Auto-wrap may only be turned off: Glyph keeps the cursor in the last column and has no
    // wrapping to the next row.
    if ((final == 'h' || final == 'l') && mode == 7) return final == 'l' ? "" : "auto-wrap on";
    if (final == 'c' && (mode == 0 || mode == 2 || mode == 4)) return {};
    return "an unknown private sequence";
  }
  const int n = Parameter(params, 0, 1);
  switch (final) {
    case 'H':
      // Real terminals tend to clamp such a position to the edge, which would hide a wrong size in
      // the renderer, so here it is a fault.
      if (Parameter(params, 0, 1) > rows_ || Parameter(params, 1, 1) > columns_) {
        return "a position off the screen";
      }
      row_ = Parameter(params, 0, 1) - 1;
      column_ = Parameter(params, 1, 1) - 1;
      cursor_known_ = true;
      after_last_column_ = false;
      return {};
    case 'G':
      if (!cursor_known_) return "a column move with the row unknown";
      if (n > columns_) return "a column off the screen";
      column_ = n - 1;
      after_last_column_ = false;
      return {};
    case 'A': return MoveBy(-n, 0);
    case 'B': return MoveBy(n, 0);
    case 'C': return MoveBy(0, n);
    case 'D': return MoveBy(0, -n);
    case 'J':
      // Clearing the whole screen does not depend on the cursor, so it is allowed while that is
      // unknown and does not move it.
      if (Parameter(params, 0, 0) == 2) {
        for (int row = 0; row < rows_; ++row) Erase(row, 0, columns_);
        return {};
      }
      if (!params.empty() || !cursor_known_ || after_last_column_) return "an erase below where the cursor is not known";
      Erase(row_, column_, columns_);
      for (int row = row_ + 1; row < rows_; ++row) Erase(row, 0, columns_);
      return {};
    case 'K':
      if (!params.empty() || !cursor_known_) return "an erase of the row where it is not known";
      Erase(row_, column_, columns_);
      return {};
    case '@':
    case 'P': {
      if (!cursor_known_ || after_last_column_) return "a shift where the cursor is not known";
      if (!InRegion(row_)) return "a cell shift outside the scroll region";
      const auto row = cells_.begin() + static_cast<std::ptrdiff_t>(row_) * columns_;
      // Cells pushed past the right edge are lost: in 80 columns with column_ at 78, a count of 5
      // becomes 2. The shift leaves the vacated cells with no defined content, so the Erase after
      // it has to cover exactly those.
      const int count = std::min(n, columns_ - column_);
      if (final == '@') {
        std::shift_right(row + column_, row + columns_, count);
        Erase(row_, column_, column_ + count);
      } else {
        std::shift_left(row + column_, row + columns_, count);
        Erase(row_, columns_ - count, columns_);
      }
      return {};
    }
    case 'M':
    case 'L': return ShiftLines(final, n);
    case 'r': return SetRegion(params);
    case 'm': return Rendition(params);
    default: return std::string("an unknown sequence ending in ") + final;
  }
}

std::string StrictTerminal::MoveBy(int rows, int columns) {
  if (!cursor_known_) return "a relative move with the cursor unknown";
  // After a glyph in the last column, terminals disagree on where a sideways move starts from.
  // Moves up and down keep the column and are allowed.
  if (columns != 0 && after_last_column_) return "a sideways move after the last column";
  const int row = row_ + rows;
  const int column = column_ + columns;
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return "a move off the screen";
  // A terminal may stop such a move at the region's margin, so both ends must lie on the same side
  // of it. With region_bottom_ at 22, going from row 22 to row 23 is refused.
  if (rows != 0 && (region_bottom_ == kRegionUnknown || (row_ <= region_bottom_) != (row <= region_bottom_))) {
    return "a move up or down across the scroll region's bottom, or with the region unknown";
  }
  row_ = row;
  column_ = column;
  return {};
}

// Only regions from the top row, as the renderer sets them. Homes the cursor.
std::string StrictTerminal::SetRegion(const std::vector<int>& params) {
  const int top = Parameter(params, 0, 1);
  const int bottom = Parameter(params, 1, rows_);
  const bool whole_screen = params.empty();
  // With no parameters the region is the whole screen. Otherwise both must be given, as in 1;24 on
  // 25 rows, which sets region_bottom_ to 23; a region of one row is refused.
  if (!whole_screen && (params.size() != 2 || top != 1 || bottom > rows_ || bottom < 2)) {
    return "a scroll region the renderer does not set";
  }
  region_top_ = 0;
  region_bottom_ = bottom - 1;
  row_ = column_ = 0;
  // Setting the region homes the cursor, so its place is known from here on even if it was not
  // before.
  cursor_known_ = true;
  after_last_column_ = false;
  return {};
}

// In column 1 only, so that a terminal that adds a CR changes nothing.
std::string StrictTerminal::LineFeed() {
  if (!cursor_known_ || after_last_column_ || column_ != 0) return "a line feed away from column 1";
  if (region_bottom_ == kRegionUnknown) return "a line feed with the scroll region unknown";
  if (row_ == region_bottom_) {
    // At the region's bottom a line feed scrolls the region, which is accepted as long as at least
    // one row below stays in place.
    if (region_bottom_ == rows_ - 1) return "a line feed that scrolls the whole screen";
    ScrollRegionUp(region_top_, 1);
    return {};
  }
  if (row_ + 1 >= rows_) return "a line feed below the screen";
  ++row_;
  return {};
}

std::string StrictTerminal::ShiftLines(char final, int n) {
  // Terminals differ on where the cursor ends up unless it is in column 1.
  if (!cursor_known_ || column_ != 0 || after_last_column_) return "a line shift away from column 1";
  if (region_bottom_ == kRegionUnknown || !InRegion(row_)) return "a line shift outside the scroll region";
  // Limited to the rows from the cursor to the region's bottom: with row_ at 20 and region_bottom_
  // at 23, a count of 10 becomes 4.
  const int count = std::min(n, region_bottom_ + 1 - row_);
  if (final == 'M') {
    ScrollRegionUp(row_, count);
    return {};
  }
  const auto row_start = [this](int row) { return cells_.begin() + static_cast<std::ptrdiff_t>(row) * columns_; };
  // The rows move down onto a range that overlaps their own, so the copy runs from the end; a
  // forward copy would overwrite rows not yet moved. If count covers all the rows, nothing is
  // copied and they are just blanked.
  std::copy_backward(row_start(row_), row_start(region_bottom_ + 1 - count), row_start(region_bottom_ + 1));
  for (int row = row_; row < row_ + count; ++row) Erase(row, 0, columns_);
  return {};
}

// Rows from_row + count to the region's bottom move up by count; blank rows
// come in at the bottom.
void StrictTerminal::ScrollRegionUp(int from_row, int count) {
  const auto row_start = [this](int row) { return cells_.begin() + static_cast<std::ptrdiff_t>(row) * columns_; };
  // Here the target starts before the source, so a forward copy reads each row before it is
  // overwritten.
  std::copy(row_start(from_row + count), row_start(region_bottom_ + 1), row_start(from_row));
  for (int row = region_bottom_ + 1 - count; row <= region_bottom_; ++row) Erase(row, 0, columns_);
}

std::string StrictTerminal::Rendition(const std::vector<int>& params) {
  if (params.empty()) {
    attribute_ = kNormal;
    return {};
  }
  // Each rendition has to be complete in itself, so the result never depends on what was set
  // before.
  if (params[0] != 0) return "a rendition that does not start from 0";
  int attribute = kNormal;
  for (std::size_t i = 1; i < params.size(); ++i) {
    const int p = params[i];
    if (p == 1) {
      attribute |= 0x08;
    } else if (p == 5) {
      attribute |= 0x80;
    } else if (p >= 30 && p <= 37) {
      // For 0;1;33;44 the attribute goes 0x07, 0x0F with the bright bit, 0x0E with yellow as 6,
      // and 0x1E with blue as 1 in the background. The masks keep the bright and blink bits
      // whatever the order of the parameters.
      attribute = (attribute & ~0x07) | PcColour(p - 30);
    } else if (p >= 40 && p <= 47) {
      attribute = (attribute & ~0x70) | (PcColour(p - 40) << 4);
    } else {
      return "an unknown rendition " + std::to_string(p);
    }
  }
  // Stored only once all parameters are accepted; a fault leaves the old rendition in force.
  attribute_ = attribute;
  return {};
}

std::string StrictTerminal::Glyph(std::string_view bytes, std::size_t& at) {
  std::size_t length = 1;
  if (utf8_) {
    length = Utf8Length(bytes.substr(at));
    if (length == 0) return "ill-formed UTF-8";
  } else if (static_cast<unsigned char>(bytes[at]) >= 0x80) {
    return "a byte above ASCII outside UTF-8";
  }
  const std::string_view glyph = bytes.substr(at, length);
  at += length;
  if (IsC1(glyph)) return "a C1 control";
  if (!cursor_known_) return "a glyph with the cursor unknown";
  if (attribute_ < 0) return "a glyph with the rendition unknown";
  At(row_, column_) = Shown{Packed(glyph), attribute_};
  // In the last column the cursor stays and the flag is set instead. A further glyph would
  // overwrite that same cell, as a terminal does with auto-wrap off.
  if (column_ + 1 < columns_) {
    ++column_;
  } else {
    after_last_column_ = true;
  }
  return {};
}

void StrictTerminal::Erase(int row, int from, int to) {
  // Blanks take the current rendition, background included, so the colour in force when the
  // renderer erases matters. The column at to is not touched.
  for (int column = from; column < to; ++column) At(row, column) = Shown{' ', attribute_};
}

std::string StrictTerminal::Differences(const terminal::ScreenView& view) const {
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column) {
      // Where the terminal is larger than the view, the cells beyond it must look like a default
      // Cell.
      const bool in_view = row < view.rows && column < view.columns;
      const terminal::Cell cell =
          in_view ? view.cells[static_cast<std::size_t>(row) * view.columns + column] : terminal::Cell{};
      const Shown& shown = cells_[static_cast<std::size_t>(row) * columns_ + column];
      if (shown.glyph != ExpectedGlyph(utf8_, cell.character) || shown.attribute != cell.attribute) {
        return "the cell at row " + std::to_string(row + 1) + " column " +
               std::to_string(column + 1) + " differs";
      }
    }
  }
  // The view counts its cursor from 1 and the terminal from 0. A cursor placed outside the
  // terminal cannot be shown, so it is expected to be hidden.
  const bool place_shown = view.cursor_row <= rows_ && view.cursor_column <= columns_;
  const bool hidden = view.cursor == terminal::CursorShape::Hidden || !place_shown;
  // One flag says visible and the other hidden, so equal values mean that they disagree.
  if (cursor_visible_ == hidden) return "the cursor's visibility differs";
  // The position of a hidden cursor is of no account and may even be unknown.
  if (hidden) return {};
  if (!cursor_known_ || view.cursor_row - 1 != row_ || view.cursor_column - 1 != column_) {
    return "the cursor is elsewhere";
  }
  return {};
}

}  // namespace labels::testing
