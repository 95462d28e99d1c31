// The renderer's bytes fed to a real terminal emulator, whose screen must
// then equal the model cell by cell.

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "text/cp437.h"
#include "terminal/renderer.h"
#include "support/strict_terminal.h"
#include "support/vterm_terminal.h"

namespace labels::terminal {
namespace {

// Decodes the first character of text that must be non-empty, valid UTF-8. For the bytes E2 86 90
// there are two more bytes, the mask 0x3F >> 2 = 0x0F leaves 2 of the lead, and adding six bits
// twice gives 0x86 and then 0x2190.
std::uint32_t FirstCodePoint(std::string_view utf8) {
  const auto lead = static_cast<unsigned char>(utf8[0]);
  if (lead < 0x80) return lead;
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  std::uint32_t code = lead & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) code = (code << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
  return code;
}

// Computes the wanted glyph apart from the renderer: the code page 437 glyph in UTF-8, or else
// printable ASCII with a question mark for the rest.
std::uint32_t ExpectedCodePoint(std::uint8_t byte, bool utf8) {
  if (utf8) return FirstCodePoint(text::Cp437GlyphUtf8(byte));
  return byte >= 0x20 && byte <= 0x7E ? byte : '?';
}

using Terminal = testing::VtermTerminal;

// A line delete or insert, or a line feed in the scroll region: the ways
// the renderer moves rows on purpose.
bool ShiftsLines(std::string_view bytes) {
  if (bytes.find('\n') != std::string_view::npos) return true;
  for (std::size_t at = 0; at + 1 < bytes.size(); ++at) {
    if (bytes[at] != 0x1B) continue;
    // Starts behind the two bytes ESC and '[' and skips parameter and intermediate bytes, so end
    // stops on the final byte. In ESC[3M the '3' is skipped and 'M' decides; ESC[M stops at once.
    std::size_t end = at + 2;
    while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3F) ++end;
    if (end < bytes.size() && (bytes[end] == 'M' || bytes[end] == 'L')) return true;
  }
  return false;
}

// The model, changed at random in the ways the console changes it.
class RandomScreen {
 public:
  // The seed fixes the whole run of changes, so a failing step can be repeated.
  RandomScreen(int rows, int columns, unsigned seed) : random_(seed) { Resize(rows, columns); }

  // Blanks all cells and puts the cursor home, so no place is left outside the new size. The
  // cursor's shape is kept.
  void Resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    cells_.assign(static_cast<std::size_t>(rows) * columns, Cell{});
    cursor_row_ = cursor_column_ = 1;
  }

  void Change() {
    // Eleven equally likely rolls. 8 to 10 have no case of their own and change a single cell, so
    // small changes are the most common, while clearing and filling the whole screen are made
    // rarer by a second roll.
    switch (Pick(0, 10)) {
      case 0: WriteRun(Pick(0, rows_ - 1), Pick(0, columns_ - 1)); break;
      // Always in the last column, where the run is one cell long and a terminal might wrap.
      case 1: WriteRun(Pick(0, rows_ - 1), columns_ - 1); break;
      // Always on the last row, whose end is where a terminal might scroll.
      case 2: WriteRun(rows_ - 1, Pick(0, columns_ - 1)); break;
      case 3: InsertShifting(Pick(0, rows_ - 1), Pick(0, columns_ - 1)); break;
      // Three times in four by one row, otherwise by up to rows - 2. The max keeps the range valid
      // on screens of one or two rows.
      case 4: ScrollTextArea(Pick(0, 3) == 0 ? Pick(1, std::max(rows_ - 2, 1)) : 1); break;
      case 7: DeleteShifting(Pick(0, rows_ - 1), Pick(0, columns_ - 1)); break;
      case 5: if (Pick(0, 4) == 0) cells_.assign(cells_.size(), Cell{}); break;
      case 6: FillAll(); break;
      default: Put(Pick(0, rows_ - 1), Pick(0, columns_ - 1)); break;
    }
    // The cursor counts from 1 while the cells above count from 0. It moves on each change, so
    // each frame also tests its placing.
    cursor_row_ = Pick(1, rows_);
    cursor_column_ = Pick(1, columns_);
    cursor_ = static_cast<CursorShape>(Pick(0, 2));
  }

  ScreenView View() const {
    return {rows_, columns_, cells_, cursor_row_, cursor_column_, cursor_};
  }

