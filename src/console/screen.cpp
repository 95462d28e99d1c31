/*
 * Turns bytes into a grid of cells and a cursor, which View hands out for showing. The public Put
 * methods differ in the codes they obey, but their printable bytes all end in PutPrintable, which
 * settles a pending wrap and leaves the bottom row before it draws. That row stands apart:
 * scrolling moves only the rows above it, and glyphs reach it only through DrawBottomRow.
 */
#include "console/screen.h"

#include <algorithm>
#include <string>

#include "runtime/control_codes.h"

namespace labels::console {

namespace {

using runtime::control::kBell;
using runtime::control::kTab;
using runtime::control::kLineFeed;
using runtime::control::kHome;
using runtime::control::kFormFeed;
using runtime::control::kCarriageReturn;
using runtime::control::kCursorRight;
using runtime::control::kCursorLeft;
using runtime::control::kCursorUp;
using runtime::control::kCursorDown;
using runtime::control::kTabStop;

constexpr int kFunctionKeyField = 8;

constexpr terminal::Cell kBlank{' ', Screen::kNormal};

}  // namespace

Screen::Screen(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows) * columns, kBlank) {}

// Rows and columns count from 1 and the cells lie row by row: on 80 columns, row 2, column 3 is
// index 82.
const terminal::Cell& Screen::At(int row, int column) const {
  return cells_.at(static_cast<std::size_t>(row - 1) * columns_ + (column - 1));
}

terminal::Cell& Screen::CellAt(int row, int column) {
  return cells_[static_cast<std::size_t>(row - 1) * columns_ + (column - 1)];
}

// Kept inside the record's range so that no later write can land outside
// the cells.
void Screen::SetCursor(CursorRecord cursor) {
  cursor_.row = std::clamp(cursor.row, 1, rows_);
  cursor_.column = std::clamp(cursor.column, 1, pending_wrap_column());
}

// The visible cursor shows only while a key is awaited; any write hides it.
void Screen::PutByte(std::uint8_t byte) {
  shape_ = terminal::CursorShape::Hidden;
  switch (byte) {
    case kBell: ++bells_; return;
    case kTab: PutTab(); return;
    case kLineFeed:
    case kCarriageReturn: NewLine(); return;
    case kHome: Home(); return;
    case kFormFeed: Clear(); return;
    case kCursorRight: CursorRight(); return;
    case kCursorLeft: CursorLeft(); return;
    case kCursorUp: CursorUp(); return;
    case kCursorDown: CursorDown(); return;
    default: PutPrintable(byte); return;
  }
}

void Screen::NewLine() {
  cursor_.column = 1;
  // The bottom row is treated as the last text row: on a screen of 25 rows, a new line from row 24
  // or 25 scrolls and ends on row 24.
  if (cursor_.row == rows_) cursor_.row = text_rows();
  if (cursor_.row == text_rows()) {
    ScrollTextArea();
  } else {
    ++cursor_.row;
  }
}

void Screen::PutGlyph(std::uint8_t byte) {
  shape_ = terminal::CursorShape::Hidden;
  if (byte == kCarriageReturn) {
    NewLine();
  } else {
    PutPrintable(byte);
  }
}

void Screen::PutTeletype(std::uint8_t byte) {
  if (byte == kCarriageReturn) {
    cursor_.column = 1;
  } else if (byte == kLineFeed) {
    TeletypeLineFeed();
  } else {
    PutGlyph(byte);
  }
}

void Screen::TeletypeLineFeed() {
  // NewLine resets the column, so it is kept here and put back after the scroll.
  const int column = cursor_.column;
  if (cursor_.row < text_rows()) {
    ++cursor_.row;
  } else {
    NewLine();
    cursor_.column = column;
  }
}

void Screen::PutPrintable(std::uint8_t byte) {
  // The wrap waits for the next printable byte: on 80 columns a byte in column 80 leaves the
  // cursor at 81, and nothing scrolls yet. It must be settled before CellAt, where column 81 would
  // be the first cell of the row below.
  if (AtPendingWrap()) NewLine();
  EnterTextArea();
  CellAt(cursor_.row, cursor_.column) = terminal::Cell{byte, kNormal};
  ++cursor_.column;
}

