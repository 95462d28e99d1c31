/*
 * Checks reply editing at two levels: the bare LineBuffer, through tables of text, cursor and
 * expected result, and whole replies read through a Rig with a fake keyboard, display, streams and
 * printer tap. A script writes a prompt, queues keys or redirected bytes, calls ReadLine, then
 * compares the reply with the screen rows, cursor, bell count and echoed bytes. How keys arrive
 * matters: those queued beforehand are type-ahead, while the Later calls deliver keys at waits,
 * and characters that arrive together meet the 255-character limit as one run. Seeded random
 * scripts at the end check invariants instead of exact results.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor_rig.h"
#include "runtime/errors.h"

namespace labels::console {
namespace {

using labels::testing::Ch;
using labels::testing::Ext;
using labels::testing::Rig;
using terminal::CursorShape;
using terminal::KeyEvent;
using labels::testing::Pause;
using terminal::PcKey;
namespace scan = terminal::scan;

using namespace labels::testing::keys;

// Fills an empty buffer with one overwriting run, which leaves the cursor at the end, so MoveTo
// comes second. PutRun's result is dropped here: a text above 255 characters would be refused and
// the test would then start from an empty line.
LineBuffer Buffer(std::string_view text, std::size_t cursor) {
  LineBuffer line;
  line.PutRun(text, false);
  line.MoveTo(cursor);
  return line;
}

// ---- the line buffer ----

struct RunCase {
  const char* name;
  // The text and cursor are the state before the run; insert is passed straight to PutRun as its
  // mode.
  std::string text;
  std::size_t cursor;
  bool insert;
  std::string run;
  // The value PutRun must return. In the rows with false, the expected text and cursor equal the
  // starting ones, because a refused run changes nothing.
  bool accepted;
  std::string expected;
  std::size_t expected_cursor;
};

class LineEditorPutRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(LineEditorPutRun, InsertsOrOverwritesWithinTheLimit) {
  const RunCase& c = GetParam();
  LineBuffer line = Buffer(c.text, c.cursor);
  EXPECT_EQ(line.PutRun(c.run, c.insert), c.accepted);
  EXPECT_EQ(line.text(), c.expected);
  EXPECT_EQ(line.cursor(), c.expected_cursor);
}

// One line with room for exactly five more characters and one with no room at all.
const std::string k250(250, 'a');
const std::string k255(255, 'a');

// The limit applies to the length the line would have afterwards. Ten characters onto 250 would
// make 260, so none of them goes in, while five make 255 and fit. Overwriting inside a full line
// adds no length: three characters at 10 leave 10 + 3 + 242 = 255. Overwriting 254 characters from
// 250 with five ends at 255, one longer than before.
INSTANTIATE_TEST_SUITE_P(
    Table, LineEditorPutRun,
    ::testing::Values(
        RunCase{"InsertInside", "ABC", 1, true, "xy", true, "AxyBC", 3},
        RunCase{"OverwriteInside", "ABC", 1, false, "xy", true, "Axy", 3},
        RunCase{"OverwritePastTheEnd", "ABC", 1, false, "xyz", true, "Axyz", 4},
        RunCase{"AppendToEmpty", "", 0, false, "ab", true, "ab", 2},
        RunCase{"InsertIntoFullLine", k255, 0, true, "x", false, k255, 0},
        RunCase{"AppendToFullLine", k255, 255, false, "x", false, k255, 255},
        RunCase{"OverwriteInsideFullLine", k255, 10, false, "xyz", true,
                std::string(10, 'a') + "xyz" + std::string(242, 'a'), 13},
        RunCase{"OverwriteReachingExactly255", k255.substr(0, 254), 250, false, "xxxxx", true,
                std::string(250, 'a') + "xxxxx", 255},
        RunCase{"TenOnto250Overwrite", k250, 250, false, "0123456789", false, k250, 250},
        RunCase{"TenOnto250Insert", k250, 0, true, "0123456789", false, k250, 0},
        RunCase{"FiveOnto250Insert", k250, 0, true, "01234", true, "01234" + k250, 5}),
    [](const auto& info) { return std::string(info.param.name); });

enum class Op { Backspace, Delete, EraseToEnd, Clear };

struct OpCase {
  const char* name;
  Op op;
  std::string text;
  std::size_t cursor;
  std::string expected;
  std::size_t expected_cursor;
};

class LineEditorRemove : public ::testing::TestWithParam<OpCase> {};

// The removal methods are called directly, without a screen, so a failure here points at the
// buffer and not at the redrawing.
TEST_P(LineEditorRemove, RemovesAndKeepsTheCursorInRange) {
  const OpCase& c = GetParam();
  LineBuffer line = Buffer(c.text, c.cursor);
  switch (c.op) {
    case Op::Backspace: line.Backspace(); break;
    case Op::Delete: line.Delete(); break;
    case Op::EraseToEnd: line.EraseToEnd(); break;
    case Op::Clear: line.Clear(); break;
  }
  EXPECT_EQ(line.text(), c.expected);
  EXPECT_EQ(line.cursor(), c.expected_cursor);
}

// Backspace at 0 has nothing to its left and removes the character under the cursor, so "ABC"
// becomes "BC" with the cursor still at 0. On an empty line, or with Delete or EraseToEnd at the
// end, text and cursor stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Table, LineEditorRemove,
    ::testing::Values(OpCase{"BackspaceInside", Op::Backspace, "ABC", 2, "AC", 1},
                      OpCase{"BackspaceAtEnd", Op::Backspace, "ABC", 3, "AB", 2},
                      OpCase{"BackspaceAtZeroActsAsDel", Op::Backspace, "ABC", 0, "BC", 0},
                      OpCase{"BackspaceOnEmpty", Op::Backspace, "", 0, "", 0},
                      OpCase{"DeleteInside", Op::Delete, "ABC", 1, "AC", 1},
                      OpCase{"DeleteAtEnd", Op::Delete, "ABC", 3, "ABC", 3},
                      OpCase{"EraseToEndInside", Op::EraseToEnd, "ABCD", 1, "A", 1},
                      OpCase{"EraseToEndAtEnd", Op::EraseToEnd, "ABCD", 4, "ABCD", 4},
                      OpCase{"Clear", Op::Clear, "ABCD", 2, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The width runs from the cursor to the next multiple of eight: 5 gives 3 and 7 gives 1. On a stop
// the answer is a full 8, not 0, so a tab makes progress from there too.
TEST(LineEditorTabWidth, StopsEveryEightFromTheLinesStart) {
  EXPECT_EQ(Buffer("", 0).TabWidth(), 8u);
  EXPECT_EQ(Buffer("abcde", 5).TabWidth(), 3u);
  EXPECT_EQ(Buffer("abcdefgh", 8).TabWidth(), 8u);
  EXPECT_EQ(Buffer("abcdefg", 7).TabWidth(), 1u);
}

// In "AB,  CD" the words start at 0 and 5 and the end is 7. Going right skips the comma and both
// blanks; with no further word the target is the end. Going left stops at the start of a word, or
// at 0. An underscore separates words but a digit belongs to one, so "9_z" has a word start at 2.
// The literal "A\x82" "B" is split because B would otherwise be read as another hex digit.
TEST(LineEditorWordTargets, PunctuationAndBlanksSeparateWords) {
  const std::string line = "AB,  CD";
  EXPECT_EQ(Buffer(line, 0).WordRightTarget(), 5u);
  EXPECT_EQ(Buffer(line, 5).WordRightTarget(), 7u);
  EXPECT_EQ(Buffer(line, 7).WordRightTarget(), 7u);
  EXPECT_EQ(Buffer(line, 7).WordLeftTarget(), 5u);
  EXPECT_EQ(Buffer(line, 5).WordLeftTarget(), 0u);
  EXPECT_EQ(Buffer(line, 0).WordLeftTarget(), 0u);
  // Codes above 127 are not word characters, even letters.
  EXPECT_EQ(Buffer("A\x82" "B", 0).WordRightTarget(), 2u);
  EXPECT_EQ(Buffer("x\x82\x82", 3).WordLeftTarget(), 0u);
  EXPECT_EQ(Buffer("9_z", 0).WordRightTarget(), 2u);
}

// ---- key scripts against the screen ----

class LineEditorScript : public ::testing::Test {
 protected:
  // Row 1 holds the prompt "Line 1: "; the reply starts in column 9.
  void SetUp() override { rig.Prompt("Line 1: "); }
  // Queues the keys at once, behind whatever has been typed so far, so the order of Type and Keys
  // calls in a test is the order in which the editor meets them.
  void Keys(std::initializer_list<KeyEvent> keys) {
    for (const KeyEvent& key : keys) rig.port.Press(key);
  }
  CursorRecord At(int row, int column) { return {row, column}; }

  Rig rig;
};

TEST_F(LineEditorScript, TypedReplyIsShownAndReturned) {
  rig.port.Type("Hello\r");
  EXPECT_EQ(rig.ReadLine(), "Hello");
  EXPECT_EQ(rig.Text(1), "Line 1: Hello");
  // The reply starts in column 9, so after five characters the cursor is in column 9 + 5 = 14.
  EXPECT_EQ(rig.Cursor(), At(1, 14));
  EXPECT_EQ(rig.Bells(), 0);
  EXPECT_EQ(rig.screen().View().cursor, CursorShape::Hidden);
  EXPECT_EQ(rig.parts.screen_channel.phase(), Phase::Ordinary);
}

TEST_F(LineEditorScript, LeadingAndTrailingBlanksBelongToTheReply) {
  rig.port.Type("  a b  \r");
  EXPECT_EQ(rig.ReadLine(), "  a b  ");
}

// Two steps left from the end of "ACD" put the cursor at 1; B goes in there and pushes CD along.
// The cursor is then at 2, column 11, and Enter leaves it there although the rest of the line was
// redrawn behind it.
TEST_F(LineEditorScript, InsertInTheMiddleRewritesTheRest) {
  rig.port.Type("ACD");
  Keys({kLeft, kLeft, kIns});
  rig.port.Type("B\r");
  EXPECT_EQ(rig.ReadLine(), "ABCD");
  EXPECT_EQ(rig.Text(1), "Line 1: ABCD");
  EXPECT_EQ(rig.Cursor(), At(1, 11));
}

TEST_F(LineEditorScript, RemovalsBlankWhatTheLineLost) {
  rig.port.Type("ABCDE");
  // From "ABCDE" with the cursor at 1, Del removes B and Backspace removes A, which leaves "CDE"
  // with the cursor at 0.
  Keys({kHome, kRight, kDel, kBackspace});
  EXPECT_EQ(rig.port.keys.size(), 9u);
  rig.port.OneByOneLater("\r");
  EXPECT_EQ(rig.ReadLine(), "CDE");
  // Uses Row and not Text, because Text drops trailing blanks: the two cells freed by the removals
  // must really have been blanked, not left showing D and E.
  EXPECT_EQ(rig.Row(1).substr(0, 16), "Line 1: CDE     ");
  EXPECT_EQ(rig.Cursor(), At(1, 9));
}

TEST_F(LineEditorScript, BackspaceAtZeroRemovesUnderTheCursor) {
  rig.port.Type("ABC");
  Keys({kHome, kBackspace});
  rig.port.OneByOneLater("\r");
  EXPECT_EQ(rig.ReadLine(), "BC");
  EXPECT_EQ(rig.Text(1), "Line 1: BC");
  EXPECT_EQ(rig.Cursor(), At(1, 9));
}

// On the empty line all four keys do nothing. After "AB", Del at the end and Left at 0 do nothing
// either, but the last Backspace stands at 0 and takes the A under the cursor, hence "B".
TEST_F(LineEditorScript, BoundariesDoNothingAndRingNothing) {
  Keys({kBackspace, kLeft, kDel, kHome});
  rig.port.Type("AB");
  Keys({kDel, kHome, kLeft, kBackspace});
  rig.port.Type("\r");
  EXPECT_EQ(rig.ReadLine(), "B");
  EXPECT_EQ(rig.Bells(), 0);
}

// Right at the end of the line appends a blank and also switches insert mode off. Z therefore
// replaces A and gives "ZB "; had insert mode survived, the reply would be "ZAB ".
TEST_F(LineEditorScript, RightAtTheEndAppendsABlankInOverwrite) {
  rig.port.Type("AB");
  Keys({kIns, kRight, kHome});
  rig.port.Type("Z\r");
  EXPECT_EQ(rig.ReadLine(), "ZB ");
}

struct TabCase {
  const char* name;
  std::string typed;
  // Keys pressed after the typed text and before the tab, to place the cursor and choose the mode.
  std::vector<KeyEvent> before;
  std::string expected;
  // A screen column, not a position in the reply: the position after the tab plus 9, so position 8
  // is column 17 and position 16 is column 25.
  std::size_t cursor_column;
};

class LineEditorTab : public ::testing::TestWithParam<TabCase> {};

TEST_P(LineEditorTab, PutsBlanksToTheNextStopOfTheLine) {
  const TabCase& c = GetParam();
  Rig rig;
  rig.Prompt("Line 1: ");
  rig.port.Type(c.typed);
  for (const KeyEvent& key : c.before) rig.port.Press(key);
  rig.port.Press(kTab);
  rig.port.OneByOneLater("\r");
  EXPECT_EQ(rig.ReadLine(), c.expected);
  EXPECT_EQ(rig.Cursor().column, static_cast<int>(c.cursor_column));
}

// In insert mode the blanks push the rest along: at 5 three blanks go in before "fg". In overwrite
// mode they replace text: at 2 six blanks cover C to H and only IJ is left.
INSTANTIATE_TEST_SUITE_P(
    Table, LineEditorTab,
    ::testing::Values(TabCase{"AtZero", "", {}, "        ", 17},
                      TabCase{"AtFive", "abcde", {}, "abcde   ", 17},
                      TabCase{"AtEight", "abcdefgh", {}, "abcdefgh        ", 25},
                      TabCase{"InsertAtFive", "abcdefg", {kHome, kRight, kRight, kRight, kRight,
                                                          kRight, kIns}, "abcde   fg", 17},
                      TabCase{"OverwriteAtTwo", "ABCDEFGHIJ", {kHome, kRight, kRight},
                              "AB      IJ", 17}),
    [](const auto& info) { return std::string(info.param.name); });

struct WordCase {
  const char* name;
  std::vector<KeyEvent> moves;
  std::string expected;  // after typing x in overwrite
};

class LineEditorWordMoves : public ::testing::TestWithParam<WordCase> {};

// The x marks where the moves ended. It replaces the character at a word start, and is appended
// when the cursor stands at the end, as in "AB,  CDx".
TEST_P(LineEditorWordMoves, LandOnWordStarts) {
  Rig rig;
  rig.port.Type("AB,  CD");
  for (const KeyEvent& key : GetParam().moves) rig.port.Press(key);
  rig.port.Type("x\r");
  EXPECT_EQ(rig.ReadLine(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineEditorWordMoves,
    ::testing::Values(WordCase{"RightFromZero", {kHome, kCtrlRight}, "AB,  xD"},
                      WordCase{"RightTwiceReachesTheEnd", {kHome, kCtrlRight, kCtrlRight},
                               "AB,  CDx"},
                      WordCase{"RightAtTheEndDoesNothing", {kCtrlRight}, "AB,  CDx"},
                      WordCase{"LeftFromTheEnd", {kCtrlLeft}, "AB,  xD"},
                      WordCase{"LeftTwiceReachesZero", {kCtrlLeft, kCtrlLeft}, "xB,  CD"}),
    [](const auto& info) { return std::string(info.param.name); });

// The word start at 5 is column 14. Enter comes at a later wait, so the move is finished before
// the reply ends.
TEST_F(LineEditorScript, WordMovesStepTheScreenCursorLikeRightAndLeft) {
  rig.port.Type("AB,  CD");
  Keys({kCtrlLeft});
  rig.port.OneByOneLater("\r");
  rig.ReadLine();
  EXPECT_EQ(rig.Cursor(), At(1, 14));
}

// The prompt and 100 characters fill 108 cells: all of row 1 and 28 cells of row 2. Esc is pressed
// two characters before the end, on the second row, so it has to go back over the row edge, blank
// both rows and keep the prompt.
TEST_F(LineEditorScript, EscOnAHundredCharactersErasesBothRows) {
  rig.port.Type(std::string(100, 'q'));
  EXPECT_EQ(rig.port.keys.size(), 100u);
  Keys({kLeft, kLeft, kEsc});
  rig.port.OneByOneLater("\r");
  EXPECT_EQ(rig.ReadLine(), "");
  EXPECT_EQ(rig.Text(1), "Line 1:");
  EXPECT_EQ(rig.Text(2), "");
  EXPECT_EQ(rig.Cursor(), At(1, 9));
}

// The cursor shape at the wait after the key tells the mode.
struct ModeCase {
  const char* name;
  KeyEvent key;
  CursorShape shape_after;
};

class LineEditorInsertMode : public ::testing::TestWithParam<ModeCase> {};

// Each key comes at a wait of its own, because the shape is recorded when the display is shown for
// a wait. The last one shown is the wait for Enter, just after the key under test has acted.
TEST_P(LineEditorInsertMode, KeysKeepOrSwitchItOff) {
  Rig rig;
  rig.port.Type("ABC");
  rig.port.Press(kLeft);
  rig.port.KeyLater(kIns);
  rig.port.KeyLater(GetParam().key);
  rig.port.KeyLater(kEnter);
  rig.ReadLine();
  EXPECT_EQ(rig.display.last.cursor, GetParam().shape_after);
}

// Keys that move the cursor, erase the rest or the whole line, or break the line switch insert
// mode off. Single removals, tabs, typed characters and the function-key line keep it, and so do
// keys that are ignored or only ring.
INSTANTIATE_TEST_SUITE_P(
    Table, LineEditorInsertMode,
    ::testing::Values(ModeCase{"InsSwitchesBack", kIns, CursorShape::Overwrite},
                      ModeCase{"Left", kLeft, CursorShape::Overwrite},
                      ModeCase{"Right", kRight, CursorShape::Overwrite},
                      ModeCase{"Home", kHome, CursorShape::Overwrite},
                      ModeCase{"End", kEnd, CursorShape::Overwrite},
                      ModeCase{"WordLeft", kCtrlLeft, CursorShape::Overwrite},
                      ModeCase{"WordRight", kCtrlRight, CursorShape::Overwrite},
                      ModeCase{"CtrlEnd", kCtrlEnd, CursorShape::Overwrite},
                      ModeCase{"Esc", kEsc, CursorShape::Overwrite},
                      ModeCase{"CtrlJ", kCtrlJ, CursorShape::Overwrite},
                      ModeCase{"Backspace", kBackspace, CursorShape::Insert},
                      ModeCase{"Del", kDel, CursorShape::Insert},
                      ModeCase{"Tab", kTab, CursorShape::Insert},
                      ModeCase{"CtrlT", kCtrlT, CursorShape::Insert},
                      ModeCase{"Typed", Ch('z'), CursorShape::Insert},
                      ModeCase{"F1", Ext(scan::kF1), CursorShape::Insert},
                      ModeCase{"Refused", Ext(scan::kPgUp), CursorShape::Insert},
                      ModeCase{"UpRings", Ext(scan::kUp), CursorShape::Insert},
                      ModeCase{"CtrlGRings", Ch(7), CursorShape::Insert}),
    [](const auto& info) { return std::string(info.param.name); });

// The first reply ends with insert mode still on. The second needs a wait after its first
// character, so that the shape recorded last belongs to the new reply and shows that the mode was
// reset.
TEST(LineEditorInsertModeAcrossReplies, EveryReplyStartsInOverwrite) {
  Rig rig;
  rig.port.Press(kIns);
  rig.port.Type("a\r");
  rig.ReadLine();
  rig.port.BurstLater("b");
  rig.port.KeyLater(kEnter);
  rig.ReadLine();
  EXPECT_EQ(rig.display.last.cursor, CursorShape::Overwrite);
}

TEST_F(LineEditorScript, FunctionKeysAreSilentRefusedKeysRingIgnoredAreNot) {
  // The loop relies on the scan codes of F1 to F10 being consecutive.
  for (int key = scan::kF1; key <= scan::kF10; ++key) rig.port.Press(Ext(static_cast<std::uint8_t>(key)));
  Keys({Ext(scan::kF11), Ext(scan::kF12), Ext(scan::kBegin)});  // keypad 5 without Num Lock
  rig.port.Type("a");
  // These five keys ring once each and add nothing to the reply, which accounts for the five
  // bells; the function keys and keypad 5 above add none.
  Keys({Ext(scan::kShiftF1), Ext(scan::kAltF12), Ext(scan::kAltX), Ext(scan::kPgUp), Ext(scan::kUp)});
  rig.port.Type("\r");
  EXPECT_EQ(rig.ReadLine(), "a");
  EXPECT_EQ(rig.Bells(), 5);
  EXPECT_EQ(rig.Text(1), "Line 1: a");
}

// Four control characters and four extended keys give eight bells, one each, and only q reaches
// the reply.
TEST_F(LineEditorScript, EditingCodesWithoutActionRing) {
  rig.port.Type("\a\x0c\x1e\x1f");
  Keys({Ext(scan::kCtrlHome), Ext(scan::kCtrlPgDn), Ext(scan::kUp), Ext(scan::kDown)});
  rig.port.Type("q\r");
  EXPECT_EQ(rig.ReadLine(), "q");
  EXPECT_EQ(rig.Bells(), 8);
}

// These codes go into the reply as ordinary characters, and each screen cell keeps the code
// itself, so the glyph shown is the one for that code.
TEST_F(LineEditorScript, ControlCharactersAreShownAsGlyphs) {
  rig.port.Type("\x01\x04\x7f\r");
  EXPECT_EQ(rig.ReadLine(), "\x01\x04\x7f");
  EXPECT_EQ(rig.screen().At(1, 9).character, 1);
  EXPECT_EQ(rig.screen().At(1, 10).character, 4);
  EXPECT_EQ(rig.screen().At(1, 11).character, 127);
}

// From the keyboard 253 is dropped without a bell while 254 is a normal character. Redirected
// input differs: there a 254 is refused with a bell.
TEST_F(LineEditorScript, Code253IsIgnoredHighCodesAreCharacters) {
  for (std::uint8_t c : {128, 253, 254, 255}) rig.port.Press(Ch(c));
  rig.port.Type("\r");
  EXPECT_EQ(rig.ReadLine(), "\x80\xfe\xff");
  EXPECT_EQ(rig.Bells(), 0);
}

// The x would be the 256th character and rings. After Home the run "xyz" only replaces three
// characters, so the length stays 255 and nothing more rings.
TEST_F(LineEditorScript, FullLineRefusesTypingButOverwriteInsideIsAccepted) {
  rig.port.Type(std::string(255, 'a'));
  rig.port.BurstLater("x");
  rig.port.KeyLater(kHome);
  rig.port.BurstLater("xyz\r");
  CountedString reply = rig.ReadLine();
  EXPECT_EQ(reply, "xyz" + std::string(252, 'a'));
  EXPECT_EQ(rig.Bells(), 1);
}

// The ten digits arrive together and form one run. It would make 260 characters, so the whole run
// is refused with a single bell, though five of them would have fitted.
TEST_F(LineEditorScript, TenTypedAheadAtTheLimitAreRefusedTogether) {
  rig.port.Type(std::string(250, 'a'));
  rig.port.BurstLater("0123456789");
  rig.port.KeyLater(kEnter);
  EXPECT_EQ(rig.ReadLine(), std::string(250, 'a'));
  EXPECT_EQ(rig.Bells(), 1);
}

// The same digits arriving at separate waits are ten runs of one character. The first five bring
// the line to 255, and each of the other five is refused with its own bell.
TEST_F(LineEditorScript, TenTypedOneByOneAtTheLimitGiveFiveAndFiveBells) {
  rig.port.Type(std::string(250, 'a'));
  rig.port.OneByOneLater("0123456789\r");
  EXPECT_EQ(rig.ReadLine(), std::string(250, 'a') + "01234");
  EXPECT_EQ(rig.Bells(), 5);
}

// Right at the end would append a blank, and a full line has no room for it.
TEST_F(LineEditorScript, RightAtTheLimitRings) {
  rig.port.Type(std::string(255, 'a'));
  rig.port.KeyLater(kRight);
  rig.port.KeyLater(kEnter);
  EXPECT_EQ(rig.ReadLine().size(), 255u);
  EXPECT_EQ(rig.Bells(), 1);
}

TEST(LineEditorLastColumn, PromptEndingInColumn80StartsTheReplyOnTheNextRow) {
  Rig rig;
  rig.Prompt(std::string(80, 'p'));
  // After 80 characters the cursor is held past the last column and has not yet gone to row 2. The
  // reply's first character has to complete that wrap, or it would land on the wrong row.
  ASSERT_TRUE(rig.screen().AtPendingWrap());
  rig.port.Type("AB\r");
  EXPECT_EQ(rig.ReadLine(), "AB");
  EXPECT_EQ(rig.Text(1), std::string(80, 'p'));
  EXPECT_EQ(rig.Text(2), "AB");
  EXPECT_EQ(rig.Cursor(), (CursorRecord{2, 3}));
}

// The prompt and 72 characters fill row 1 exactly. The wait must not show a cursor past the last
// column, so the wrap is completed first and the cursor is shown at row 2, column 1. EndLine then
// leaves row 2 empty and goes on to row 3.
TEST(LineEditorLastColumn, ReplyEndingInColumn80WaitsOnTheNextRow) {
  Rig rig;
  rig.Prompt("Line 1: ");
  rig.port.Type(std::string(72, 'r'));
  rig.port.KeyLater(kEnter);
  EXPECT_EQ(rig.ReadLine(), std::string(72, 'r'));
  EXPECT_EQ(rig.display.last.cursor_row, 2);
  EXPECT_EQ(rig.display.last.cursor_column, 1);
  EXPECT_EQ(rig.Cursor(), (CursorRecord{2, 1}));
  rig.console.screen_channel().EndLine();
  rig.Prompt("next");
  EXPECT_EQ(rig.Text(2), "");
  EXPECT_EQ(rig.Text(3), "next");
}

// The wrap after column 80 has no text row below 24, so the text moves up one row: the full line
// ends on 23 and the cursor waits at the start of 24.
TEST(LineEditorLastColumn, ScrollsWhenTheReplyFillsTheLastTextRow) {
  Rig rig;
  rig.screen().SetCursor({24, 1});
  rig.Prompt("Line 1: ");
  rig.port.Type(std::string(72, 'r'));
  rig.port.KeyLater(kEnter);
  rig.ReadLine();
  EXPECT_EQ(rig.Text(23), "Line 1: " + std::string(72, 'r'));
  EXPECT_EQ(rig.Cursor(), (CursorRecord{24, 1}));
}

// Enter, a break or the end of input write the rest of the line, so the
// cursor then stands at its end: the cell the wrap is drawn on is a blank,
// whatever stood under the editing cursor.
struct FinishingCase {
  const char* name;
  bool input_redirected;
  std::string typed;
  std::vector<KeyEvent> keys;
};

class LineEditorFinishingAtTheEdge : public ::testing::TestWithParam<FinishingCase> {};

TEST_P(LineEditorFinishingAtTheEdge, DrawsABlankPastTheLine) {
  const FinishingCase& c = GetParam();
  Rig rig({.input_redirected = c.input_redirected, .input = c.typed});
  // Echo is on for the keyboard cases only, and the tap is cleared after the prompt, so that the
  // bytes compared below are the reply's alone.
  rig.flags().printer_echo = !c.input_redirected;
  rig.Prompt("Line 1: ");
  rig.tap.bytes.clear();
  if (!c.input_redirected) {
    rig.port.Type(c.typed);
    for (const KeyEvent& key : c.keys) rig.port.Press(key);
  }
  // Two cases end in an exception, the break and the end of input. Both are swallowed because what
  // matters is what was drawn before the throw.
  try {
    rig.ReadLine();
  } catch (const runtime::ProgramBreak&) {
  } catch (const runtime::RunTimeError&) {
  }
  // With the cursor at Home the character under it is an r. An r in this cell would mean that the
  // wrap had been drawn with the character under the editing cursor.
  EXPECT_EQ(rig.Row(2)[0], ' ');
  if (!c.input_redirected) {
    EXPECT_EQ(rig.tap.bytes, std::string(72, 'r') + " ");
  }
}

// Each text has 72 characters so that it ends exactly in column 80 after the eight-character
// prompt. The redirected case carries its Home key as the code \x0b in the input and has no
// carriage return.
INSTANTIATE_TEST_SUITE_P(
    Table, LineEditorFinishingAtTheEdge,
    ::testing::Values(
        FinishingCase{"EnterAfterHome", false, std::string(72, 'r'), {kHome, kEnter}},
        FinishingCase{"EnterMidLine", false, std::string(72, 'r'), {kLeft, kLeft, kEnter}},
        FinishingCase{"BreakAfterHome", false, std::string(72, 'r'), {kHome, kCtrlC}},
        FinishingCase{"EndOfInputAfterHome", true, std::string(72, 'r') + "\x0b", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// 8 + 75 characters end on row 2, so Home has to bring the cursor back over the row edge to row 1,
// column 9.
TEST(LineEditorLastColumn, StepBackOverTheRowEdge) {
  Rig rig;
  rig.Prompt("Line 1: ");
  rig.port.Type(std::string(75, 'r'));
  rig.port.Press(kHome);
  rig.port.OneByOneLater("\r");
  rig.ReadLine();
  EXPECT_EQ(rig.Cursor(), (CursorRecord{1, 9}));
}

// Three steps left from the end leave the cursor at 3, column 12. Enter returns the text on both
// sides of the cursor and keeps the cursor where it was; moving down is left to EndLine.
TEST_F(LineEditorScript, EnterMidReplyReturnsAllAndTheNextOutputGoesBelow) {
  rig.port.Type("ABCDEF");
  Keys({kLeft, kLeft, kLeft, kEnter});
  EXPECT_EQ(rig.ReadLine(), "ABCDEF");
  EXPECT_EQ(rig.Cursor(), At(1, 12));
  rig.console.screen_channel().EndLine();
  EXPECT_EQ(rig.Cursor(), At(2, 1));
}

// EndLine goes down one row from the cursor, not from the end of the reply. The next output
// therefore starts on the reply's second row and replaces 4 of its 28 characters, leaving 24.
TEST_F(LineEditorScript, EnterOnTheFirstRowOfATwoRowReply) {
  rig.port.Type(std::string(100, 'q'));
  Keys({kHome, kEnter});
  EXPECT_EQ(rig.ReadLine(), std::string(100, 'q'));
  EXPECT_EQ(rig.Cursor(), At(1, 9));
  rig.console.screen_channel().EndLine();
  rig.Prompt("next");
  EXPECT_EQ(rig.Text(2), "next" + std::string(24, 'q'));
}

// The second reply is complete in the queue before it is asked for, so neither call may wait, and
// the first must stop reading at its carriage return.
TEST_F(LineEditorScript, TypeAheadIsKeptForTheNextReply) {
  rig.port.Type("one\rtwo\r");
  EXPECT_EQ(rig.ReadLine(), "one");
  EXPECT_EQ(rig.ReadLine(), "two");
  EXPECT_EQ(rig.port.waits, 0);
}

TEST_F(LineEditorScript, FunctionKeyLineSwitchesWithoutMovingTheCursor) {
  rig.flags().printer_echo = true;
  rig.tap.bytes.clear();
  rig.port.Type("ab");
  Keys({kCtrlT, kEnter});
  rig.ReadLine();
  std::string row = rig.Row(25);
  // Each key has eight columns on row 25: key 1 starts at offset 0, key 2 at 8 and key 10 at 72.
  EXPECT_EQ(row[0], '1');
  EXPECT_EQ(row[8], '2');
  EXPECT_EQ(row.substr(72, 2), "10");
  EXPECT_EQ(rig.Cursor(), At(1, 11));
  EXPECT_EQ(rig.tap.bytes, "ab");  // the row is not echoed

  Keys({kCtrlT, kEnter});
  rig.ReadLine();
  EXPECT_EQ(rig.Text(25), "");
}

TEST_F(LineEditorScript, WaitsShowTheCursorAtTheEditingPosition) {
  rig.port.Type("abc");
  Keys({kLeft});
  rig.port.KeyLater(kEnter);
  rig.ReadLine();
  EXPECT_EQ(rig.display.last.cursor_row, 1);
  EXPECT_EQ(rig.display.last.cursor_column, 11);
}

// Unlike Enter, a break leaves the cursor at the end of the line: column 9 + 3 = 12, although Home
// had moved it to column 9.
TEST_F(LineEditorScript, BreakWritesTheRestThenEndsTheProgram) {
  rig.port.Type("abc");
  Keys({kHome, kCtrlC});
  EXPECT_THROW(rig.ReadLine(), runtime::ProgramBreak);
  EXPECT_EQ(rig.Cursor(), At(1, 12));
  EXPECT_EQ(rig.parts.screen_channel.phase(), Phase::Ordinary);
  // The editing phase ended with it: the next output is echoed again.
  rig.flags().printer_echo = true;
  rig.Prompt("x");
  EXPECT_EQ(rig.tap.bytes, "x");
}

TEST_F(LineEditorScript, CtrlBreakIsTheBreakKey) {
  rig.port.Press(kCtrlBreak);
  EXPECT_THROW(rig.ReadLine(), runtime::ProgramBreak);
}

// The first call stops at the carriage return and must not notice the break behind it. The second
// shows "tw" before it throws. Both texts stand on row 1 because no EndLine came between the
// calls.
TEST_F(LineEditorScript, BreakTypedAheadTakesEffectAfterTheKeysBeforeIt) {
  rig.port.Type("one\rtw");
  Keys({kCtrlC});
  rig.port.Type("three\r");
  EXPECT_EQ(rig.ReadLine(), "one");
  EXPECT_THROW(rig.ReadLine(), runtime::ProgramBreak);
  EXPECT_EQ(rig.Text(1), "Line 1: onetw");
}

// ---- printer echo ----

TEST_F(LineEditorScript, EchoGetsTheWholeReplyOnceAtEnter) {
  rig.flags().printer_echo = true;
  rig.tap.bytes.clear();
  rig.port.Type("ABCDE");
  Keys({kLeft, kLeft, kBackspace, kHome, kEnter});
  EXPECT_EQ(rig.ReadLine(), "ABDE");
  rig.console.screen_channel().EndLine();
  EXPECT_EQ(rig.tap.bytes, "ABDE\r");
  EXPECT_EQ(rig.Text(1), "Line 1: ABDE");
}

// Completing the wrap after column 80 draws a blank at the start of the next row, and that blank
// is echoed as well, so the tap gets one byte more than the prompt and the reply.
TEST(LineEditorPrinterEcho, ReplyEndingAtTheEdgeEchoesTheLastColumnBlank) {
  Rig rig;
  rig.flags().printer_echo = true;
  rig.Prompt("Line 1: ");
  rig.port.Type(std::string(72, 'r') + "\r");
  rig.ReadLine();
  EXPECT_EQ(rig.tap.bytes, "Line 1: " + std::string(72, 'r') + " ");
  EXPECT_EQ(rig.Cursor(), (CursorRecord{2, 1}));
}

// Met among the type-ahead, the key only rings, and the first reply ends without a wait, so echo
// is still off afterwards. The second reply does wait, the switch happens there, and its "d" is
// the first byte echoed.
TEST(LineEditorPrinterEcho, AltPTypedAheadSwitchesOnlyAtALaterWait) {
  Rig rig;
  rig.port.Type("ab");
  rig.port.Press(Ext(scan::kCtrlPrtSc));
  rig.port.Type("c\r");
  EXPECT_EQ(rig.ReadLine(), "abc");
  EXPECT_EQ(rig.Bells(), 1);
  EXPECT_FALSE(rig.flags().printer_echo);

  rig.port.BurstLater("d\r");
  EXPECT_EQ(rig.ReadLine(), "d");
  EXPECT_TRUE(rig.flags().printer_echo);
  EXPECT_EQ(rig.tap.bytes, "d");
}

// Alt-S and 'a' typed while the program is busy: 'a' waits in the
// type-ahead, and the pause starts at the wait after it, where 'b' ends it.
TEST(LineEditorPause, StartsAtTheWaitAfterTheTypeAheadAndSwallowsItsEndingKey) {
  Rig rig;
  rig.port.Press(Pause());
  rig.port.Type("a");
  rig.port.BurstLater("b");
  rig.port.BurstLater("c\r");
  EXPECT_EQ(rig.ReadLine(), "ac");
}

// ---- redirection ----

TEST(LineEditorRedirected, CarriageReturnsEndRepliesLineFeedsDoNothing) {
  // The line feed after the first carriage return must vanish, or it would begin the second reply.
  // Nothing ends the screen line between the replies, so "12" and "ABC" stand side by side after
  // the prompt, and the display is never shown for a wait.
  Rig rig({.input_redirected = true, .input = "12\r\nABC\r"});
  rig.Prompt("? ");
  EXPECT_EQ(rig.ReadLine(), "12");
  EXPECT_EQ(rig.ReadLine(), "ABC");
  EXPECT_EQ(rig.Text(1), "? 12ABC");
  EXPECT_EQ(rig.display.shows, 0);
  try {
    rig.ReadLine();
    FAIL() << "no error at the end of input";
  } catch (const runtime::RunTimeError& error) {
    EXPECT_EQ(error.key, runtime::error::kInputPastEndOfFile);
  }
}

// A line feed neither ends the reply nor goes into it. The code \x1a is an ordinary character here
// and does not stop the input.
TEST(LineEditorRedirected, LineFeedsAloneRunTogether) {
  Rig rig({.input_redirected = true, .input = "ab\ncd\n\x1a\r"});
  EXPECT_EQ(rig.ReadLine(), "abcd\x1a");
}

// Redirected characters go in sixteen at a time, so at the limit whole
// groups are refused and a shorter last group may still fit.
TEST(LineEditorRedirected, GroupsOfSixteenMeetTheLimit) {
  // Fifteen groups bring the line to 240. Three more groups of 16 would each make 256 and are
  // refused with a bell each; the last 12 characters fit and give 252.
  Rig rig({.input_redirected = true, .input = std::string(300, 'a') + "\r"});
  EXPECT_EQ(rig.ReadLine(), std::string(252, 'a'));
  EXPECT_EQ(rig.Bells(), 3);
}

TEST(LineEditorRedirected, NulBecomes254And254IsRefused) {
  // The explicit length of 6 keeps the NUL and what follows it, which a plain literal would cut
  // off. "\xfe" and "c" are separate because c is a hex digit. A reply with no NUL in it is also
  // what ExpectSoundReply demands.
  Rig rig({.input_redirected = true, .input = std::string("a\0b\xfe" "c\r", 6)});
  EXPECT_EQ(rig.ReadLine(), "a\xfe" "bc");
  EXPECT_EQ(rig.Bells(), 1);
}

// The two \x1d codes step the cursor left from the end. Running out of input still writes the
// whole line, so the cursor ends in column 6, after "? abc", and not in column 4.
TEST(LineEditorRedirected, EndOfInputWritesTheRestThenRaises62) {
  Rig rig({.input_redirected = true, .input = "abc\x1d\x1d"});
  rig.Prompt("? ");
  try {
    rig.ReadLine();
    FAIL() << "no error at the end of input";
  } catch (const runtime::RunTimeError& error) {
    EXPECT_EQ(error.key, runtime::error::kInputPastEndOfFile);
  }
  EXPECT_EQ(rig.Text(1), "? abc");
  EXPECT_EQ(rig.Cursor(), (CursorRecord{1, 6}));
  EXPECT_EQ(rig.parts.screen_channel.phase(), Phase::Ordinary);
}

// The \x1d steps left so that Z replaces b. The output stream gets only the finished reply and
// none of the editing, and the screen and its cursor stay untouched throughout.
TEST(LineEditorRedirected, BothRedirectedShowNothingThenWriteTheReply) {
  Rig rig({.input_redirected = true, .output_redirected = true, .input = "ab\x1dZ\x0b\r"});
  rig.Prompt("Line 1: ");
  EXPECT_EQ(rig.ReadLine(), "aZ");
  EXPECT_EQ(rig.streams.output, "Line 1: aZ");
  rig.console.screen_channel().EndLine();
  EXPECT_EQ(rig.streams.output, "Line 1: aZ\r\n");
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(rig.Text(row), "") << row;
  EXPECT_EQ(rig.Cursor(), (CursorRecord{1, 1}));
  EXPECT_EQ(rig.screen().View().cursor, CursorShape::Hidden);
}

// The bell sounds during editing, whereas the reply is written when it is finished, so \a comes
// before the a in the output.
TEST(LineEditorRedirected, BothRedirectedBellGoesToOutput) {
  Rig rig({.input_redirected = true, .output_redirected = true, .input = "a\xfe\r"});
  EXPECT_EQ(rig.ReadLine(), "a");
  EXPECT_EQ(rig.streams.output, "\aa");
}

// The prompt goes to the output stream alone, so on the screen the reply starts in column 1.
// Backspace at 2 removes b, which leaves "acd" with the cursor at 1, column 2. Stream and printer
// each get the finished reply once.
TEST(LineEditorRedirected, OutputRedirectedEditsOnTheScreenAndWritesTheLineOnce) {
  Rig rig({.output_redirected = true});
  rig.flags().printer_echo = true;
  rig.Prompt("Name: ");
  rig.port.Type("abcd");
  rig.port.Press(kLeft);
  rig.port.Press(kLeft);
  rig.port.Press(kBackspace);
  rig.port.Type("\r");
  EXPECT_EQ(rig.ReadLine(), "acd");
  EXPECT_EQ(rig.streams.output, "Name: acd");
  EXPECT_EQ(rig.tap.bytes, "acd");
  EXPECT_EQ(rig.Text(1), "acd");
  EXPECT_EQ(rig.Cursor(), (CursorRecord{1, 2}));
}

// ---- robustness ----

terminal::KeyEvent RandomEvent(std::mt19937& random) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> choice(0, 99);
  // The pick from 0 to 99 sets the mix: 2 percent pauses, 2 refused keys, 41 printable characters
  // from 32 to 126, 30 extended keys with character 0, 5 with character 224, and 20 arbitrary
  // pairs. The braces fix the order of the two draws in a pair.
  const int pick = choice(random);
  auto b = [&] { return static_cast<std::uint8_t>(byte(random)); };
  if (pick < 2) return {KeyEvent::Kind::Pause, {}};
  if (pick < 4) return {KeyEvent::Kind::Refused, {}};
  if (pick < 45) return {KeyEvent::Kind::Key, {static_cast<std::uint8_t>(32 + byte(random) % 95), 0}};
  if (pick < 75) return {KeyEvent::Kind::Key, {0, b()}};
  if (pick < 80) return {KeyEvent::Kind::Key, {224, b()}};
  return {KeyEvent::Kind::Key, {b(), b()}};
}

// Recognises both forms of the break key: the pair 0, 0 and character 3 with whatever scan code.
// The random script leaves these out, since a break would end it early.
bool IsBreak(const terminal::KeyEvent& event) {
  if (event.kind != KeyEvent::Kind::Key) return false;
  return event.key == PcKey{0, 0} || event.key.character == 3;
}

void ExpectCursorInRange(Rig& rig) {
  const CursorRecord cursor = rig.Cursor();
  ASSERT_GE(cursor.row, 1);
  ASSERT_LE(cursor.row, rig.screen().rows());
  ASSERT_GE(cursor.column, 1);
  // The screen's own cursor may stand in the pending-wrap column past the edge, but the cursor
  // shown to the user, checked below, must be in a real column. Before the first show there is no
  // such cursor to check. A failed ASSERT leaves only this helper, and the calling test goes on.
  ASSERT_LE(cursor.column, rig.screen().pending_wrap_column());
  if (rig.display.shows == 0) return;
  ASSERT_GE(rig.display.last.cursor_row, 1);
  ASSERT_LE(rig.display.last.cursor_row, rig.screen().rows());
  ASSERT_GE(rig.display.last.cursor_column, 1);
  ASSERT_LE(rig.display.last.cursor_column, rig.screen().columns());
}

// Whatever the keys were, a reply stays within the limit and contains no NUL.
void ExpectSoundReply(const CountedString& reply) {
  ASSERT_LE(reply.size(), kMaxReply);
  ASSERT_EQ(reply.find('\0'), std::string::npos);
}

TEST(LineEditorRobustness, RandomKeyScriptsKeepTheInvariants) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    // Every third seed uses a screen of 6 rows by 20 columns. The prompt and a full reply take 263
    // cells, or 14 such rows, so a long reply can be taller than the screen and scroll its own
    // beginning away.
    const bool small = seed % 3 == 0;
    Rig rig({.rows = small ? 6 : 25, .columns = small ? 20 : 80});
    rig.Prompt("Line 1: ");
    for (int step = 0; step < 120; ++step) {
      const int burst = std::uniform_int_distribution<int>(0, 40)(random);
      std::vector<terminal::KeyEvent> events;
      for (int i = 0; i < burst; ++i) {
        terminal::KeyEvent event = RandomEvent(random);
        if (IsBreak(event)) continue;
        // Puts an Enter into bursts longer than 36 events so that some replies do end. It comes
        // after the break filter, so a break drawn at this place is skipped and gives no Enter.
        if (i % 37 == 36) event = kEnter;
        events.push_back(event);
      }
      if (burst == 0) {
        // An empty burst becomes a wait that ends early, which tests the editor's return from a
        // wait with no key.
        rig.port.CutShortNextWait();
      } else {
        rig.port.BurstLater(events);
      }
    }
    try {
      // Has no exit of its own: it runs until the fake keyboard is out of keys or a break is
      // thrown, which can happen in the middle of a reply.
      for (;;) {
        CountedString reply = rig.ReadLine();
        ExpectSoundReply(reply);
        ExpectCursorInRange(rig);
        rig.console.screen_channel().EndLine();
      }
    } catch (const fakes::FakeKeyboardPort::OutOfKeys&) {
    } catch (const runtime::ProgramBreak&) {
    }
    ExpectCursorInRange(rig);
    EXPECT_GT(rig.display.shows, 0) << "seed " << seed;
    // Even when the exception came during editing, the channel must be back in its ordinary phase.
    EXPECT_EQ(rig.parts.screen_channel.phase(), Phase::Ordinary);
  }
}

TEST(LineEditorRobustness, RandomRedirectedBytesKeepTheInvariants) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    std::mt19937 random(seed);
    std::string input;
    for (int i = 0; i < 3000; ++i) {
      auto byte = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
      // Character 3 is a break on the keyboard, and the loop below catches only RunTimeError, so
      // the code is replaced.
      if (byte == 3) byte = 'x';
      input.push_back(byte);
    }
    // Runs the same bytes twice, first with output on the screen and then with output redirected.
    for (int mode = 0; mode < 2; ++mode) {
      Rig rig({.input_redirected = true, .output_redirected = mode == 1, .input = input});
      try {
        for (;;) {
          ExpectSoundReply(rig.ReadLine());
          ExpectCursorInRange(rig);
          rig.console.screen_channel().EndLine();
        }
      } catch (const runtime::RunTimeError& error) {
        // The input is finite, so each run has to end with this error; another key would mean that
        // the editor failed on some byte.
        EXPECT_EQ(error.key, runtime::error::kInputPastEndOfFile);
      }
      ExpectCursorInRange(rig);
    }
  }
}

}  // namespace
}  // namespace labels::console