 private:
  // Both ends are included, and low must not be above high.
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  Cell RandomCell() {
    // Mostly text, but every byte and now and then another attribute.
    const int kind = Pick(0, 9);
    // Rolls 0 to 4 give printable ASCII and 5 to 9 any byte, control codes included. Roll 9 alone
    // also takes any attribute; the others stay in the normal 0x07.
    const auto character = static_cast<std::uint8_t>(kind < 5 ? Pick(0x20, 0x7E) : Pick(0, 255));
    const auto attribute = static_cast<std::uint8_t>(kind == 9 ? Pick(0, 255) : 0x07);
    return {character, attribute};
  }
  Cell& At(int row, int column) { return cells_[static_cast<std::size_t>(row) * columns_ + column]; }
  void Put(int row, int column) { At(row, column) = RandomCell(); }
  void WriteRun(int row, int column) {
    // Limited to what is left of the row, so a run does not spill into the next one, and to 20
    // cells.
    const int length = Pick(1, std::min(columns_ - column, 20));
    for (int i = 0; i < length; ++i) Put(row, column + i);
  }
  void InsertShifting(int row, int column) {
    // Goes from right to left, so a cell is copied before it is overwritten. Inserting at column 1
    // of "abcd" gives "a", the new cell, "bc", and the 'd' is lost.
    for (int at = columns_ - 1; at > column; --at) At(row, at) = At(row, at - 1);
    Put(row, column);
  }
  void DeleteShifting(int row, int column) {
    for (int at = column; at + 1 < columns_; ++at) At(row, at) = At(row, at + 1);
    // The cell freed at the end is blank half the time, as a terminal's own delete leaves it, and
    // otherwise gets new content that the renderer has to write after the shift.
    if (Pick(0, 1) == 0) {
      At(row, columns_ - 1) = Cell{};
    } else {
      Put(row, columns_ - 1);
    }
  }
  // By one row as a line end does, or by several at once, as between two
  // frames.
  void ScrollTextArea(int count) {
    // The last row stays out of the scroll. A screen of one row still has one text row.
    const int text_rows = std::max(rows_ - 1, 1);
    for (int row = 0; row < text_rows; ++row) {
      for (int column = 0; column < columns_; ++column) {
        // With 4 text rows and a count of 2, rows 0 and 1 take rows 2 and 3, and rows 2 and 3
        // become blank.
        At(row, column) = row + count < text_rows ? At(row + count, column) : Cell{};
      }
    }
  }
  void FillAll() {
    // Fills in one call out of ten only, because a full redraw leaves the renderer little to save.
    if (Pick(0, 9) != 0) return;
    for (Cell& cell : cells_) cell = RandomCell();
  }

  std::mt19937 random_;
  int rows_ = 0;
  int columns_ = 0;
  std::vector<Cell> cells_;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  CursorShape cursor_ = CursorShape::Hidden;
};

int SgrColour(int pc_colour) {
  // PC colours have blue in bit 0 and red in bit 2, SGR the other way round, so these bits change
  // places: 1 becomes 4, 3 becomes 6, and 5 stays.
  constexpr std::array<int, 8> kSgr = {0, 4, 2, 6, 1, 5, 3, 7};
  return kSgr[pc_colour];
}

void ExpectColour(const VTermColor& colour, int pc_colour, bool is_default, const char* which,
                  int row, int column) {
  // A default colour is told by its flag and not by an index, since the renderer reaches it by
  // resetting the rendition and not by naming a colour.
  if (is_default) {
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour))
        << which << " at " << row << "," << column;
  } else {
    EXPECT_TRUE(VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx == SgrColour(pc_colour))
        << which << " at " << row << "," << column;
  }
}

