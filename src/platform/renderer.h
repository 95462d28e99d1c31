#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/cp437.h"
#include "platform/screen_view.h"

namespace labels::platform {

// Screen model -> terminal bytes. Keeps a shadow of what the terminal shows
// and writes only the cells that changed, with cheap cursor moves, in one
// buffer; it starts from an erased screen or with lines shifted up when
// that comes out shorter. Shows each byte as its code page 437 glyph
// in the terminal's character set ('?' for what it lacks), so that no byte
// of the model ever reaches the terminal as a control code.
class Renderer {
 public:
  explicit Renderer(const TerminalCharset& charset);

  // Bytes that make the terminal show the view.
  std::string Render(const ScreenView& view);
  // Forget the shadow: the next Render draws every cell (resize, continue).
  void Invalidate();
  // The terminal's cursor position (and rendition) is no longer known.
  void ForgetCursor();
  // Sequences for taking the terminal (auto-wrap off) and putting it back
  // (auto-wrap on, normal attributes, cursor visible in its usual shape).
  static std::string_view TakeSequence();
  static std::string_view ReleaseSequence();

 private:
  // How a render may start before the cells are compared: as it stands,
  // from an erased screen, or with the top rows shifted up.
  struct EraseScreen {};
  struct LineShift {
    int bottom;  // the last row that moves, 0-based
    int count;
  };
  using Start = std::variant<std::monostate, EraseScreen, LineShift>;

  // Where the terminal's cursor is, 0-based. After a glyph in the last
  // column some terminals hold a pending wrap even with auto-wrap off, so
  // the column is then trusted only for absolute moves.
  struct TerminalCursor {
    bool known = false;
    int row = 0;
    int column = 0;
    bool pending_wrap = false;
  };

  std::string Draw(const ScreenView& view, const Start& start);
  int RowsDiffering(const ScreenView& view) const;
  bool ViewRowShows(const ScreenView& view, int row, int shown_row) const;
  bool ViewRowIsBlank(const ScreenView& view, int row) const;
  std::optional<LineShift> BestLineShift(const ScreenView& view) const;
  void ShiftLines(const LineShift& shift, std::string& out);
  void StartFullRedraw(const ScreenView& view, std::string& out);
  void ShiftRowIfCheaper(const ScreenView& view, int row, std::string& out);
  int CellsDifferingAfterShift(std::span<const Cell> shown, std::span<const Cell> now,
                               int column, int end, int shift) const;
  static void ShiftCells(std::span<Cell> cells, int column, int shift);
  void DrawChangedCells(const ScreenView& view, int row, std::string& out);
  int ErasableTail(const ScreenView& view, int row) const;
  void EraseToEndOfRow(int row, int column, std::string& out);
  void MoveCursor(int row, int column, std::string& out);
  std::string CheapestMove(int row, int column) const;
  std::optional<std::string> RewriteGap(int row, int column,
                                        std::size_t limit) const;
  void SetAttribute(std::uint8_t attribute, std::string& out);
  void AdvanceAfterGlyph();
  void PlaceCursor(const ScreenView& view, std::string& out);
  void HideCursorIfWanted(CursorShape wanted, std::string& out);
  void ShowCursorIfWanted(CursorShape wanted, std::string& out);
  std::string_view Glyph(std::uint8_t byte) const;
  bool SameOnTerminal(const Cell& a, const Cell& b) const;

  TerminalCharset charset_;
  bool shadow_valid_ = false;
  int rows_ = 0;
  int columns_ = 0;
  std::vector<Cell> shadow_;
  TerminalCursor cursor_;
  std::optional<std::uint8_t> attribute_;
  std::optional<bool> cursor_visible_;
  // The last visible shape sent; it stays while the cursor is hidden.
  std::optional<CursorShape> shape_;
};

}  // namespace labels::platform
