#include "support/strict_terminal.h"

#include <algorithm>
#include <array>

#include "platform/cp437.h"

namespace labels::testing {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr int kNormal = 0x07;

// The PC colour number of an SGR colour number (SGR red = 1, PC red = 4).
int PcColour(int sgr) {
  constexpr std::array<int, 8> kPc = {0, 4, 2, 6, 1, 5, 3, 7};
  return kPc[sgr & 7];
}

int Parameter(const std::vector<int>& params, std::size_t index, int fallback) {
  return index < params.size() && params[index] > 0 ? params[index] : fallback;
}

// The length of the UTF-8 character at the start, or 0 when ill-formed.
std::size_t Utf8Length(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || length > bytes.size() || lead > 0xF4) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

bool IsC1(std::string_view glyph) {
  return glyph.size() == 2 && static_cast<unsigned char>(glyph[0]) == 0xC2 &&
         static_cast<unsigned char>(glyph[1]) < 0xA0;
}

std::string_view ExpectedGlyph(bool utf8, std::uint8_t byte) {
  static constexpr auto kAscii = [] {
    std::array<char, 256> glyphs{};
    for (int c = 0; c < 256; ++c) glyphs[c] = c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '?';
    return glyphs;
  }();
  if (utf8) return platform::Cp437GlyphUtf8(byte);
  return std::string_view(&kAscii[byte], 1);
}

}  // namespace

StrictTerminal::StrictTerminal(bool utf8, int rows, int columns)
    : utf8_(utf8), rows_(rows), columns_(columns),
      cells_(static_cast<std::size_t>(rows) * columns) {}

void StrictTerminal::Garble() {
  std::fill(cells_.begin(), cells_.end(), Shown{});
  cursor_known_ = false;
  attribute_ = -1;
}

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
      after_last_column_ = false;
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
      value = std::min(value * 10 + (bytes[at] - '0'), 100000);
      digits = true;
    }
  }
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
  if (space) return final == 'q' && !private_marker ? "" : "an unknown sequence with a space";
  if (private_marker) {
    const int mode = Parameter(params, 0, 0);
    if (params.size() != 1) return "a private sequence with other than one parameter";
    if ((final == 'h' || final == 'l') && mode == 25) {
      cursor_visible_ = final == 'h';
      return {};
    }
    if ((final == 'h' || final == 'l') && mode == 7) return final == 'l' ? "" : "auto-wrap on";
    if (final == 'c' && (mode == 0 || mode == 2 || mode == 4)) return {};
    return "an unknown private sequence";
  }
  const int n = Parameter(params, 0, 1);
  switch (final) {
    case 'H':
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
      if (Parameter(params, 0, 0) != 2) return "an erase other than the whole screen";
      for (int row = 0; row < rows_; ++row) Erase(row, 0, columns_);
      return {};
    case 'K':
      if (!params.empty() || !cursor_known_) return "an erase of the row where it is not known";
      Erase(row_, column_, columns_);
      return {};
    case '@':
    case 'P': {
      if (!cursor_known_ || after_last_column_) return "a shift where the cursor is not known";
      const auto row = cells_.begin() + static_cast<std::ptrdiff_t>(row_) * columns_;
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
    case 'L': {
      // Terminals differ on where the cursor ends up unless it is in column 1.
      if (!cursor_known_ || column_ != 0 || after_last_column_) return "a line shift away from column 1";
      const auto first = cells_.begin() + static_cast<std::ptrdiff_t>(row_) * columns_;
      const int count = std::min(n, rows_ - row_);
      const std::ptrdiff_t cells = static_cast<std::ptrdiff_t>(count) * columns_;
      if (final == 'M') {
        std::shift_left(first, cells_.end(), cells);
        for (int row = rows_ - count; row < rows_; ++row) Erase(row, 0, columns_);
      } else {
        std::shift_right(first, cells_.end(), cells);
        for (int row = row_; row < row_ + count; ++row) Erase(row, 0, columns_);
      }
      return {};
    }
    case 'm': return Rendition(params);
    default: return std::string("an unknown sequence ending in ") + final;
  }
}

std::string StrictTerminal::MoveBy(int rows, int columns) {
  if (!cursor_known_) return "a relative move with the cursor unknown";
  if (columns != 0 && after_last_column_) return "a sideways move after the last column";
  const int row = row_ + rows;
  const int column = column_ + columns;
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return "a move off the screen";
  row_ = row;
  column_ = column;
  return {};
}

std::string StrictTerminal::Rendition(const std::vector<int>& params) {
  if (params.empty()) {
    attribute_ = kNormal;
    return {};
  }
  if (params[0] != 0) return "a rendition that does not start from 0";
  int attribute = kNormal;
  for (std::size_t i = 1; i < params.size(); ++i) {
    const int p = params[i];
    if (p == 1) {
      attribute |= 0x08;
    } else if (p == 5) {
      attribute |= 0x80;
    } else if (p >= 30 && p <= 37) {
      attribute = (attribute & ~0x07) | PcColour(p - 30);
    } else if (p >= 40 && p <= 47) {
      attribute = (attribute & ~0x70) | (PcColour(p - 40) << 4);
    } else {
      return "an unknown rendition " + std::to_string(p);
    }
  }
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
  At(row_, column_) = Shown{std::string(glyph), attribute_};
  if (column_ + 1 < columns_) {
    ++column_;
  } else {
    after_last_column_ = true;
  }
  return {};
}

void StrictTerminal::Erase(int row, int from, int to) {
  for (int column = from; column < to; ++column) At(row, column) = Shown{" ", attribute_};
}

std::string StrictTerminal::Differences(const platform::ScreenView& view) const {
  if (view.rows != rows_ || view.columns != columns_) return "the view has another size";
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column) {
      const platform::Cell& cell = view.cells[static_cast<std::size_t>(row) * columns_ + column];
      const Shown& shown = cells_[static_cast<std::size_t>(row) * columns_ + column];
      if (shown.glyph != ExpectedGlyph(utf8_, cell.character) || shown.attribute != cell.attribute) {
        return "the cell at row " + std::to_string(row + 1) + " column " +
               std::to_string(column + 1) + " differs";
      }
    }
  }
  const bool hidden = view.cursor == platform::CursorShape::Hidden;
  if (cursor_visible_ == hidden) return "the cursor's visibility differs";
  if (hidden) return {};
  const int row = std::clamp(view.cursor_row - 1, 0, rows_ - 1);
  const int column = std::clamp(view.cursor_column - 1, 0, columns_ - 1);
  if (!cursor_known_ || row != row_ || column != column_) return "the cursor is elsewhere";
  return {};
}

}  // namespace labels::testing