// A cursor left on the bottom row (the shell's, at start-up) first moves
// into the text area, so that nothing but the function-key line is drawn
// there.
void Screen::EnterTextArea() {
  if (InTextArea()) return;
  ScrollTextArea();
  cursor_.row = text_rows();
}

bool Screen::AtTabStop() const {
  return (cursor_.column - 1) % kTabStop == 0 || AtPendingWrap();
}

void Screen::PutTab() {
  // Writes at least one blank, even from a stop: a tab at column 1 blanks columns 1 to 8 and ends
  // at 9. The pending-wrap test stops it at the right edge when the width is no multiple of the
  // tab stop.
  do {
    PutPrintable(' ');
  } while (!AtTabStop());
}

void Screen::Home() { cursor_ = CursorRecord{1, 1}; }

void Screen::CursorRight() {
  if (cursor_.column < columns_) {
    // The last column and the pending-wrap position both lead to column 1 of the next row; on the
    // last text row the cursor stays.
    ++cursor_.column;
  } else if (InTextArea() && cursor_.row < text_rows()) {
    cursor_ = CursorRecord{cursor_.row + 1, 1};
  }
}

void Screen::CursorLeft() {
  if (cursor_.column > 1) {
    --cursor_.column;
  } else if (InTextArea() && cursor_.row > 1) {
    cursor_ = CursorRecord{cursor_.row - 1, columns_};
  }
}

void Screen::CursorUp() {
  if (InTextArea() && cursor_.row > 1) --cursor_.row;
}

void Screen::CursorDown() {
  if (cursor_.row < text_rows()) ++cursor_.row;
}

void Screen::Clear() {
  shape_ = terminal::CursorShape::Hidden;
  std::fill(cells_.begin(), cells_.begin() + BottomRowStart(), kBlank);
  DrawBottomRow();
  Home();
}

void Screen::ClearResized(int rows, int columns) {
  // The new size is set before Clear runs, which finds the bottom row from it.
  rows_ = rows;
  columns_ = columns;
  cells_.assign(static_cast<std::size_t>(rows) * columns, kBlank);
  Clear();
}

// Unlike CursorLeft, this also steps from the bottom row up into the text area.
void Screen::StepBack() {
  if (cursor_.column > 1) {
    --cursor_.column;
  } else if (cursor_.row > 1) {
    cursor_ = CursorRecord{cursor_.row - 1, columns_};
  }
}

void Screen::SetFunctionKeyLine(bool on) {
  function_key_line_ = on;
  DrawBottomRow();
}

int Screen::TakeBells() {
  int bells = bells_;
  bells_ = 0;
  return bells;
}

terminal::ScreenView Screen::View() const {
  return terminal::ScreenView{
      .rows = rows_,
      .columns = columns_,
      .cells = cells_,
      .cursor_row = cursor_.row,
      .cursor_column = std::min(cursor_.column, columns_),
      .cursor = shape_,
  };
}

std::ptrdiff_t Screen::BottomRowStart() const {
  return static_cast<std::ptrdiff_t>(text_rows()) * columns_;
}

void Screen::ScrollTextArea() {
  auto text_end = cells_.begin() + BottomRowStart();
  // The ranges overlap, which std::copy allows here because the destination starts before the
  // source.
  std::copy(cells_.begin() + columns_, text_end, cells_.begin());
  std::fill(text_end - columns_, text_end, kBlank);
}

void Screen::DrawBottomRow() {
  auto row = cells_.begin() + BottomRowStart();
  std::fill(row, cells_.end(), kBlank);
  if (!function_key_line_) return;
  // Only whole fields are numbered: 80 columns hold keys 1 to 10, the last with its digits in
  // columns 73 and 74.
  for (int key = 1; key * kFunctionKeyField <= columns_; ++key) {
    std::string number = std::to_string(key);
    for (std::size_t i = 0; i < number.size(); ++i) {
      CellAt(rows_, (key - 1) * kFunctionKeyField + 1 + static_cast<int>(i)) =
          terminal::Cell{static_cast<std::uint8_t>(number[i]), kNormal};
    }
  }
}

}  // namespace labels::console
