/*
 * Pins the exact bytes the renderer sends for given changes of a small screen. Render compares the
 * view with what it last drew, so most tests render once to set the starting state and check only
 * the bytes of the next render. That state covers the cells, the cursor's place, shape and
 * visibility, the rendition, the scroll region and the window size. Invalidate and SetWindow make
 * parts of it unknown, after which a full redraw is expected. The expected strings also fix the
 * choice between moves of different length, so a cheaper or dearer encoding fails here even if it
 * would look the same.
 */
#include "terminal/renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace labels::terminal {
namespace {

// A small screen the tests change between renders.
struct Screen {
  Screen(int rows, int columns)
      : rows(rows), columns(columns), cells(static_cast<std::size_t>(rows) * columns) {}

  // The attribute holds the foreground in bits 0 to 2, bold in bit 3, the background in bits 4 to
  // 6 and blink in bit 7; 0x07 is the normal rendition.
  void Put(int row, int column, std::uint8_t character, std::uint8_t attribute = 0x07) {
    // Places count from 1 and cells from 0, row by row. With 10 columns, row 3 column 8 is cell 2
    // * 10 + 7 = 27.
    cells[static_cast<std::size_t>(row - 1) * columns + (column - 1)] = {character, attribute};
  }
  void Cursor(int row, int column, CursorShape shape = CursorShape::Hidden) {
    cursor_row = row;
    cursor_column = column;
    cursor = shape;
  }
  ScreenView View() const {
    return {rows, columns, cells, cursor_row, cursor_column, cursor};
  }

  int rows;
  int columns;
  std::vector<Cell> cells;
  int cursor_row = 1;
  int cursor_column = 1;
  CursorShape cursor = CursorShape::Hidden;
};

// The take sequence has set the normal rendition, and the scroll region
// is not known.
TEST(Renderer, FirstRenderErasesWithNormalAttributesAndDrawsOnlyWhatIsNotBlank) {
  Screen screen(3, 10);
  screen.Put(2, 1, 'H');
  screen.Put(2, 2, 'i');
  screen.Cursor(2, 3);
  Renderer renderer(text::TerminalCharset::Utf8());
  // Setting the region with ESC[r puts the cursor home, so one step down reaches row 2. Writing
  // "Hi" leaves it at column 3, where the view wants it, and no closing move follows.
  EXPECT_EQ(renderer.Render(screen.View()), "\x1b[?25l\x1b[r\x1b[2J\x1b[BHi");
}

struct ChangeCase {
  const char* name;
  std::function<void(Screen&)> before;  // drawn first, bytes not checked
  std::function<void(Screen&)> change;
  std::string expected;
};

// Makes a failing case print its name instead of the raw bytes of the struct.
void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

class RendererChange : public testing::TestWithParam<ChangeCase> {};

TEST_P(RendererChange, WritesOnlyTheChangeWithTheCheapestMoves) {
  const ChangeCase& c = GetParam();
  Screen screen(3, 10);
  c.before(screen);
  Renderer renderer(text::TerminalCharset::Utf8());
  // Draws the starting picture; its bytes are dropped because only the step from it to the changed
  // screen is under test.
  renderer.Render(screen.View());
  c.change(screen);
  EXPECT_EQ(renderer.Render(screen.View()), c.expected);
}

void Nothing(Screen&) {}

// Writes just as many cells as the text has, in the normal attribute. The rest of the row keeps
// its content, so a row is blanked only by passing the spaces as well.
void SetRow(Screen& screen, int row, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    screen.Put(row, static_cast<int>(i) + 1, static_cast<std::uint8_t>(text[i]));
  }
}

void FillFirstRow(Screen& screen) { SetRow(screen, 1, "abcdefghij"); }

