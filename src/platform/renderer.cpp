#include "platform/renderer.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <variant>

#include "platform/cp437.h"

// Every sequence the renderer sends, and why:
//   CSI ? 7 l      auto-wrap off while we own the terminal, so a glyph in the
//                  last column (last row included) never wraps or scrolls.
//   CSI ? 7 h      auto-wrap back on when we let go.
//   CSI H, CSI 2 J home and erase, to start a full redraw from blanks.
//   CSI r ; c H    cursor to row r, column c, when nothing cheaper gets there.
//   CSI n G        cursor to column n of the same row.
//   CR             cursor to column 1 of the same row; also safe after a
//                  glyph in the last column, where relative moves are not.
//   CSI n A/B/C/D  cursor up/down/right/left by n (n left out when 1).
//   CSI K          erase to the end of the row, for a tail that became blank.
//   CSI n M, CSI n L  delete/insert n lines at the cursor's row (its column
//                  0): the text area scrolled up by n then costs the new
//                  lines, not the whole area. The rows below it are put back
//                  in place by the insert.
//   CSI n @, CSI n P  insert/delete n blank cells at the cursor, the rest of
//                  the row moving right/left: a character typed into or taken
//                  out of a long reply then costs a few bytes, not the tail.
//   CSI 0 ; ... m  rendition of a PC attribute (bold = bright, blink, the
//                  eight colours); plain CSI m for the normal attribute 0x07.
//   CSI ? 25 l/h   hide/show the cursor.
//   CSI 4 SP q     steady underline cursor (overwrite), CSI 2 SP q steady
//                  block (insert), CSI 0 SP q the terminal's own; the Linux
//                  console ignores these and takes CSI ? 2 c (underline),
//                  CSI ? 4 c (lower half), CSI ? 0 c (its default) instead,
//                  which other terminals ignore. Both forms are always sent.
// Cell bytes go out only as glyphs: UTF-8 of code page 437, or printable
// ASCII with '?' for the rest. No alternate screen: what we drew stays.

