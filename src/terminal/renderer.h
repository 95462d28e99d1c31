#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "text/cp437.h"
#include "terminal/screen_view.h"

namespace labels::terminal {

// Screen model -> terminal bytes. Keeps a shadow of what the terminal's
// window shows and writes only the cells that changed, with cheap cursor
// moves, in one buffer; it starts from an erased screen or with the text
// area scrolled when that comes out shorter. A window of another size than
// the model shows the model's top-left part, clipped: no byte goes past its
// right edge or its bottom row. Shows each byte as its code page 437 glyph
// in the terminal's character set ('?' for what it lacks), so that no byte
// of the model ever reaches the terminal as a control code.
// Which cursor-shape sequences the terminal takes: xterm's and most
// others' (DECSCUSR), the Linux console's, or, not knowing, both.
enum class ShapeDialect : std::uint8_t { Any, Decscusr, LinuxConsole };

// By the terminal's type, the value of TERM (may be null).
ShapeDialect ShapeDialectOf(const char* term);

class Renderer {
 public:
  // A renderer starts on a terminal just taken with TakeSequence, in a
  // window of the given size (the view's while not given).
  explicit Renderer(const text::TerminalCharset& charset, ShapeDialect shapes = ShapeDialect::Any,
                    std::optional<WindowSize> window = std::nullopt);

  // Bytes that make the terminal show the view.
  std::string Render(const ScreenView& view);
  // The terminal's window has this size now (until told, the view's). The
  // next Render draws every cell, as after Invalidate.
  void SetWindow(WindowSize window);
  // Forget the shadow: the next Render draws every cell (continue).
  void Invalidate();
  // Sequences for taking the terminal (auto-wrap off, normal rendition) and
  // putting it back
  // (scroll region, auto-wrap, attributes, cursor visible in its usual
  // shape; the cursor stays where it is).
  static std::string_view TakeSequence();
  static std::string_view ReleaseSequence();

 private:
  // How a render may start before the cells are compared: as it stands,
  // from an erased screen, or with the text area scrolled up one way.
  struct EraseScreen {};
  // Erase from this cell to the end of the screen, all blank in the view.
  struct EraseBelow {
    int row;
    int column;
  };
  enum class ScrollWay { Region, LineFeeds, DeleteAndInsert };
  struct TextScroll {
    int count;
    ScrollWay way;
  };
  using Start = std::variant<std::monostate, EraseScreen, EraseBelow, TextScroll>;

  // Where the terminal's cursor is, 0-based. After a glyph in the last
  // column some terminals hold a pending wrap even with auto-wrap off, so
  // the column is then trusted only for absolute moves.
  struct TerminalCursor {
    bool known = false;
    int row = 0;
    int column = 0;
    bool pending_wrap = false;
  };

  // What the terminal shows, as far as it is known.
  struct TerminalState {
    std::vector<Cell> shadow;
    TerminalCursor cursor;
    std::optional<std::uint8_t> attribute;
    // The bottom row of the scroll region (the window's last: none).
    std::optional<int> region_bottom;
    std::optional<bool> cursor_visible;
    // The last visible shape sent; it stays while the cursor is hidden.
    std::optional<CursorShape> shape;
  };

  void TakeView(const ScreenView& view);
  // What each row of the window is, found once a frame before the ways of
  // starting are weighed: every one of them asks it of every row.
  void FindRowFacts();
  int RowsDiffering() const;
  std::string Draw(const ScreenView& view, const Start& start);
  bool RowShown(int row) const;
  std::span<const Cell> WantedRow(int row) const;
  std::span<Cell> ShadowRow(int row);
  std::span<const Cell> ShownRow(int row) const;
  std::optional<int> BestScrollCount() const;
  bool ErasingMayWin(std::size_t best) const;
  std::optional<EraseBelow> BlankBelow() const;
  int ShownCellsFrom(std::size_t first) const;
  void StartErasingBelow(const EraseBelow& erase, std::string& out);
  bool CanScroll(ScrollWay way, int count) const;
  void ScrollTextArea(const TextScroll& scroll, std::string& out);
  void SetRegion(int bottom, std::string& out);
  void StartFullRedraw(std::string& out);
  // Whether it shifted the row's cells.
  bool ShiftRowIfCheaper(int row, int end, std::string& out);
  static bool FirstMovedCellFits(std::span<const Cell> shown, std::span<const Cell> now, int column,
                                 int shift);
  int CellsDifferingAfterShift(std::span<const Cell> shown, std::span<const Cell> now,
                               int column, int end, int shift) const;
  static void ShiftCells(std::span<Cell> cells, int column, int shift);
  void DrawChangedCells(int row, int erase_from, std::string& out);
  int ErasableTail(int row) const;
  void EraseToEndOfRow(int row, int column, std::string& out);
  void MoveCursor(int row, int column, std::string& out);
  std::string CheapestMove(int row, int column) const;
  bool VerticalMoveAllowed(int row) const;
  std::optional<std::string> RewriteGap(int row, int column, std::size_t limit) const;
  void SetAttribute(std::uint8_t attribute, std::string& out);
  void AdvanceAfterGlyph();
  CursorShape WantedCursor(const ScreenView& view) const;
  void PlaceCursor(const ScreenView& view, std::string& out);
  void HideCursorIfWanted(CursorShape wanted, std::string& out);
  void ShowCursorIfWanted(CursorShape wanted, std::string& out);
  std::string_view Glyph(std::uint8_t byte) const;
  std::string_view ShapeSequence(CursorShape shape) const;

  text::TerminalCharset charset_;
  ShapeDialect shapes_;
  std::optional<WindowSize> window_;
  bool shadow_valid_ = false;
  // The window: what the shadow covers.
  int rows_ = 0;
  int columns_ = 0;
  // Rows of the view's text area that the window shows; the scroll region
  // is rows 0 to text_rows_ - 1.
  int text_rows_ = 0;
  // The view clipped and padded with blanks to the window.
  std::vector<Cell> wanted_;
  struct RowFacts {
    bool shown = false;  // the terminal shows the row as wanted
    bool blank = false;  // the wanted row is all blanks
  };
  std::array<RowFacts, WindowSize::kMostRows> row_facts_{};
  TerminalState shown_;
  // Scratch for Render, kept so that trying another start allocates nothing.
  TerminalState before_;
  TerminalState best_;
};

}  // namespace labels::terminal