// The cursor is hidden at row 1 column 1 unless a case moves it. A case that writes and leaves it
// there therefore ends in a move back, either a carriage return on row 1 or ESC[H from further
// down.
INSTANTIATE_TEST_SUITE_P(
    Renderer, RendererChange,
    testing::Values(
        ChangeCase{"NothingChanged", Nothing, Nothing, ""},
        ChangeCase{"OneCellFarAway", Nothing, [](Screen& s) { s.Put(3, 8, 'X'); },
                   "\x1b[3;8HX\x1b[H"},
        ChangeCase{"AdjacentCellsAreOneRun", Nothing,
                   [](Screen& s) {
                     // The three cells go out after one move, and the cursor then already stands
                     // at column 7.
                     s.Put(2, 4, 'A');
                     s.Put(2, 5, 'B');
                     s.Put(2, 6, 'C');
                     s.Cursor(2, 7);
                   },
                   "\x1b[2;4HABC"},
        ChangeCase{"ShortGapIsWrittenAgain", Nothing,
                   [](Screen& s) {
                     // The blank in column 2 did not change, but writing it again takes one byte
                     // where the jump ESC[C takes three.
                     s.Put(1, 1, 'A');
                     s.Put(1, 3, 'C');
                   },
                   "A C\r"},
        ChangeCase{"CursorToAnotherRow", Nothing, [](Screen& s) { s.Cursor(2, 3); },
                   "\x1b[2;3H"},
        ChangeCase{"CursorRightOnTheSameRow", Nothing, [](Screen& s) { s.Cursor(1, 5); },
                   "\x1b[5G"},
        ChangeCase{"CursorOneLeft", [](Screen& s) { s.Cursor(1, 5); },
                   [](Screen& s) { s.Cursor(1, 4); }, "\x1b[D"},
        ChangeCase{"CursorToColumnOne", [](Screen& s) { s.Cursor(2, 5); },
                   [](Screen& s) { s.Cursor(2, 1); }, "\r"},
        ChangeCase{"CursorDownKeepingTheColumn", [](Screen& s) { s.Cursor(1, 5); },
                   [](Screen& s) { s.Cursor(3, 5); }, "\x1b[2B"},
        ChangeCase{"LastColumnThenStartOfNextRow", Nothing,
                   [](Screen& s) {
                     // From column 1, nine steps right reach column 10. After a write in the last
                     // column the next row is reached by an absolute move.
                     s.Put(1, 10, 'X');
                     s.Put(2, 1, 'Y');
                     s.Cursor(2, 2);
                   },
                   "\x1b[9CX\x1b[2HY"},
        ChangeCase{"CursorStaysOnTheLastColumnAfterWritingIt", Nothing,
                   [](Screen& s) {
                     // With wrapping off the cursor rests on column 10 after the write, so no move
                     // is needed.
                     s.Put(1, 10, 'X');
                     s.Cursor(1, 10);
                   },
                   "\x1b[9CX"},
        ChangeCase{"NoRelativeMoveAfterTheLastColumn", Nothing,
                   [](Screen& s) {
                     // One step left would be the shorter ESC[D, but after a write in the last
                     // column the renderer names the column instead of counting from it.
                     s.Put(1, 10, 'X');
                     s.Cursor(1, 9);
                   },
                   "\x1b[9CX\x1b[9G"},
        ChangeCase{"LastCellOfTheLastRow", Nothing,
                   [](Screen& s) {
                     // This cell would scroll the screen if the terminal wrapped after it.
                     s.Put(3, 10, 'Z');
                     s.Cursor(3, 10);
                   },
                   "\x1b[3;10HZ"},
        ChangeCase{"ControlByteShowsItsGlyph", Nothing,
                   [](Screen& s) {
                     // Sent raw, these bytes would act as escape, carriage return and bell, so
                     // their glyphs go out in UTF-8.
                     s.Put(1, 1, 0x1B);
                     s.Put(1, 2, 0x0D);
                     s.Put(1, 3, 0x07);
                   },
                   "\u2190\u266A\u2022\r"},
        ChangeCase{"AttributeSentOnlyOnChange", Nothing,
                   [](Screen& s) {
                     // 0x1F is foreground 7 with background 1 and bold, hence 1 and 44; 0xC1 is
                     // blink, background 4 and foreground 1, hence 5, 34 and 41. The colour
                     // numbers differ because SGR swaps red and blue. 'B' shares the rendition of
                     // 'A' and sends nothing, and 'C' goes back to normal with ESC[m.
                     s.Put(1, 1, 'A', 0x1F);
                     s.Put(1, 2, 'B', 0x1F);
                     s.Put(1, 3, 'C');
                     s.Put(1, 4, 'D', 0xC1);
                   },
                   "\x1b[0;1;44mAB\x1b[mC\x1b[0;5;34;41mD\r"},
        ChangeCase{"InsertShiftsTheRestOfTheRow", FillFirstRow,
                   [](Screen& s) {
                     // Writing "ab" again is the shortest way to column 3. ESC[@ then opens one
                     // cell there, the old 'j' drops off the end, and only 'X' has to be sent.
                     SetRow(s, 1, "abXcdefghi");
                     s.Cursor(1, 4);
                   },
                   "ab\x1b[@X"},
        ChangeCase{"DeleteShiftsTheRestOfTheRowBack", FillFirstRow,
                   [](Screen& s) {
                     // ESC[P removes the 'c' and leaves a blank in column 10, which is the
                     // trailing space of the wanted row.
                     SetRow(s, 1, "abdefghij ");
                     s.Cursor(1, 3);
                   },
                   "ab\x1b[P"},
        ChangeCase{"InsertInAWrappedReplyShiftsEachRow",
                   [](Screen& s) {
                     SetRow(s, 1, "abcdefghij");
                     SetRow(s, 2, "klmnopqrst");
                   },
                   [](Screen& s) {
                     // The 'j' pushed off row 1 becomes the first cell of row 2. The insert works
                     // within one row, so each row gets its own, and 'j' is sent as text.
                     SetRow(s, 1, "abXcdefghi");
                     SetRow(s, 2, "jklmnopqrs");
                     s.Cursor(1, 4);
                   },
                   "ab\x1b[@X\x1b[2H\x1b[@j\x1b[1;4H"},
        ChangeCase{"FewCellsSavedIsNoShift", FillFirstRow,
                   [](Screen& s) { SetRow(s, 1, "abcdefgXhi"); },
                   "\x1b[8GXhi\r"},
        ChangeCase{"BlankedTailIsErased", FillFirstRow,
                   [](Screen& s) { SetRow(s, 1, "abc       "); },
                   "abc\x1b[K\r"},
        ChangeCase{"FewBlanksAreWritten", FillFirstRow,
                   [](Screen& s) { SetRow(s, 1, "abcdefg   "); },
                   "\x1b[8G   \r"},
        ChangeCase{"ErasedInTheNormalRendition",
                   [](Screen& s) { SetRow(s, 2, "abcdefghij"); s.Put(3, 1, 'x', 0x1F); },
                   [](Screen& s) { SetRow(s, 2, "          "); },
                   "\x1b[B\x1b[m\x1b[K\x1b[H"},
        ChangeCase{"ClearedScreenIsErasedWhole",
                   [](Screen& s) {
                     SetRow(s, 1, "abcdefghij");
                     SetRow(s, 2, "klmnopqrst");
                     SetRow(s, 3, "uvwxyz");
                     s.Cursor(3, 7);
                   },
                   [](Screen& s) {
                     // Erasing leaves the cursor where it is, so it is sent home first. The '?' is
                     // then the one cell that is not blank, and writing it also puts the cursor at
                     // column 2.
                     for (Cell& cell : s.cells) cell = Cell{};
                     s.Put(1, 1, '?');
                     s.Cursor(1, 2);
                   },
                   "\x1b[H\x1b[2J?"},
        ChangeCase{"TopRowsScrolledUpAboveALastRowLeftAlone",
                   [](Screen& s) {
                     SetRow(s, 1, "abcdefghij");
                     SetRow(s, 2, "klmnopqrst");
                     SetRow(s, 3, "uvwxyzABCD");
                   },
                   [](Screen& s) {
                     // ESC[M on row 1 pulls rows 2 and 3 up, which would move the last row too.
                     // One step down, ESC[L opens a blank row 2 and pushes "uvwxyzABCD" back to
                     // row 3, so only "Redo" is sent as text.
                     SetRow(s, 1, "klmnopqrst");
                     SetRow(s, 2, "Redo      ");
                     s.Cursor(2, 5);
                   },
                   "\x1b[M\x1b[B\x1b[LRedo"},
        ChangeCase{"GapInAnotherAttributeIsJumped",
                   [](Screen& s) { s.Put(1, 2, 'x', 0x70); },
                   [](Screen& s) {
                     // The first render ended in attribute 0x70, so 'A' needs ESC[m. Rewriting the
                     // 'x' between would switch the rendition there and back, so it is jumped.
                     s.Put(1, 1, 'A');
                     s.Put(1, 3, 'C');
                   },
                   "\x1b[mA\x1b[CC\r"}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

// A taller screen, its last row the function-key row, and the text area
// scrolled: by a region and line deletes, or line feeds at its bottom once
// the region is set, whichever is shorter; the region stays for the next.
TEST(Renderer, TheTextAreaScrollsAboveTheFunctionKeyRow) {
  Screen screen(6, 10);
  const std::vector<std::string> rows = {"one", "two", "three", "four", "five"};
  for (std::size_t i = 0; i < rows.size(); ++i) SetRow(screen, static_cast<int>(i) + 1, rows[i]);
  SetRow(screen, 6, "1       2 ");
  screen.Cursor(5, 5);
  Renderer renderer(text::TerminalCharset::Utf8());
  renderer.Render(screen.View());
  // Moves the text rows up by count, blanks those that have no source and writes the new last row.
  // Copying in place works because the source row lies below its target and has not been
  // overwritten yet.
  const auto scroll = [&](int count, std::string_view last) {
    for (int row = 1; row <= 5; ++row) {
      const int from = row + count;
      SetRow(screen, row, "          ");
      if (from <= 5) {
        for (int column = 1; column <= 10; ++column) {
          screen.Put(row, column, screen.cells[static_cast<std::size_t>(from - 1) * 10 + column - 1].character);
        }
      }
    }
    SetRow(screen, 5, last);
    screen.Cursor(5, static_cast<int>(last.size()) + 1);
  };
  scroll(3, "six");
  // The region covers rows 1 to 5, so each line feed on row 5 scrolls those rows and leaves row 6
  // alone. Setting it moved the cursor home, hence ESC[5H before the three feeds.
  EXPECT_EQ(renderer.Render(screen.View()), "\x1b[1;5r\x1b[5H\n\n\nsix");
  scroll(1, "seven");
  // The region is still set and the cursor is on row 5, so a carriage return and one feed do the
  // whole scroll.
  EXPECT_EQ(renderer.Render(screen.View()), "\r\nseven");
  scroll(4, "nine");
  EXPECT_EQ(renderer.Render(screen.View()), "\r\n\n\n\nnine");

}

// What became blank at the end of the screen goes with one erase.
TEST(Renderer, BlankRowsAtTheEndAreErasedAtOnce) {
  Screen screen(4, 10);
  SetRow(screen, 1, "Line 1: ab");
  SetRow(screen, 2, "cdefghijkl");
  SetRow(screen, 3, "mnopqrstuv");
  screen.Cursor(3, 10);
  Renderer renderer(text::TerminalCharset::Utf8());
  renderer.Render(screen.View());
  SetRow(screen, 1, "Line 1:   ");
  SetRow(screen, 2, "          ");
  SetRow(screen, 3, "          ");
  screen.Cursor(1, 9);
  EXPECT_EQ(renderer.Render(screen.View()), "\x1b[1;8H\x1b[J ");
}

TEST(Renderer, CursorShapesInTheTerminalsOwnSequences) {
  const struct {
    const char* term;
    std::string overwrite;
    std::string insert;
  } cases[] = {
      {nullptr, "\x1b[4 q\x1b[?2c", "\x1b[2 q\x1b[?4c"},
      {"", "\x1b[4 q\x1b[?2c", "\x1b[2 q\x1b[?4c"},
      {"xterm-256color", "\x1b[4 q", "\x1b[2 q"},
      {"tmux-256color", "\x1b[4 q", "\x1b[2 q"},
      {"linux", "\x1b[?2c", "\x1b[?4c"},
      {"linux-16color", "\x1b[?2c", "\x1b[?4c"},
  };
  // An unknown terminal, null or empty, gets both forms of the shape sequence. A name that starts
  // with "linux" gets the console's own form alone, and the other two names get the ESC[ q form
  // alone.
  for (const auto& c : cases) {
    Screen screen(2, 4);
    Renderer renderer(text::TerminalCharset::Utf8(), ShapeDialectOf(c.term));
    // The cursor is hidden in this render, so no shape has been sent before the first check.
    renderer.Render(screen.View());
    screen.Cursor(1, 1, CursorShape::Overwrite);
    // The shape goes out before the cursor is shown. In the next check the cursor is already
    // visible, so the shape goes out alone.
    EXPECT_EQ(renderer.Render(screen.View()), c.overwrite + "\x1b[?25h") << (c.term ? c.term : "null");
    screen.Cursor(1, 1, CursorShape::Insert);
    EXPECT_EQ(renderer.Render(screen.View()), c.insert) << (c.term ? c.term : "null");
  }
}

TEST(Renderer, WithoutUtf8OnlyPrintableAsciiGoesOutAndTheRestIsAQuestionMark) {
  Screen screen(1, 6);
  Renderer renderer(text::TerminalCharset::Ascii());
  renderer.Render(screen.View());
  // Printable means 0x20 to 0x7E: '~' at 0x7E is the last byte sent as it is, while 0x7F and 0x00
  // become question marks like the rest.
  screen.Put(1, 1, 'a');
  screen.Put(1, 2, 0x1B);
  screen.Put(1, 3, 0x82);
  screen.Put(1, 4, 0x7F);
  screen.Put(1, 5, 0x00);
  screen.Put(1, 6, '~');
  EXPECT_EQ(renderer.Render(screen.View()), "a????~\r");
}

TEST(Renderer, CursorShapeAndVisibilityAreSentOnlyOnChange) {
  Screen screen(2, 4);
  Renderer renderer(text::TerminalCharset::Utf8());
  renderer.Render(screen.View());
  const std::string overwrite = "\x1b[4 q\x1b[?2c";
  const std::string insert = "\x1b[2 q\x1b[?4c";
  const std::string show = "\x1b[?25h";
  const std::string hide = "\x1b[?25l";
  struct Step {
    CursorShape shape;
    std::string expected;
  };
  // Hiding does not forget the shape. When Insert comes back after Hidden, only the show sequence
  // is due, because Insert was the last shape sent.
  const std::vector<Step> steps = {
      {CursorShape::Overwrite, overwrite + show},
      {CursorShape::Overwrite, ""},
      {CursorShape::Insert, insert},
      {CursorShape::Hidden, hide},
      {CursorShape::Hidden, ""},
      {CursorShape::Insert, show},
      {CursorShape::Overwrite, overwrite},
  };
  for (const Step& step : steps) {
    screen.Cursor(1, 1, step.shape);
    EXPECT_EQ(renderer.Render(screen.View()), step.expected) << static_cast<int>(step.shape);
  }
}

TEST(Renderer, HidesTheCursorBeforeDrawingAndShowsItAfterPlacingIt) {
  Screen screen(2, 4);
  Renderer renderer(text::TerminalCharset::Utf8());
  renderer.Render(screen.View());
  screen.Put(1, 1, 'A');
  screen.Cursor(1, 2, CursorShape::Overwrite);
  // The cursor was hidden by the first render, so nothing precedes the 'A'. Shape and visibility
  // follow the text, when the cursor is in place.
  EXPECT_EQ(renderer.Render(screen.View()), "A\x1b[4 q\x1b[?2c\x1b[?25h");
  screen.Put(1, 2, 'B');
  screen.Cursor(1, 3, CursorShape::Hidden);
  // Hiding comes ahead of the 'B', so the cursor is not seen moving along with the text.
  EXPECT_EQ(renderer.Render(screen.View()), "\x1b[?25lB");
}

// The model keeps its size until it takes the window's: meanwhile the
// window shows its top-left part, and a cursor it cannot show is hidden.
TEST(Renderer, AWindowOfAnotherSizeShowsTheTopLeftPartClipped) {
  Screen screen(3, 6);
  SetRow(screen, 1, "abcdef");
  SetRow(screen, 3, "uvwxyz");
  screen.Cursor(1, 3, CursorShape::Overwrite);
  Renderer renderer(text::TerminalCharset::Utf8());
  // Setting the window makes the rendition unknown, so the next frame starts with ESC[m even
  // though nothing has been drawn yet.
  renderer.SetWindow({.rows = 2, .columns = 4});
  // Of the 3 by 6 model, "abcd" and an empty row 2 fit. Column 4 is the last one here, so the
  // cursor goes back by naming column 3.
  EXPECT_EQ(renderer.Render(screen.View()), "\x1b[m\x1b[r\x1b[2Jabcd\x1b[3G\x1b[4 q\x1b[?2c\x1b[?25h");
  screen.Cursor(1, 6, CursorShape::Overwrite);
  EXPECT_EQ(renderer.Render(screen.View()), "\x1b[?25l");
  // Column 6 and row 3 both lie outside the 2 by 4 window.
  screen.Put(1, 6, 'F');
  screen.Put(3, 1, 'U');
  EXPECT_EQ(renderer.Render(screen.View()), "") << "nothing shown changed";
  renderer.SetWindow({.rows = 4, .columns = 8});
  // Now the whole model fits, so the changes made out of sight, 'F' and 'U', appear and the cursor
  // in column 6 is shown again.
  EXPECT_EQ(renderer.Render(screen.View()),
            "\x1b[m\x1b[r\x1b[2JabcdeF\x1b[3HUvwxyz\x1b[1;6H\x1b[4 q\x1b[?2c\x1b[?25h");
}

TEST(Renderer, InvalidateAndAnotherSizeDrawEverythingAgain) {
  Screen screen(2, 4);
  screen.Put(1, 1, 'A');
  screen.Cursor(1, 2, CursorShape::Insert);
  Renderer renderer(text::TerminalCharset::Utf8());
  const std::string first = "\x1b[r\x1b[2JA\x1b[2 q\x1b[?4c\x1b[?25h";
  EXPECT_EQ(renderer.Render(screen.View()), first);
  EXPECT_EQ(renderer.Render(screen.View()), "");
  // Nothing is known after a continue, not even the rendition.
  renderer.Invalidate();
  // The same frame comes again with ESC[m ahead of it, since the rendition cannot be relied on
  // after Invalidate.
  EXPECT_EQ(renderer.Render(screen.View()), "\x1b[m" + first);

  Screen wider(2, 5);
  wider.Put(1, 1, 'A');
  wider.Cursor(1, 2, CursorShape::Insert);
  // A new model size redraws the cells, but the rendition, the region and the cursor's shape and
  // visibility are still known and are not sent. Only the move home is added.
  EXPECT_EQ(renderer.Render(wider.View()), "\x1b[H\x1b[2JA");
}

TEST(Renderer, TakeAndReleaseSequences) {
  // Turns automatic wrapping off, which the handling of the last column relies on, and sets the
  // normal rendition that the first render takes as given.
  EXPECT_EQ(Renderer::TakeSequence(), "\x1b[?7l\x1b[m");
  // Resetting the region moves the cursor home, so ESC 7 saves its place before and ESC 8 brings
  // it back after. The rendition is reset after ESC 8, which restores a saved one. The literals
  // are split because a hex escape would otherwise take in the digit that follows.
  EXPECT_EQ(Renderer::ReleaseSequence(),
            "\x1b" "7\x1b[r\x1b" "8\x1b[?7h\x1b[m\x1b[?25h\x1b[0 q\x1b[?0c");
}

}  // namespace
}  // namespace labels::terminal