namespace labels::platform {
namespace {

constexpr std::string_view kCsi = "\x1b[";
// Shifts tried for a row, and the cells a shift must save to be worth its
// sequence.
constexpr int kLongestShift = 16;
constexpr int kCellsWorthAShift = 6;
constexpr int kCellsWorthAnErase = 4;
// Fewer rows to change than this and another start (erase all, lines
// shifted) is never tried: it cannot pay off.
constexpr int kRowsWorthAnotherStart = 2;
constexpr int kLongestLineShift = 4;
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kOverwriteShape = "\x1b[4 q\x1b[?2c";
constexpr std::string_view kInsertShape = "\x1b[2 q\x1b[?4c";

std::string Csi(int count, char final) {
  std::string sequence(kCsi);
  if (count != 1) sequence += std::to_string(count);
  sequence += final;
  return sequence;
}

std::string CursorPosition(int row, int column) {
  std::string sequence(kCsi);
  if (row != 0 || column != 0) sequence += std::to_string(row + 1);
  if (column != 0) sequence += ';' + std::to_string(column + 1);
  sequence += 'H';
  return sequence;
}

std::string VerticalMove(int rows) {
  if (rows == 0) return {};
  return rows > 0 ? Csi(rows, 'B') : Csi(-rows, 'A');
}

std::string ColumnOfSameRow(int column) {
  return column == 0 ? std::string("\r") : Csi(column + 1, 'G');
}

// PC colour numbers (blue = 1, red = 4) in SGR order (red = 1, blue = 4).
int SgrColour(int pc_colour) {
  constexpr std::array<int, 8> kSgr = {0, 4, 2, 6, 1, 5, 3, 7};
  return kSgr[pc_colour & 7];
}

// Starts from SGR 0 so that nothing of the previous rendition survives.
std::string Rendition(std::uint8_t attribute) {
  if (attribute == kNormalAttribute) return std::string(kCsi) + 'm';
  std::string sequence(kCsi);
  sequence += '0';
  if (attribute & 0x08) sequence += ";1";
  if (attribute & 0x80) sequence += ";5";
  const int foreground = attribute & 7;
  const int background = (attribute >> 4) & 7;
  if (foreground != 7) sequence += ";3" + std::to_string(SgrColour(foreground));
  if (background != 0) sequence += ";4" + std::to_string(SgrColour(background));
  sequence += 'm';
  return sequence;
}

void KeepShorter(std::string& best, std::string candidate) {
  if (candidate.size() < best.size()) best = std::move(candidate);
}

}  // namespace

Renderer::Renderer(const TerminalCharset& charset) : charset_(charset) {}

std::string_view Renderer::TakeSequence() { return "\x1b[?7l"; }

std::string_view Renderer::ReleaseSequence() {
  return "\x1b[?7h\x1b[m\x1b[?25h\x1b[0 q\x1b[?0c";
}

void Renderer::Invalidate() {
  shadow_valid_ = false;
  cursor_ = {};
  attribute_.reset();
  cursor_visible_.reset();
  shape_.reset();
}

void Renderer::ForgetCursor() {
  cursor_ = {};
  attribute_.reset();
}

std::string Renderer::Render(const ScreenView& view) {
  assert(view.cells.size() >= static_cast<std::size_t>(view.rows) * view.columns);
  if (!shadow_valid_ || view.rows != rows_ || view.columns != columns_) {
    return Draw(view, EraseScreen{});
  }
  if (RowsDiffering(view) < kRowsWorthAnotherStart) return Draw(view, std::monostate{});
  // Each way of starting is drawn in full from the same state; the
  // shortest wins and its state is kept.
  const Renderer before = *this;
  std::string best = Draw(view, std::monostate{});
  const auto keep_if_shorter = [&](const Start& start) {
    Renderer candidate = before;
    std::string bytes = candidate.Draw(view, start);
    if (bytes.size() < best.size()) {
      *this = std::move(candidate);
      best = std::move(bytes);
    }
  };
  keep_if_shorter(EraseScreen{});
  if (const std::optional<LineShift> shift = before.BestLineShift(view)) keep_if_shorter(*shift);
  return best;
}

std::string Renderer::Draw(const ScreenView& view, const Start& start) {
  std::string out;
  HideCursorIfWanted(view.cursor, out);
  if (std::holds_alternative<EraseScreen>(start)) StartFullRedraw(view, out);
  if (const auto* shift = std::get_if<LineShift>(&start)) ShiftLines(*shift, out);
  for (int row = 0; row < rows_; ++row) {
    ShiftRowIfCheaper(view, row, out);
    DrawChangedCells(view, row, out);
  }
  PlaceCursor(view, out);
  ShowCursorIfWanted(view.cursor, out);
  return out;
}

int Renderer::RowsDiffering(const ScreenView& view) const {
  int differing = 0;
  for (int row = 0; row < rows_; ++row) {
    if (!ViewRowShows(view, row, row)) ++differing;
  }
  return differing;
}

bool Renderer::ViewRowShows(const ScreenView& view, int row, int shown_row) const {
  const auto now = view.cells.subspan(static_cast<std::size_t>(row) * columns_, columns_);
  const auto shown = std::span(shadow_).subspan(static_cast<std::size_t>(shown_row) * columns_, columns_);
  return std::equal(now.begin(), now.end(), shown.begin(),
                    [this](const Cell& a, const Cell& b) { return SameOnTerminal(a, b); });
}

bool Renderer::ViewRowIsBlank(const ScreenView& view, int row) const {
  const auto now = view.cells.subspan(static_cast<std::size_t>(row) * columns_, columns_);
  return std::all_of(now.begin(), now.end(), [this](const Cell& cell) { return SameOnTerminal(cell, Cell{}); });
}

// The shift of the rows from the top down to some row that puts the most
// rows right, counted in rows won less rows lost; none unless it wins one.
// Whether it also wins bytes is for the caller to find out.
std::optional<Renderer::LineShift> Renderer::BestLineShift(const ScreenView& view) const {
  std::vector<char> right_now(rows_), blank_now(rows_);
  for (int row = 0; row < rows_; ++row) {
    right_now[row] = ViewRowShows(view, row, row);
    blank_now[row] = ViewRowIsBlank(view, row);
  }
  std::optional<LineShift> best;
  int best_gain = 0;
  for (int count = 1; count <= std::min(kLongestLineShift, rows_ - 1); ++count) {
    // gain[row]: what row's new content (from row + count) wins or loses.
    std::vector<int> gain(rows_);
    for (int row = 0; row + count < rows_; ++row) {
      const bool right_after = ViewRowShows(view, row, row + count);
      gain[row] = (right_after ? 1 : 0) - (right_now[row] ? 1 : 0);
    }
    int moved_gain = 0;
    for (int bottom = count; bottom < rows_; ++bottom) {
      moved_gain += gain[bottom - count];
      int blanked_gain = 0;
      for (int row = bottom - count + 1; row <= bottom; ++row) {
        blanked_gain += (blank_now[row] ? 1 : 0) - (right_now[row] ? 1 : 0);
      }
      if (moved_gain + blanked_gain > best_gain) {
        best_gain = moved_gain + blanked_gain;
        best = LineShift{.bottom = bottom, .count = count};
      }
    }
  }
  return best;
}

// Rows 0 to bottom move up by count, blanks coming in above bottom; the
// rows below bottom stay where they are.
void Renderer::ShiftLines(const LineShift& shift, std::string& out) {
  MoveCursor(0, 0, out);
  SetAttribute(kNormalAttribute, out);  // the new lines take the rendition in force
  out += Csi(shift.count, 'M');
  const int first_blank = shift.bottom - shift.count + 1;
  if (shift.bottom + 1 < rows_) {
    MoveCursor(first_blank, 0, out);
    out += Csi(shift.count, 'L');
  }
  const auto row_start = [this](int row) { return shadow_.begin() + static_cast<std::ptrdiff_t>(row) * columns_; };
  std::copy(row_start(shift.count), row_start(shift.bottom + 1), row_start(0));
  std::fill(row_start(first_blank), row_start(shift.bottom + 1), Cell{});
}

// Erasing and then drawing only what is not blank is never longer than
// drawing every cell.
void Renderer::StartFullRedraw(const ScreenView& view, std::string& out) {
  SetAttribute(kNormalAttribute, out);
  out += kCsi;
  out += 'H';
  out += kCsi;
  out += "2J";
  rows_ = view.rows;
  columns_ = view.columns;
  shadow_.assign(static_cast<std::size_t>(rows_) * columns_, Cell{});
  cursor_ = {.known = true, .row = 0, .column = 0, .pending_wrap = false};
  shadow_valid_ = true;
}

// Positive shifts move the row's tail right (cells inserted at the column),
// negative ones left (cells deleted there, blanks coming in at the end).
void Renderer::ShiftRowIfCheaper(const ScreenView& view, int row, std::string& out) {
  const std::size_t start = static_cast<std::size_t>(row) * columns_;
  const std::span<const Cell> now = view.cells.subspan(start, columns_);
  const std::span<Cell> shown = std::span(shadow_).subspan(start, columns_);
  int column = 0;
  while (column < columns_ && SameOnTerminal(shown[column], now[column])) ++column;
  // A tail that is erased anyway costs nothing to compare.
  const int end = ErasableTail(view, row);
  if (column >= end - 1) return;
  const int unshifted = CellsDifferingAfterShift(shown, now, column, end, 0);
  int best_shift = 0;
  int best = unshifted;
  for (int shift = 1; shift <= std::min(kLongestShift, end - column - 1); ++shift) {
    for (const int signed_shift : {shift, -shift}) {
      const int differing = CellsDifferingAfterShift(shown, now, column, end, signed_shift);
      if (differing < best) {
        best = differing;
        best_shift = signed_shift;
      }
    }
  }
  if (unshifted - best < kCellsWorthAShift) return;
  MoveCursor(row, column, out);
  SetAttribute(kNormalAttribute, out);  // the blanks take the rendition in force
  out += best_shift > 0 ? Csi(best_shift, '@') : Csi(-best_shift, 'P');
  ShiftCells(shown, column, best_shift);
}

int Renderer::CellsDifferingAfterShift(std::span<const Cell> shown, std::span<const Cell> now,
                                       int column, int end, int shift) const {
  int differing = 0;
  for (int at = column; at < end; ++at) {
    const int from = at - shift;
    const bool moved_in = from >= column && from < columns_;
    if (!SameOnTerminal(moved_in ? shown[from] : Cell{}, now[at])) ++differing;
  }
  return differing;
}

void Renderer::ShiftCells(std::span<Cell> cells, int column, int shift) {
  const auto first = cells.begin() + column;
  if (shift > 0) {
    std::shift_right(first, cells.end(), shift);
    std::fill(first, first + shift, Cell{});
  } else {
    std::shift_left(first, cells.end(), -shift);
    std::fill(cells.end() + shift, cells.end(), Cell{});
  }
}

void Renderer::DrawChangedCells(const ScreenView& view, int row, std::string& out) {
  const int erase_from = ErasableTail(view, row);
  for (int column = 0; column < erase_from; ++column) {
    const std::size_t index = static_cast<std::size_t>(row) * columns_ + column;
    const Cell& cell = view.cells[index];
    if (SameOnTerminal(shadow_[index], cell)) continue;
    MoveCursor(row, column, out);
    SetAttribute(cell.attribute, out);
    out += Glyph(cell.character);
    shadow_[index] = cell;
    AdvanceAfterGlyph();
  }
  if (erase_from < columns_) EraseToEndOfRow(row, erase_from, out);
}

// Where erasing to the end of the row is cheaper than writing blanks: from
// the first cell that must become blank in a tail that is blank in the view.
int Renderer::ErasableTail(const ScreenView& view, int row) const {
  const std::size_t start = static_cast<std::size_t>(row) * columns_;
  int tail = columns_;
  while (tail > 0 && SameOnTerminal(view.cells[start + tail - 1], Cell{})) --tail;
  int first = columns_;
  int to_blank = 0;
  for (int column = tail; column < columns_; ++column) {
    if (SameOnTerminal(shadow_[start + column], Cell{})) continue;
    first = std::min(first, column);
    ++to_blank;
  }
  return to_blank >= kCellsWorthAnErase ? first : columns_;
}

void Renderer::EraseToEndOfRow(int row, int column, std::string& out) {
  MoveCursor(row, column, out);
  SetAttribute(kNormalAttribute, out);  // the blanks take the rendition in force
  out += kCsi;
  out += 'K';
  const auto shadow_row = shadow_.begin() + static_cast<std::ptrdiff_t>(row) * columns_;
  std::fill(shadow_row + column, shadow_row + columns_, Cell{});
}

void Renderer::MoveCursor(int row, int column, std::string& out) {
  out += CheapestMove(row, column);
  cursor_ = {.known = true, .row = row, .column = column, .pending_wrap = false};
}

std::string Renderer::CheapestMove(int row, int column) const {
  std::string best = CursorPosition(row, column);
  if (!cursor_.known) return best;
  const bool same_row = row == cursor_.row;
  if (same_row && column == cursor_.column && !cursor_.pending_wrap) return {};
  const std::string vertical = VerticalMove(row - cursor_.row);
  KeepShorter(best, ColumnOfSameRow(column) + vertical);
  if (cursor_.pending_wrap) return best;
  const int right = column - cursor_.column;
  if (right == 0) KeepShorter(best, vertical);
  if (right > 0) KeepShorter(best, vertical + Csi(right, 'C'));
  if (right < 0) KeepShorter(best, vertical + Csi(-right, 'D'));
  if (same_row && right > 0) {
    if (auto gap = RewriteGap(row, column, best.size())) best = std::move(*gap);
  }
  return best;
}

// The glyphs already shown from the cursor up to the column, written again
// to get there: cheaper than a jump over a short gap. Only when every one
// has the rendition in force, and only when shorter than the limit.
std::optional<std::string> Renderer::RewriteGap(int row, int column,
                                                std::size_t limit) const {
  if (!attribute_) return std::nullopt;
  std::string glyphs;
  for (int at = cursor_.column; at < column; ++at) {
    const Cell& cell = shadow_[static_cast<std::size_t>(row) * columns_ + at];
    if (cell.attribute != *attribute_) return std::nullopt;
    glyphs += Glyph(cell.character);
    if (glyphs.size() >= limit) return std::nullopt;
  }
  return glyphs;
}

void Renderer::SetAttribute(std::uint8_t attribute, std::string& out) {
  if (attribute_ == attribute) return;
  out += Rendition(attribute);
  attribute_ = attribute;
}

void Renderer::AdvanceAfterGlyph() {
  if (cursor_.column + 1 < columns_) {
    ++cursor_.column;
  } else {
    cursor_.pending_wrap = true;
  }
}

void Renderer::PlaceCursor(const ScreenView& view, std::string& out) {
  const int row = std::clamp(view.cursor_row - 1, 0, std::max(rows_ - 1, 0));
  const int column = std::clamp(view.cursor_column - 1, 0, std::max(columns_ - 1, 0));
  // A pending wrap still shows the cursor on the last column.
  if (cursor_.known && cursor_.row == row && cursor_.column == column) return;
  MoveCursor(row, column, out);
}

void Renderer::HideCursorIfWanted(CursorShape wanted, std::string& out) {
  if (wanted != CursorShape::Hidden || cursor_visible_ == false) return;
  out += kHideCursor;
  cursor_visible_ = false;
}

void Renderer::ShowCursorIfWanted(CursorShape wanted, std::string& out) {
  if (wanted == CursorShape::Hidden) return;
  if (shape_ != wanted) {
    out += wanted == CursorShape::Insert ? kInsertShape : kOverwriteShape;
    shape_ = wanted;
  }
  if (cursor_visible_ != true) {
    out += kShowCursor;
    cursor_visible_ = true;
  }
}

std::string_view Renderer::Glyph(std::uint8_t byte) const { return charset_.Glyph(byte); }

bool Renderer::SameOnTerminal(const Cell& a, const Cell& b) const {
  return a.attribute == b.attribute && Glyph(a.character) == Glyph(b.character);
}

}  // namespace labels::platform