// Every cell's glyph and rendition, and the cursor, as the model says; a
// window of another size shows the model's top-left part and blanks.
void ExpectTerminalShows(const Terminal& terminal, const ScreenView& view, bool utf8,
                         WindowSize window) {
  // Goes over the window and not the model, so cells beyond the model are checked to be blank as
  // well.
  for (int row = 0; row < window.rows; ++row) {
    for (int column = 0; column < window.columns; ++column) {
      const bool in_view = row < view.rows && column < view.columns;
      const Cell want = in_view ? view.cells[static_cast<std::size_t>(row) * view.columns + column] : Cell{};
      const VTermScreenCell got = terminal.CellAt(row, column);
      // The emulator reports a cell that was never written, or was erased, as 0; on the screen
      // that is a space.
      const std::uint32_t shown = got.chars[0] == 0 ? ' ' : got.chars[0];
      // A failed ASSERT leaves this function only, so the callers check for failures themselves
      // after each step.
      ASSERT_EQ(shown, ExpectedCodePoint(want.character, utf8))
          << "byte " << int(want.character) << " at " << row << "," << column;
      ASSERT_EQ(got.width, 1) << row << "," << column;
      EXPECT_EQ(got.attrs.bold, (want.attribute & 0x08) != 0) << row << "," << column;
      EXPECT_EQ(got.attrs.blink, (want.attribute & 0x80) != 0) << row << "," << column;
      // Foreground 7 and background 0 together are the normal rendition, so these two are expected
      // as the terminal's defaults.
      const int foreground = want.attribute & 7;
      const int background = (want.attribute >> 4) & 7;
      ExpectColour(got.fg, foreground, foreground == 7, "foreground", row, column);
      ExpectColour(got.bg, background, background == 0, "background", row, column);
    }
  }
  // A cursor outside the window has to be hidden whatever shape the model gives it, and its place
  // is then not checked.
  const bool place_shown = view.cursor_row <= window.rows && view.cursor_column <= window.columns;
  EXPECT_EQ(terminal.cursor_visible, view.cursor != CursorShape::Hidden && place_shown);
  if (!place_shown) return;
  const VTermPos cursor = terminal.Cursor();
  EXPECT_EQ(cursor.row, view.cursor_row - 1);
  EXPECT_EQ(cursor.col, view.cursor_column - 1);
  // The shape is compared only when the cursor is to be seen: for a hidden one the renderer may
  // leave the former shape in force.
  if (view.cursor == CursorShape::Overwrite) {
    EXPECT_EQ(terminal.cursor_shape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
  }
  if (view.cursor == CursorShape::Insert) {
    EXPECT_EQ(terminal.cursor_shape, VTERM_PROP_CURSORSHAPE_BLOCK);
  }
}

void ExpectTerminalShows(const Terminal& terminal, const ScreenView& view, bool utf8) {
  ExpectTerminalShows(terminal, view, utf8, {.rows = view.rows, .columns = view.columns});
}

struct TerminalRun {
  int rows;
  int columns;
  unsigned seed;
  bool utf8;
};

void PrintTo(const TerminalRun& run, std::ostream* out) {
  *out << run.columns << "x" << run.rows << " seed " << run.seed << (run.utf8 ? " UTF-8" : " ASCII");
}

class RendererVterm : public ::testing::TestWithParam<TerminalRun> {};

// Halfway the terminal is garbled and the renderer told; a quarter of the
// way before the end the window changes size and back, and someone else
// moved the cursor and the rendition meanwhile.
TEST_P(RendererVterm, RandomChangesShowExactlyTheModel) {
  const TerminalRun run = GetParam();
  constexpr int kSteps = 300;
  Terminal terminal(run.rows, run.columns, run.utf8);
  // Only the renderer's own sequences: no stray control reaches the terminal.
  testing::StrictTerminal strict(run.utf8, run.rows, run.columns);
  RandomScreen screen(run.rows, run.columns, run.seed);
  Renderer renderer(run.utf8 ? text::TerminalCharset::Utf8() : text::TerminalCharset::Ascii());
  // Both terminals get the take sequence first, since it turns off the wrapping that would break
  // the last column.
  terminal.Write(Renderer::TakeSequence());
  ASSERT_EQ(strict.Take(Renderer::TakeSequence()), "");
  for (int step = 0; step < kSteps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    // Step 150: text, rendition, cursor shape and visibility all change behind the renderer's
    // back. Without Invalidate it would go on from a picture that is no longer there.
    if (step == kSteps / 2) {
      terminal.Write("\x1b[1;31m\x1b[Hgarbage\x1b[?25h\x1b[3 q");
      renderer.Invalidate();
      strict.Garble();
    }
    if (step == kSteps * 3 / 4) {
      terminal.Write("\x1b[1;1H\x1b[5;44m\x1b[r");
      // The size is the one already in use, so SetWindow has to forget the cursor, rendition and
      // region even when the numbers do not change.
      renderer.SetWindow({.rows = run.rows, .columns = run.columns});
      strict.Garble();
    }
    screen.Change();
    const std::string bytes = renderer.Render(screen.View());
    // Checked before the emulator gets the bytes, so a sequence that is not allowed is reported as
    // such and not as a wrong cell.
    ASSERT_EQ(strict.Take(bytes), "");
    // The counters run on through the whole test, so they are read before the write and compared
    // after it.
    const int rows_moved = terminal.rows_moved;
    const int lines_scrolled_off = terminal.lines_scrolled_off;
    terminal.Write(bytes);
    ExpectTerminalShows(terminal, screen.View(), run.utf8);
    if (!ShiftsLines(bytes)) {
      // Nothing else may move rows: no wrap or scroll at the last cell.
      EXPECT_EQ(terminal.rows_moved, rows_moved);
      EXPECT_EQ(terminal.lines_scrolled_off, lines_scrolled_off);
    }
    // Stops at the first bad step, as the later frames build on it and would repeat the same
    // error.
    if (HasFatalFailure() || HasFailure()) return;
  }
  // No sequence sent so far made the terminal answer; an answer would arrive as typed input.
  EXPECT_EQ(terminal.replies, "");
}

INSTANTIATE_TEST_SUITE_P(
    Renderer, RendererVterm,
    ::testing::Values(TerminalRun{25, 80, 1, true}, TerminalRun{25, 80, 2, true}, TerminalRun{1, 2, 3, true},
                    TerminalRun{3, 7, 4, true}, TerminalRun{43, 132, 5, true}, TerminalRun{1, 1, 6, true},
                    TerminalRun{25, 80, 7, false}, TerminalRun{3, 7, 8, false}),
    [](const ::testing::TestParamInfo<TerminalRun>& info) {
      const TerminalRun& r = info.param;
      // The seed and charset belong in the name because names must be unique and 80x25 appears
      // three times.
      return std::to_string(r.columns) + "x" + std::to_string(r.rows) + "Seed" +
             std::to_string(r.seed) + (r.utf8 ? "Utf8" : "Ascii");
    });

struct ClippedRun {
  WindowSize model;
  WindowSize window;
  unsigned seed;
};

void PrintTo(const ClippedRun& run, std::ostream* out) {
  *out << run.model.columns << "x" << run.model.rows << " in " << run.window.columns << "x"
       << run.window.rows << " seed " << run.seed;
}

class RendererVtermClipped : public ::testing::TestWithParam<ClippedRun> {};

// The window changed size and the model has not taken it yet: nothing may
// reach the terminal past the window's edges, so that it neither wraps nor
// scrolls, and the part it shows is the model's.
TEST_P(RendererVtermClipped, RandomChangesShowTheModelsTopLeftPart) {
  const ClippedRun run = GetParam();
  // Both terminals have the window's size while the random screen has the model's, so anything
  // sent past an edge shows as a wrong cell or a moved row.
  Terminal terminal(run.window.rows, run.window.columns, true);
  testing::StrictTerminal strict(true, run.window.rows, run.window.columns);
  RandomScreen screen(run.model.rows, run.model.columns, run.seed);
  // The window is given at construction here, so even the first frame has to be clipped.
  Renderer renderer(text::TerminalCharset::Utf8(), ShapeDialect::Any, run.window);
  terminal.Write(Renderer::TakeSequence());
  ASSERT_EQ(strict.Take(Renderer::TakeSequence()), "");
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    screen.Change();
    const std::string bytes = renderer.Render(screen.View());
    ASSERT_EQ(strict.Take(bytes), "");
    // The strict terminal keeps its own picture, so each frame is compared with the model on two
    // separate terminals.
    ASSERT_EQ(strict.Differences(screen.View()), "");
    const int rows_moved = terminal.rows_moved;
    const int lines_scrolled_off = terminal.lines_scrolled_off;
    terminal.Write(bytes);
    ExpectTerminalShows(terminal, screen.View(), true, run.window);
    if (!ShiftsLines(bytes)) {
      EXPECT_EQ(terminal.rows_moved, rows_moved);
      EXPECT_EQ(terminal.lines_scrolled_off, lines_scrolled_off);
    }
    if (HasFatalFailure() || HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Renderer, RendererVtermClipped,
    ::testing::Values(ClippedRun{{25, 80}, {25, 40}, 11}, ClippedRun{{25, 80}, {12, 80}, 12},
                    ClippedRun{{25, 80}, {10, 30}, 13}, ClippedRun{{25, 80}, {30, 100}, 14},
                    ClippedRun{{10, 20}, {25, 15}, 15}, ClippedRun{{25, 80}, {2, 2}, 16}),
    [](const ::testing::TestParamInfo<ClippedRun>& info) {
      const ClippedRun& r = info.param;
      // The sizes alone make these names unique, since no pair of model and window occurs twice.
      return std::to_string(r.model.columns) + "x" + std::to_string(r.model.rows) + "In" +
             std::to_string(r.window.columns) + "x" + std::to_string(r.window.rows);
    });

TEST(RendererVterm, AnotherSizeRedrawsEverything) {
  Terminal terminal(25, 80, true);
  RandomScreen screen(25, 80, 9);
  Renderer renderer(text::TerminalCharset::Utf8());
  terminal.Write(Renderer::TakeSequence());
  // Twenty changes gather in the model before one render, so the first frame starts from a
  // well-filled screen.
  for (int i = 0; i < 20; ++i) screen.Change();
  terminal.Write(renderer.Render(screen.View()));
  terminal.Resize(20, 60);
  screen.Resize(20, 60);
  // Resizing may move the terminal's text and cursor, so the renderer must drop what it knew
  // before the next render.
  renderer.Invalidate();
  for (int i = 0; i < 20; ++i) screen.Change();
  terminal.Write(renderer.Render(screen.View()));
  ExpectTerminalShows(terminal, screen.View(), true);
}

// A model taller than any window is shown as in the tallest one, its text
// area scrolled there too.
TEST(RendererVterm, AModelTallerThanAnyWindowShowsItsTop) {
  // 45 rows more than a window can have, so the bottom of the model can never be shown.
  constexpr int kRows = WindowSize::kMostRows + 45;
  constexpr int kColumns = 6;
  std::vector<Cell> cells(static_cast<std::size_t>(kRows) * kColumns);
  // Numbers the text rows from first on and leaves the last row blank. Old digits are not cleared,
  // which works because the numbers only grow and so are never shorter than those they replace.
  const auto fill = [&](int first) {
    for (int row = 0; row < kRows - 1; ++row) {
      const std::string text = std::to_string(first + row);
      for (std::size_t at = 0; at < text.size(); ++at) {
        cells[static_cast<std::size_t>(row) * kColumns + at] = {static_cast<std::uint8_t>(text[at]), 0x07};
      }
    }
  };
  // Built once and used for all three frames, so it relies on the view referring to cells and
  // seeing each new fill.
  const ScreenView view{kRows, kColumns, cells, 1, 1, CursorShape::Hidden};
  testing::StrictTerminal strict(true, WindowSize::kMostRows, kColumns);
  Renderer renderer(text::TerminalCharset::Utf8());
  ASSERT_EQ(strict.Take(Renderer::TakeSequence()), "");
  // The first frame is drawn in full, the second is the text moved up by one row and the third by
  // two more.
  for (const int first : {1000, 1001, 1003}) {
    SCOPED_TRACE("from " + std::to_string(first));
    fill(first);
    // The renderer was given no window, so it has to stop at the most rows by itself; the strict
    // terminal is exactly that tall.
    ASSERT_EQ(strict.Take(renderer.Render(view)), "");
    EXPECT_EQ(strict.Differences(view), "");
  }
}

// The bytes restore what they changed: a glyph at the end of a line wraps
// again, the cursor is visible and text has the normal rendition.
TEST(RendererVterm, ReleaseSequenceGivesTheTerminalBack) {
  Terminal terminal(3, 4, true);
  terminal.Write(Renderer::TakeSequence());
  // Leaves the cursor hidden and in another shape, and the text bold on blue, for the release to
  // undo.
  terminal.Write("\x1b[?25l\x1b[1;44m\x1b[2 q\x1b[?4c");
  terminal.Write(Renderer::ReleaseSequence());
  // Five letters for four columns: the 'E' reaches the start of the second row only if wrapping is
  // on again. With it off, it would overwrite the 'D'.
  terminal.Write("\x1b[HABCDE");
  EXPECT_EQ(terminal.CellAt(1, 0).chars[0], U'E');
  EXPECT_TRUE(terminal.cursor_visible);
  EXPECT_FALSE(terminal.CellAt(1, 0).attrs.bold);
  EXPECT_EQ(terminal.replies, "");
}

}  // namespace
}  // namespace labels::terminal
