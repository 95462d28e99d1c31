#include "console/screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "editor_rig.h"

namespace labels::console {
namespace {

using labels::testing::RowText;
using terminal::Cell;

constexpr int kRows = 25;
constexpr int kColumns = 80;

// The cast keeps codes above 0x7f as 128 to 255 where char is signed. The view's length decides
// the end, so zero bytes can be sent too.
void Put(Screen& screen, std::string_view bytes) {
  for (char c : bytes) screen.PutByte(static_cast<std::uint8_t>(c));
}

// Returns whole cells, so comparing two snapshots catches a changed attribute as well as a changed
// character.
std::vector<Cell> BottomRow(const Screen& screen) {
  std::vector<Cell> row;
  for (int column = 1; column <= screen.columns(); ++column) {
    row.push_back(screen.At(screen.rows(), column));
  }
  return row;
}

// A blank needs both the space character and the normal attribute; a space in another attribute
// makes the result false.
bool AllBlank(const Screen& screen) {
  for (int row = 1; row <= screen.rows(); ++row) {
    for (int column = 1; column <= screen.columns(); ++column) {
      if (screen.At(row, column) != Cell{' ', Screen::kNormal}) return false;
    }
  }
  return true;
}

// Each row filled with its own letter, row 1 'A'.
void FillRows(Screen& screen) {
  // Stops at the last text row, so the function-key line is left alone. On 25 rows the last letter
  // is 'X' on row 24, and one scroll brings 'B' to row 1 and 'X' to row 23.
  for (int row = 1; row <= screen.text_rows(); ++row) {
    // Placing the cursor for each row avoids depending on the wrap. The last row ends in pending
    // wrap, which does not scroll until something more is written.
    screen.SetCursor({row, 1});
    Put(screen, std::string(static_cast<std::size_t>(screen.columns()),
                            static_cast<char>('A' + row - 1)));
  }
}

TEST(ScreenStartTest, IsBlankWithNormalAttributeAndCursorHome) {
  Screen screen(kRows, kColumns);
  EXPECT_TRUE(AllBlank(screen));
  EXPECT_EQ(screen.cursor(), (CursorRecord{1, 1}));
  // The pending-wrap column is one past the width, here 80 + 1.
  EXPECT_EQ(screen.pending_wrap_column(), 81);
}

// The cursor after writing bytes from a start position, outside echo mode.
struct CursorCase {
  const char* name;
  // Column 81 is a valid start and stands for a pending wrap.
  CursorRecord start;
  std::string bytes;
  CursorRecord expected;
};

class ScreenCursorTest : public ::testing::TestWithParam<CursorCase> {};

TEST_P(ScreenCursorTest, EndsAt) {
  Screen screen(kRows, kColumns);
  screen.SetCursor(GetParam().start);
  Put(screen, GetParam().bytes);
  EXPECT_EQ(screen.cursor(), GetParam().expected);
}

// Tab stops lie at columns 1, 9, 17 and so on, with the pending-wrap column as the last. A tab
// from 80 therefore ends at 81, and a tab from 81 first wraps to column 1 of the next row and then
// moves to 9. Cursor-movement codes stop at the edges of the text area without scrolling, while a
// new line or printable byte on row 25 continues on row 24.
INSTANTIATE_TEST_SUITE_P(
    Screen, ScreenCursorTest,
    ::testing::Values(
        CursorCase{"LastColumnWaitsForWrap", {3, 80}, "x", {3, 81}},
        CursorCase{"PrintableAtPendingWrapWraps", {3, 81}, "x", {4, 2}},
        CursorCase{"CarriageReturnAtPendingWrapIsOneNewLine", {3, 81}, "\r", {4, 1}},
        CursorCase{"LineFeedIsNewLine", {3, 40}, "\n", {4, 1}},
        CursorCase{"TabFromColumnOne", {3, 1}, "\t", {3, 9}},
        CursorCase{"TabOnAStopStillMoves", {3, 9}, "\t", {3, 17}},
        CursorCase{"TabFromColumnTwo", {3, 2}, "\t", {3, 9}},
        CursorCase{"TabFromColumnEightyIsPendingWrap", {3, 80}, "\t", {3, 81}},
        CursorCase{"TabAtPendingWrapWrapsFirst", {3, 81}, "\t", {4, 9}},
        CursorCase{"BackspaceCodeIsAGlyph", {3, 5}, "\b", {3, 6}},
        CursorCase{"BellDoesNotMove", {3, 5}, "\a", {3, 5}},
        CursorCase{"HomeCode", {7, 33}, "\v", {1, 1}},
        CursorCase{"FormFeedHomes", {7, 33}, "\f", {1, 1}},
        CursorCase{"RightMoves", {3, 5}, "\x1c", {3, 6}},
        CursorCase{"RightFromLastColumnGoesDown", {3, 80}, "\x1c", {4, 1}},
        CursorCase{"RightFromPendingWrapGoesDown", {3, 81}, "\x1c", {4, 1}},
        CursorCase{"RightOnLastTextRowStays", {24, 80}, "\x1c", {24, 80}},
        CursorCase{"RightOnLastTextRowAtPendingWrapStays", {24, 81}, "\x1c", {24, 81}},
        CursorCase{"RightOnBottomRowDoesNotLeaveIt", {25, 80}, "\x1c", {25, 80}},
        CursorCase{"LeftMoves", {3, 5}, "\x1d", {3, 4}},
        CursorCase{"LeftFromPendingWrap", {3, 81}, "\x1d", {3, 80}},
        CursorCase{"LeftFromColumnOneGoesUp", {3, 1}, "\x1d", {2, 80}},
        CursorCase{"LeftOnRowOneStays", {1, 1}, "\x1d", {1, 1}},
        CursorCase{"LeftOnBottomRowStaysOnColumnOne", {25, 1}, "\x1d", {25, 1}},
        CursorCase{"UpMoves", {3, 5}, "\x1e", {2, 5}},
        CursorCase{"UpOnRowOneStays", {1, 5}, "\x1e", {1, 5}},
        CursorCase{"UpFromBottomRowStays", {25, 5}, "\x1e", {25, 5}},
        CursorCase{"DownMoves", {3, 5}, "\x1f", {4, 5}},
        CursorCase{"DownOnLastTextRowStays", {24, 5}, "\x1f", {24, 5}},
        CursorCase{"DownOnBottomRowStays", {25, 5}, "\x1f", {25, 5}},
        CursorCase{"NewLineOnLastTextRowStaysThere", {24, 10}, "\r", {24, 1}},
        CursorCase{"NewLineFromBottomRowGoesToLastTextRow", {25, 10}, "\r", {24, 1}},
        CursorCase{"PrintableOnBottomRowMovesUpFirst", {25, 10}, "x", {24, 11}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenWriteTest, PrintableCodesShowTheirGlyphInNormalAttribute) {
  Screen screen(kRows, kColumns);
  // The explicit length of 5 is needed because the first byte is zero, which would otherwise end
  // the string at once.
  Put(screen, std::string("\x00\x08\x1b\x7f\xff", 5));
  for (int column = 1; column <= 5; ++column) {
    EXPECT_EQ(screen.At(1, column).attribute, Screen::kNormal);
  }
  // Cells keep the byte code itself, including codes that are control characters elsewhere.
  EXPECT_EQ(screen.At(1, 1).character, 0x00);
  EXPECT_EQ(screen.At(1, 2).character, 0x08);
  EXPECT_EQ(screen.At(1, 3).character, 0x1b);
  EXPECT_EQ(screen.At(1, 4).character, 0x7f);
  EXPECT_EQ(screen.At(1, 5).character, 0xff);
}

TEST(ScreenWriteTest, CodeEightDoesNotOverwriteThePreviousCell) {
  Screen screen(kRows, kColumns);
  // Four cells result: a, b, the glyph of code 8, and c. Moving back instead would have put c over
  // b.
  Put(screen, "ab\bc");
  EXPECT_EQ(RowText(screen, 1), "ab\bc");
}

TEST(ScreenWriteTest, TabWritesBlanksOverOldText) {
  Screen screen(kRows, kColumns);
  Put(screen, "XXXXXXXXXX");
  screen.SetCursor({1, 1});
  // The a takes column 1, the tab blanks columns 2 to 8 and the b lands on 9, so of the ten old X
  // only the one in column 10 survives.
  Put(screen, "a\tb");
  EXPECT_EQ(RowText(screen, 1), "a       bX");
}

// Off the standard width the last stop is still the pending-wrap column.
TEST(ScreenWriteTest, TabStopsAtPendingWrapOnANarrowScreen) {
  Screen screen(4, 10);
  // The next regular stop after 9 would be 17, past the 10 columns, so the tab ends at column 11.
  // The second tab wraps to row 2 and goes on to its stop at 9.
  screen.SetCursor({1, 9});
  Put(screen, "\t");
  EXPECT_EQ(screen.cursor(), (CursorRecord{1, 11}));
  Put(screen, "\t");
  EXPECT_EQ(screen.cursor(), (CursorRecord{2, 9}));
}

TEST(ScreenWriteTest, BellIsCountedAndWritesNothing) {
  Screen screen(kRows, kColumns);
  Put(screen, "\a\a");
  EXPECT_TRUE(AllBlank(screen));
  // Taking the count also resets it, hence the 0 on the second call.
  EXPECT_EQ(screen.TakeBells(), 2);
  EXPECT_EQ(screen.TakeBells(), 0);
}

TEST(ScreenWriteTest, HomeKeepsTheText) {
  Screen screen(kRows, kColumns);
  // In this form CR and LF are each a full new line, so the pair leaves row 2 empty and "second"
  // lands on row 3. The home code then lets X replace only the first letter of row 1.
  Put(screen, "first\r\nsecond\vX");
  EXPECT_EQ(RowText(screen, 1), "Xirst");
  EXPECT_EQ(RowText(screen, 3), "second");
}

TEST(ScreenWriteTest, FormFeedClearsTextAreaAndContinuesAtHome) {
  Screen screen(kRows, kColumns);
  screen.SetFunctionKeyLine(true);
  // Taken after the line is switched on, so the comparison is with the numbered row and not with a
  // blank one.
  const std::vector<Cell> function_keys = BottomRow(screen);
  Put(screen, "one\rtwo\fX");
  EXPECT_EQ(RowText(screen, 1), "X");
  EXPECT_EQ(RowText(screen, 2), "");
  EXPECT_EQ(BottomRow(screen), function_keys);
  EXPECT_EQ(screen.cursor(), (CursorRecord{1, 2}));
}

TEST(ScreenWriteTest, EightyBytesFillOneRowWithoutAnEmptyRow) {
  Screen screen(kRows, kColumns);
  // The CR finds the cursor in pending wrap and uses it up as a single new line; wrapping first
  // and then obeying the CR would put b on row 3.
  Put(screen, std::string(80, 'a') + "\r" + "b");
  EXPECT_EQ(RowText(screen, 1), std::string(80, 'a'));
  EXPECT_EQ(RowText(screen, 2), "b");
}

TEST(ScreenWriteTest, EightyFirstByteGoesToColumnOneOfTheNextRow) {
  Screen screen(kRows, kColumns);
  Put(screen, std::string(80, 'a') + "b");
  EXPECT_EQ(RowText(screen, 2), "b");
  // The extra byte wraps before it is written, so it fills column 1 and leaves the cursor in
  // column 2.
  EXPECT_EQ(screen.cursor(), (CursorRecord{2, 2}));
}

TEST(ScreenScrollTest, NewLineOnLastTextRowScrollsTextAreaOnly) {
  Screen screen(kRows, kColumns);
  screen.SetFunctionKeyLine(true);
  const std::vector<Cell> function_keys = BottomRow(screen);
  // Filling only the text rows keeps the snapshot of the bottom row valid.
  FillRows(screen);
  screen.SetCursor({24, 5});
  screen.NewLine();
  EXPECT_EQ(RowText(screen, 1), std::string(80, 'B'));
  EXPECT_EQ(RowText(screen, 23), std::string(80, 'X'));
  EXPECT_EQ(RowText(screen, 24), "");
  EXPECT_EQ(BottomRow(screen), function_keys);
  EXPECT_EQ(screen.cursor(), (CursorRecord{24, 1}));
}

TEST(ScreenScrollTest, WrapOnLastTextRowScrolls) {
  Screen screen(kRows, kColumns);
  screen.SetCursor({24, 80});
  // The a fills the last cell of row 24 without scrolling. The b triggers the wrap, which lifts
  // that row to 23 and leaves the b at the start of a fresh row 24.
  Put(screen, "ab");
  EXPECT_EQ(RowText(screen, 23), std::string(79, ' ') + "a");
  EXPECT_EQ(RowText(screen, 24), "b");
  EXPECT_EQ(RowText(screen, 25), "");
}

TEST(ScreenScrollTest, NewLineFromBottomRowScrollsOnce) {
  Screen screen(kRows, kColumns);
  FillRows(screen);
  screen.SetCursor({25, 30});
  screen.NewLine();
  // A second scroll would have moved the 'X' row on to 22 and left row 23 blank.
  EXPECT_EQ(RowText(screen, 23), std::string(80, 'X'));
  EXPECT_EQ(RowText(screen, 24), "");
  EXPECT_EQ(RowText(screen, 25), "");
  EXPECT_EQ(screen.cursor(), (CursorRecord{24, 1}));
}

TEST(ScreenScrollTest, PrintableOnBottomRowScrollsAndWritesOnLastTextRow) {
  Screen screen(kRows, kColumns);
  FillRows(screen);
  screen.SetCursor({25, 3});
  Put(screen, "z");
  EXPECT_EQ(RowText(screen, 23), std::string(80, 'X'));
  // The column survives the move up from the bottom row: started at column 3, the z stands after
  // two blanks. The scroll comes first, so it does not overwrite the 'X' row.
  EXPECT_EQ(RowText(screen, 24), "  z");
  EXPECT_EQ(RowText(screen, 25), "");
}

// Direct writing (the error report, "*Break*", the key prompt) moves the
// cursor as a teletype: CR keeps the row, LF keeps the column.
TEST(ScreenTeletypeTest, LineEndsMoveTheCursor) {
  // The scrolled flag is checked through row 1, which shows 'B' after one scroll and 'A' without.
  // From column 81 a CR drops the pending wrap and stays on its row, so CR and LF from row 23
  // reach row 24 without scrolling. A lone LF keeps even column 81.
  const struct {
    CursorRecord start;
    std::string_view bytes;
    CursorRecord expected;
    bool scrolled;
  } cases[] = {
      {{3, 40}, "\r\n", {4, 1}, false},
      {{3, 40}, "\n", {4, 40}, false},
      {{3, 40}, "\r", {3, 1}, false},
      {{23, 81}, "\r\n", {24, 1}, false},
      {{24, 5}, "\r\n", {24, 1}, true},
      {{24, 81}, "\n", {24, 81}, true},
      {{25, 5}, "\n", {24, 5}, true},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh screen, so an earlier scroll cannot shift the letters that the next
    // case relies on.
    Screen screen(kRows, kColumns);
    FillRows(screen);
    screen.SetCursor(c.start);
    for (char byte : c.bytes) screen.PutTeletype(static_cast<std::uint8_t>(byte));
    const std::string where = std::to_string(c.start.row) + "," + std::to_string(c.start.column);
    EXPECT_EQ(screen.cursor(), c.expected) << where;
    EXPECT_EQ(RowText(screen, 1), std::string(80, c.scrolled ? 'B' : 'A')) << where;
  }
}

TEST(ScreenTeletypeTest, OtherBytesAreGlyphsThatWrap) {
  Screen screen(kRows, kColumns);
  screen.SetCursor({1, 79});
  // Bell and tab take columns 79 and 80 as plain glyphs, so the star is the byte that wraps. No
  // bell is counted in this form.
  for (char byte : std::string_view("\a\t*")) screen.PutTeletype(static_cast<std::uint8_t>(byte));
  EXPECT_EQ(RowText(screen, 1), std::string(78, ' ') + "\a\t");
  EXPECT_EQ(RowText(screen, 2), "*");
  EXPECT_EQ(screen.TakeBells(), 0);
}

void PutGlyphs(Screen& screen, std::string_view bytes) {
  for (char c : bytes) screen.PutGlyph(static_cast<std::uint8_t>(c));
}

TEST(ScreenGlyphModeTest, ControlCodesAreGlyphsButCarriageReturnIsNewLine) {
  Screen screen(kRows, kColumns);
  // Nine codes that PutByte would act on fill nine neighbouring cells here. CR is left out and
  // sent separately below, as it still starts a new line.
  PutGlyphs(screen, "\a\t\n\v\f\x1c\x1d\x1e\x1f");
  EXPECT_EQ(RowText(screen, 1), "\a\t\n\v\f\x1c\x1d\x1e\x1f");
  EXPECT_EQ(screen.TakeBells(), 0);
  PutGlyphs(screen, "\rx");
  EXPECT_EQ(RowText(screen, 2), "x");
}

TEST(ScreenGlyphModeTest, WrapsAndScrollsLikeText) {
  Screen screen(kRows, kColumns);
  // Starting in the last cell makes the second byte wrap and scroll at once, just as it does with
  // PutByte.
  screen.SetCursor({24, 80});
  PutGlyphs(screen, "ab");
  EXPECT_EQ(RowText(screen, 24), "b");
  EXPECT_EQ(screen.cursor(), (CursorRecord{24, 2}));
}

TEST(ScreenClearTest, FunctionKeyLineOffLeavesEverythingBlank) {
  Screen screen(kRows, kColumns);
  FillRows(screen);
  // Starting from a pending wrap shows that clearing drops it along with the text.
  screen.SetCursor({10, 81});
  screen.Clear();
  EXPECT_TRUE(AllBlank(screen));
  EXPECT_EQ(screen.cursor(), (CursorRecord{1, 1}));
}

TEST(ScreenClearTest, FunctionKeyLineOnRedrawsBottomRow) {
  Screen screen(kRows, kColumns);
  screen.SetFunctionKeyLine(true);
  const std::vector<Cell> function_keys = BottomRow(screen);
  FillRows(screen);
  screen.Clear();
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(RowText(screen, row), "") << row;
  // The text rows are emptied but the numbered row comes back cell for cell, attributes included.
  EXPECT_EQ(BottomRow(screen), function_keys);
  EXPECT_EQ(screen.cursor(), (CursorRecord{1, 1}));
}

TEST(ScreenClearTest, AtAnotherSizeEverythingFollowsIt) {
  Screen screen(kRows, kColumns);
  screen.SetFunctionKeyLine(true);
  FillRows(screen);
  screen.SetCursor({10, 81});
  // The new size has to reach the cell count, the key row and the wrap column together. Twenty
  // columns hold two whole fields of 8, so only 1 and 2 appear, now on row 12. The 21 bytes then
  // fill row 1 and put one on row 2.
  screen.ClearResized(12, 20);
  EXPECT_EQ(screen.rows(), 12);
  EXPECT_EQ(screen.columns(), 20);
  EXPECT_EQ(screen.View().cells.size(), 12u * 20u);
  for (int row = 1; row <= 11; ++row) EXPECT_EQ(RowText(screen, row), "") << row;
  EXPECT_EQ(RowText(screen, 12), "1       2");
  EXPECT_EQ(screen.cursor(), (CursorRecord{1, 1}));
  Put(screen, std::string(21, 'x'));
  EXPECT_EQ(screen.cursor(), (CursorRecord{2, 2})) << "wraps at the new width";
}

TEST(ScreenFunctionKeyLineTest, NumbersEveryEightColumns) {
  Screen screen(kRows, kColumns);
  screen.SetFunctionKeyLine(true);
  // Eighty columns make ten fields of 8, with labels starting at columns 1, 9 and so on up to 73.
  EXPECT_EQ(RowText(screen, 25),
            "1       2       3       4       5       6       7       8       9       10");
  for (const Cell& cell : BottomRow(screen)) EXPECT_EQ(cell.attribute, Screen::kNormal);
}

TEST(ScreenFunctionKeyLineTest, OnlyWholeFieldsAreNumbered) {
  // Of 23 columns, two fields use 16. The remaining 7 are one short of a third field, so no 3 is
  // shown.
  Screen screen(5, 23);
  screen.SetFunctionKeyLine(true);
  EXPECT_EQ(RowText(screen, 5), "1       2");
}

TEST(ScreenFunctionKeyLineTest, SwitchingOffBlanksTheRowAndKeepsTheCursor) {
  Screen screen(kRows, kColumns);
  screen.SetCursor({7, 12});
  // Drawing and then blanking the bottom row must not disturb the cursor, which is still needed
  // for text on row 7.
  screen.SetFunctionKeyLine(true);
  screen.SetFunctionKeyLine(false);
  EXPECT_TRUE(AllBlank(screen));
  EXPECT_EQ(screen.cursor(), (CursorRecord{7, 12}));
}

// Stepping back treats the screen as one run of cells: column 1 leads to column 80 of the row
// above, a pending wrap leads to the last cell of its own row, and home has nothing before it.
struct StepBackCase {
  const char* name;
  CursorRecord start;
  CursorRecord expected;
};

class ScreenStepBackTest : public ::testing::TestWithParam<StepBackCase> {};

TEST_P(ScreenStepBackTest, EndsAt) {
  Screen screen(kRows, kColumns);
  screen.SetCursor(GetParam().start);
  screen.StepBack();
  EXPECT_EQ(screen.cursor(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Screen, ScreenStepBackTest,
    ::testing::Values(StepBackCase{"WithinRow", {4, 10}, {4, 9}},
                    StepBackCase{"FromPendingWrap", {4, 81}, {4, 80}},
                    StepBackCase{"FromColumnOne", {4, 1}, {3, 80}},
                    StepBackCase{"AtHomeStays", {1, 1}, {1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenViewTest, PendingWrapShowsOnLastColumn) {
  Screen screen(kRows, kColumns);
  screen.SetCursor({6, 81});
  screen.SetVisibleCursor(terminal::CursorShape::Insert);
  const terminal::ScreenView view = screen.View();
  EXPECT_EQ(view.rows, kRows);
  EXPECT_EQ(view.columns, kColumns);
  EXPECT_EQ(view.cells.size(), static_cast<std::size_t>(kRows * kColumns));
  EXPECT_EQ(view.cursor_row, 6);
  EXPECT_EQ(view.cursor_column, 80);
  EXPECT_EQ(view.cursor, terminal::CursorShape::Insert);
}

TEST(ScreenViewTest, WritingHidesTheVisibleCursor) {
  Screen screen(kRows, kColumns);
  screen.SetVisibleCursor(terminal::CursorShape::Overwrite);
  Put(screen, "\a");
  EXPECT_EQ(screen.View().cursor, terminal::CursorShape::Hidden);
  screen.SetVisibleCursor(terminal::CursorShape::Overwrite);
  screen.Clear();
  EXPECT_EQ(screen.View().cursor, terminal::CursorShape::Hidden);
}

TEST(ScreenViewTest, CellsAreRowMajor) {
  Screen screen(kRows, kColumns);
  screen.SetCursor({2, 3});
  Put(screen, "q");
  // The index is (row - 1) * columns + (column - 1), so row 2, column 3 is cell 82.
  EXPECT_EQ(screen.View().cells[1 * kColumns + 2].character, 'q');
}

TEST(ScreenSetCursorTest, KeepsTheRecordInRange) {
  Screen screen(kRows, kColumns);
  // Positions out of range are pulled to the nearest valid one instead of being refused. The upper
  // column limit is 81, not 80, so that a pending wrap can be set.
  screen.SetCursor({0, 0});
  EXPECT_EQ(screen.cursor(), (CursorRecord{1, 1}));
  screen.SetCursor({99, 99});
  EXPECT_EQ(screen.cursor(), (CursorRecord{25, 81}));
}

// Random bytes in each of the three forms, on the standard and a small screen: the cursor
// stays in its record's range, and the bottom row changes only through the
// function-key line.
TEST(ScreenPropertyTest, RandomBytesKeepCursorInRangeAndBottomRowIntact) {
  // The fixed seed makes each run produce the same bytes, so a reported step can be reproduced.
  std::mt19937 random(20240611);
  // The 2 by 2 screen has a single text row, so wrapping and scrolling coincide there. Nine
  // columns leave one column beyond a whole 8-column field.
  for (auto [rows, columns] : {std::pair{25, 80}, std::pair{2, 2}, std::pair{3, 9}}) {
    Screen screen(rows, columns);
    screen.SetFunctionKeyLine(true);
    std::vector<Cell> bottom = BottomRow(screen);
    // The run begins at the far corner, on the bottom row with a wrap pending, where both limits
    // are closest to being passed.
    screen.SetCursor({rows, columns + 1});
    for (int step = 0; step < 20000; ++step) {
      const auto byte = static_cast<std::uint8_t>(random() % 256);
      // Switching the line may change the bottom row, so the snapshot is renewed here and nowhere
      // else in the loop. Step 0 already switches the line off.
      if (step % 3000 == 0) {
        screen.SetFunctionKeyLine(!screen.function_key_line());
        bottom = BottomRow(screen);
      }
      // Control codes more often than chance, so that every arm is taken.
      const auto put = random() % 2 == 0 ? byte : static_cast<std::uint8_t>(byte % 32);
      // The form changes after each 500 steps, so a round of three takes 1500. The key line
      // switches every 3000 steps, which gives each form two blocks in either state.
      switch (step / 500 % 3) {
        case 0: screen.PutByte(put); break;
        case 1: screen.PutGlyph(put); break;
        default: screen.PutTeletype(put); break;
      }
      if (step % 97 == 0) screen.StepBack();
      const CursorRecord cursor = screen.cursor();
      ASSERT_GE(cursor.row, 1);
      ASSERT_LE(cursor.row, rows);
      ASSERT_GE(cursor.column, 1);
      ASSERT_LE(cursor.column, columns + 1);
      // An ASSERT leaves the test at the first mismatch, so the step shown is the one that broke
      // the rule and not a later consequence.
      ASSERT_EQ(BottomRow(screen), bottom) << "step " << step;
    }
  }
}

}  // namespace
}  // namespace labels::console
