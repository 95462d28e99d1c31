#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "terminal/screen_view.h"

namespace labels::console {

// The cursor record: row 1..rows, column 1..columns+1, where columns+1 is
// the pending-wrap position after the last column was written.
struct CursorRecord {
  int row = 1;
  int column = 1;
  friend bool operator==(const CursorRecord&, const CursorRecord&) = default;
};

// The text screen: cells with attributes, the cursor record, wrapping,
// scrolling of the text area (every row but the last) and the control
// codes that act on it. Knows no escape sequence and no device.
class Screen {
 public:
  static constexpr std::uint8_t kNormal = terminal::kNormalAttribute;

  Screen(int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int text_rows() const { return rows_ - 1; }
  int pending_wrap_column() const { return columns_ + 1; }
  bool AtPendingWrap() const { return cursor_.column == pending_wrap_column(); }

  const terminal::Cell& At(int row, int column) const;
  CursorRecord cursor() const { return cursor_; }
  void SetCursor(CursorRecord cursor);

  // One byte with the control-code table.
  void PutByte(std::uint8_t byte);
  // One byte in glyph mode (the "echo mode" of a reply being read): its
  // glyph, whatever the byte; only code 13 still makes a new line.
  void PutGlyph(std::uint8_t byte);
  // One byte written past the screen output, the way a teletype writes:
  // CR to column 1, LF a row down keeping the column (scrolling on the
  // last text row), any other byte its glyph.
  void PutTeletype(std::uint8_t byte);
  void NewLine();
  // Clears the text area, redraws the bottom row by the function-key flag,
  // homes the cursor.
  void Clear();
  // Clear at another size: the only moment the screen changes size, so
  // that nothing on it is cut or moved while it is in use.
  void ClearResized(int rows, int columns);

  // The editor's step back one cell: column - 1, from column 1 to the last
  // column of the row above; at row 1, column 1 the cursor stays.
  void StepBack();

  // The function-key row on the bottom line, redrawn at once.
  void SetFunctionKeyLine(bool on);
  bool function_key_line() const { return function_key_line_; }

  // Bells sounded since the last TakeBells (code 7 written with the
  // control-code table).
  int TakeBells();

  // The visible cursor follows the cursor record (column 81 shows on 80).
  // PutByte and Clear hide it again.
  void SetVisibleCursor(terminal::CursorShape shape) { shape_ = shape; }
  terminal::ScreenView View() const;

 private:
  void TeletypeLineFeed();
  void PutPrintable(std::uint8_t byte);
  void PutTab();
  bool AtTabStop() const;
  void EnterTextArea();
  void Home();
  void CursorRight();
  void CursorLeft();
  void CursorUp();
  void CursorDown();
  void ScrollTextArea();
  void DrawBottomRow();
  std::ptrdiff_t BottomRowStart() const;
  terminal::Cell& CellAt(int row, int column);
  bool InTextArea() const { return cursor_.row <= text_rows(); }

  int rows_;
  int columns_;
  std::vector<terminal::Cell> cells_;
  CursorRecord cursor_;
  bool function_key_line_ = false;
  int bells_ = 0;
  terminal::CursorShape shape_ = terminal::CursorShape::Hidden;
};

}  // namespace labels::console
