/*
 * Checks how keys become editor keys, first through the translation functions alone, then through
 * a Keyboard inside a Rig. Keys given with Press or Type are in the port at once, while BurstLater
 * steps arrive only at a wait, so the choice between them decides whether ReadKey must wait. The
 * counts of waits and shows then tell what it did. A key that KeyWaiting finds stays in a
 * look-ahead that ReadKey empties first. Echo requests and pauses are noted when their key leaves
 * the port and take effect only at a wait with nothing typed ahead, so the order of the scripted
 * keys matters.
 */
#include "console/keyboard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "editor_rig.h"

namespace labels::console {
namespace {

using labels::testing::Ch;
using labels::testing::Ext;
using labels::testing::Rig;
using Kind = EditorKey::Kind;
using labels::testing::Pause;
using terminal::KeyEvent;
using terminal::PcKey;
namespace scan = terminal::scan;

constexpr EditorKey Char(std::uint8_t b) { return {Kind::Character, b}; }
constexpr EditorKey Edit(std::uint8_t c) { return {Kind::Editing, c}; }
constexpr EditorKey Fn(std::uint8_t n) { return {Kind::Function, n}; }
// A refused key is still a result: ReadKey returns it and KeyWaiting answers true for it.
constexpr EditorKey kRefused{Kind::Refused, 0};
// An ignored key is no result at all: ReadKey skips it and goes on to the next key.
constexpr std::optional<EditorKey> kIgnored = std::nullopt;

// A character code with a scan code, as the PC keyboard reports most keys.
constexpr KeyEvent Pair(std::uint8_t character, std::uint8_t scan_code) {
  // The character goes first. Swapped, Ctrl-A (1, 30) would arrive as character 30, which the
  // control table turns into Up.
  return {KeyEvent::Kind::Key, {character, scan_code}};
}

struct KeyCase {
  // Also becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores, as GoogleTest demands.
  const char* name;
  KeyEvent key;
  std::optional<EditorKey> expected;
};

class KeyboardTranslateKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyboardTranslateKey, GivesTheTablesResult) {
  // Only the inner character and scan code pair is translated. The event's own kind, such as a
  // pause, is outside TranslateKey and is covered by the ReadKey tests below.
  EXPECT_EQ(TranslateKey(GetParam().key.key), GetParam().expected) << GetParam().name;
}

// The grey-key rows fix when the scan code counts: 224 or 240 with a scan code is an extended key,
// so (224, Up) moves up, but with scan code 0 it is the plain character, so (224, 0) gives 224.
// The pair (0, 0) is Ctrl-Break, not a character.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyboardTranslateKey,
    ::testing::Values(
        KeyCase{"CtrlBreak", Pair(0, 0), Edit(edit::kBreak)},
        KeyCase{"F1", Ext(scan::kF1), Fn(1)},
        KeyCase{"F10", Ext(scan::kF10), Fn(10)},
        KeyCase{"F11", Ext(scan::kF11), Fn(11)},
        KeyCase{"F12", Ext(scan::kF12), Fn(12)},
        KeyCase{"ShiftF1", Ext(scan::kShiftF1), kRefused},
        KeyCase{"AltF10", Ext(scan::kAltF10), kRefused},
        KeyCase{"ShiftF11", Ext(scan::kShiftF11), kRefused},
        KeyCase{"AltF12", Ext(scan::kAltF12), kRefused},
        KeyCase{"AltQ", Ext(scan::kAltQ), kRefused},
        KeyCase{"AltP", Ext(scan::kAltP), kRefused},
        KeyCase{"AltA", Ext(scan::kAltA), kRefused},
        KeyCase{"AltL", Ext(scan::kAltL), kRefused},
        KeyCase{"AltZ", Ext(scan::kAltZ), kRefused},
        KeyCase{"AltX", Ext(scan::kAltX), kRefused},
        KeyCase{"AltM", Ext(scan::kAltM), kRefused},
        KeyCase{"AltBracket", Ext(scan::kAltBracket), kIgnored},
        KeyCase{"AltSemicolon", Ext(scan::kAltSemicolon), kIgnored},
        KeyCase{"CtrlLeft", Ext(scan::kCtrlLeft), Edit(edit::kWordLeft)},
        KeyCase{"CtrlEnd", Ext(scan::kCtrlEnd), Edit(edit::kEraseToEnd)},
        KeyCase{"CtrlRight", Ext(scan::kCtrlRight), Edit(edit::kWordRight)},
        KeyCase{"Home", Ext(scan::kHome), Edit(edit::kHome)},
        KeyCase{"CtrlHome", Ext(scan::kCtrlHome), Edit(edit::kCtrlHome)},
        KeyCase{"End", Ext(scan::kEnd), Edit(edit::kEnd)},
        KeyCase{"Ins", Ext(scan::kIns), Edit(edit::kInsert)},
        KeyCase{"CtrlPgDn", Ext(scan::kCtrlPgDn), Edit(edit::kCtrlPgDn)},
        KeyCase{"Right", Ext(scan::kRight), Edit(edit::kRight)},
        KeyCase{"Left", Ext(scan::kLeft), Edit(edit::kLeft)},
        KeyCase{"Up", Ext(scan::kUp), Edit(edit::kUp)},
        KeyCase{"Down", Ext(scan::kDown), Edit(edit::kDown)},
        KeyCase{"Del", Ext(scan::kDel), Edit(edit::kDelete)},
        KeyCase{"Ctrl2", Ext(scan::kCtrl2), kRefused},
        KeyCase{"ShiftTab", Ext(scan::kBackTab), kRefused},
        KeyCase{"PgUp", Ext(scan::kPgUp), kRefused},
        KeyCase{"PgDn", Ext(scan::kPgDn), kRefused},
        KeyCase{"CtrlPrtSc", Ext(scan::kCtrlPrtSc), kRefused},
        KeyCase{"Alt1", Ext(scan::kAlt1), kRefused},
        KeyCase{"AltEquals", Ext(scan::kAltEquals), kRefused},
        KeyCase{"CtrlPgUp", Ext(scan::kCtrlPgUp), kRefused},
        KeyCase{"Keypad5", Ext(scan::kBegin), kIgnored},
        KeyCase{"CtrlUp", Ext(scan::kCtrlUp), kIgnored},
        KeyCase{"AltEnter", Ext(scan::kAltEnter), kIgnored},
        KeyCase{"AltBackspace", Ext(scan::kAltBackspace), kIgnored},
        KeyCase{"Scan255", Ext(255), kIgnored},
        KeyCase{"GreyUp", Pair(224, scan::kUp), Edit(edit::kUp)},
        KeyCase{"GreyRight240", Pair(240, scan::kRight), Edit(edit::kRight)},
        KeyCase{"GreyShiftF1", Pair(224, scan::kShiftF1), kRefused},
        KeyCase{"Alpha", Pair(224, 0), Char(224)},
        KeyCase{"Identity", Pair(240, 0), Char(240)},
        // Ordinary keys come with their key's scan code (A 30, Backspace 14,
        // Esc 1); only the character counts.
        KeyCase{"CtrlA", Pair(1, 30), Char(1)},
        KeyCase{"Esc", Pair(27, 1), Edit(edit::kEraseLine)},
        KeyCase{"Backspace", Pair(8, 14), Edit(edit::kBackspace)},
        KeyCase{"CtrlBackspace", Pair(127, 14), Char(127)},
        KeyCase{"LetterA", Pair('A', 30), Char('A')},
        KeyCase{"Code128", Ch(128), Char(128)},
        KeyCase{"Code253", Ch(253), kIgnored},
        KeyCase{"Code254", Ch(254), Char(254)},
        KeyCase{"Code255", Ch(255), Char(255)},
        KeyCase{"Blank", Ch(' '), Char(' ')}),
    [](const auto& info) { return std::string(info.param.name); });

// The control-character table, row by row as the operator meets it; 0
// arrives only from redirected input.
TEST(KeyboardControlTable, EveryCodeBelow32) {
  using namespace edit;
  // The index is the character code, four codes to a line: entry 13 is Enter, and entries 21 and
  // 27 both erase the line. A new entry must replace one in place, or every later code shifts.
  const std::optional<EditorKey> expected[32] = {
      Char(254),       Char(1),           Edit(kWordLeft),  Edit(kBreak),
      Char(4),         Edit(kEraseToEnd), Edit(kWordRight), Edit(kCtrlG),
      Edit(kBackspace), Edit(kTab),       Edit(kCtrlEnter), Edit(kHome),
      Edit(kCtrlHome), Edit(kEnter),      Edit(kEnd),       Char(15),
      Char(16),        Char(17),          Edit(kInsert),    Char(19),
      Edit(kFunctionKeyLine), Edit(kEraseLine), Char(22),   Char(23),
      Char(24),        Char(25),          Char(26),         Edit(kEraseLine),
      Edit(kRight),    Edit(kLeft),       Edit(kUp),        Edit(kDown)};
  for (int code = 0; code < 32; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    EXPECT_EQ(TranslateRedirectedByte(byte), expected[code]) << "redirected byte " << code;
    // Code 0 differs by source: a redirected 0 byte becomes character 254, while a typed pair of
    // zeros is Ctrl-Break, as the table above has it.
    if (code > 0) {
      EXPECT_EQ(TranslateKey(Ch(byte).key), expected[code]) << "typed code " << code;
    }
  }
}

// Codes 253 and 254 swap roles between the sources. Typed, 253 is ignored and 254 is a character;
// redirected, 253 is a character and 254 is refused, although a 0 byte still yields character 254.
TEST(KeyboardRedirectedByte, HighBytes) {
  EXPECT_EQ(TranslateRedirectedByte(254), kRefused);
  EXPECT_EQ(TranslateRedirectedByte(253), Char(253));
  EXPECT_EQ(TranslateRedirectedByte(255), Char(255));
  EXPECT_EQ(TranslateRedirectedByte(127), Char(127));
  EXPECT_EQ(TranslateRedirectedByte('z'), Char('z'));
}

TEST(KeyboardReadKey, RedirectedInputReadsBytesUntilTheEnd) {
  // The explicit length 3 keeps the 0 byte and the carriage return; without it the string would
  // end after "a".
  Rig rig({.input_redirected = true, .input = std::string("a\0\r", 3)});
  Keyboard& keyboard = rig.keyboard();
  EXPECT_EQ(keyboard.ReadKey(false), Char('a'));
  // Bytes left in redirected input do not count as a waiting key, and asking consumes none: the
  // next read still gets the 0 byte.
  EXPECT_FALSE(keyboard.KeyWaiting());
  EXPECT_EQ(keyboard.ReadKey(false), Char(254));
  EXPECT_EQ(keyboard.ReadKey(false), Edit(edit::kEnter));
  EXPECT_EQ(keyboard.ReadKey(false), (EditorKey{Kind::EndOfInput, 0}));
  // The end of input is not used up by reading it; a further read reports it again.
  EXPECT_EQ(keyboard.ReadKey(false), (EditorKey{Kind::EndOfInput, 0}));
  EXPECT_EQ(rig.display.shows, 0);
}

// Replies from a pipe that is slow to fill: before a read that would wait
// the screen is brought up to date, with no cursor, as no key is awaited.
TEST(KeyboardReadKey, RedirectedInputShowsTheScreenBeforeAReadThatWaits) {
  Rig rig({.input_redirected = true, .input = "ab"});
  rig.Prompt("How many blanks ");
  // Makes the fake streams report that a read would block, though the byte is still there to be
  // read.
  rig.streams.input_waiting = false;
  EXPECT_EQ(rig.keyboard().ReadKey(false), Char('a'));
  EXPECT_EQ(rig.display.shows, 1);
  EXPECT_EQ(rig.display.last.cursor, terminal::CursorShape::Hidden);
  EXPECT_EQ(rig.display.cells[0].character, 'H');
  rig.streams.input_waiting = true;
  EXPECT_EQ(rig.keyboard().ReadKey(false), Char('b'));
  EXPECT_EQ(rig.display.shows, 1) << "nothing to wait for, nothing shown";
}

TEST(KeyboardReadKey, RedirectedInputNeverTakesTheEchoRequest) {
  Rig rig({.input_redirected = true, .input = "a"});
  rig.flags().echo_request = true;
  // The first read takes "a" and the second meets the end of input; neither may act on the
  // request.
  rig.keyboard().ReadKey(false);
  rig.keyboard().ReadKey(false);
  EXPECT_TRUE(rig.flags().echo_request);
  EXPECT_FALSE(rig.flags().printer_echo);
}

TEST(KeyboardReadKey, IgnoredKeysAreSkippedAndRefusedEventsReturned) {
  Rig rig;
  rig.port.Press(Ext(scan::kBegin));  // keypad 5
  rig.port.Press(Ch(253));
  // This refusal comes from the port as an event of its own, with no scan code to look up, and
  // must come back like a refused key. The two ignored keys before it vanish within the same
  // ReadKey call.
  rig.port.Press(labels::testing::Refused());
  rig.port.Type("x");
  Keyboard& keyboard = rig.keyboard();
  EXPECT_EQ(keyboard.ReadKey(false), kRefused);
  EXPECT_EQ(keyboard.ReadKey(false), Char('x'));
  EXPECT_EQ(rig.port.waits, 0);
}

TEST(KeyboardKeyWaiting, FoundKeyIsReadFirstAndNeverWaits) {
  Rig rig;
  Keyboard& keyboard = rig.keyboard();
  EXPECT_FALSE(keyboard.KeyWaiting());
  rig.port.Type("ab");
  EXPECT_TRUE(keyboard.KeyWaiting());
  EXPECT_TRUE(keyboard.KeyWaiting());  // still the same key, not a second one
  // Of "ab", "a" now sits in the look-ahead and "b" in the port. Had the second question taken
  // another key, the port would be empty and "a" could be lost.
  EXPECT_EQ(rig.port.keys.size(), 1u);
  EXPECT_EQ(keyboard.ReadKey(false), Char('a'));
  EXPECT_EQ(keyboard.ReadKey(false), Char('b'));
  EXPECT_EQ(rig.port.waits, 0);
}

TEST(KeyboardKeyWaiting, AnIgnoredKeyIsDroppedAndAnswersFalse) {
  Rig rig;
  rig.port.Press(Ext(scan::kBegin));
  rig.port.Type("a");
  Keyboard& keyboard = rig.keyboard();
  // One call examines one key, so false does not mean the port is empty: keypad 5 is dropped here
  // and "a" is found by the next call.
  EXPECT_FALSE(keyboard.KeyWaiting());
  EXPECT_TRUE(keyboard.KeyWaiting());
  EXPECT_EQ(keyboard.ReadKey(false), Char('a'));
}

TEST(KeyboardDiscardTypeAhead, EmptiesTheLookAheadAndThePort) {
  Rig rig;
  rig.port.Type("ab");
  Keyboard& keyboard = rig.keyboard();
  // Moves "a" into the look-ahead while "b" stays in the port, so that the discard has both places
  // to empty.
  ASSERT_TRUE(keyboard.KeyWaiting());
  keyboard.DiscardTypeAhead();
  EXPECT_EQ(rig.port.discards, 1);
  EXPECT_FALSE(keyboard.KeyWaiting());
}

TEST(KeyboardWait, ShowsTheCursorShapeAndHidesItWhenTheKeyArrives) {
  for (bool insert : {false, true}) {
    Rig rig;
    // The port is empty when ReadKey starts, which forces the wait that shows the screen.
    rig.port.BurstLater("k");
    EXPECT_EQ(rig.keyboard().ReadKey(insert), Char('k'));
    EXPECT_EQ(rig.display.shows, 1);
    EXPECT_EQ(rig.display.last.cursor,
              insert ? terminal::CursorShape::Insert : terminal::CursorShape::Overwrite);
    // The display still holds the cursor it was last shown, while the screen's own view has
    // already hidden it. No second show is made for that, hence the count of 1.
    EXPECT_EQ(rig.screen().View().cursor, terminal::CursorShape::Hidden);
  }
}

TEST(KeyboardWait, ACutShortWaitShowsAgainAndWaitsAgain) {
  Rig rig;
  // The first wait returns no key, as after a resize, so the screen must be shown anew before the
  // second wait: two shows and two waits for one key.
  rig.port.CutShortNextWait();
  rig.port.BurstLater("k");
  EXPECT_EQ(rig.keyboard().ReadKey(false), Char('k'));
  EXPECT_EQ(rig.display.shows, 2);
  EXPECT_EQ(rig.port.waits, 2);
}

TEST(KeyboardWait, HandsTheScreensBellsToTheDisplay) {
  Rig rig;
  // The screen keeps the bells of its text until it is next shown; the wait for "k" delivers both.
  rig.Prompt("\a\a");
  rig.port.BurstLater("k");
  rig.keyboard().ReadKey(false);
  EXPECT_EQ(rig.display.bells, 2);
}

TEST(ScreenOutputShowScreen, HidesTheCursor) {
  Rig rig;
  // Sets a visible cursor first, so that the hidden one seen below can only come from ShowScreen.
  rig.screen().SetVisibleCursor(terminal::CursorShape::Insert);
  rig.parts.output.ShowScreen();
  EXPECT_EQ(rig.display.shows, 1);
  EXPECT_EQ(rig.display.last.cursor, terminal::CursorShape::Hidden);
}

TEST(ScreenOutputBell, GoesToTheDisplayOrToRedirectedOutput) {
  Rig terminal;
  terminal.parts.output.Bell();
  EXPECT_EQ(terminal.display.bells, 1);
  EXPECT_EQ(terminal.streams.output, "");

  // Where the bell goes depends on the output alone; redirected input makes no difference.
  for (bool input_redirected : {false, true}) {
    Rig redirected({.input_redirected = input_redirected, .output_redirected = true});
    redirected.parts.output.Bell();
    EXPECT_EQ(redirected.display.bells, 0);
    EXPECT_EQ(redirected.streams.output, "\a");
  }
}

// Alt-P stands for Ctrl-PrtSc: recorded when taken from the port, acted on
// only at a wait that finds nothing waiting.
TEST(KeyboardPrinterEcho, RequestIsTakenOnlyAtAnEmptyWait) {
  Rig rig;
  Keyboard& keyboard = rig.keyboard();
  rig.port.Press(Ext(scan::kCtrlPrtSc));
  rig.port.Type("a");
  EXPECT_EQ(keyboard.ReadKey(false), kRefused);
  EXPECT_TRUE(rig.flags().echo_request);
  EXPECT_EQ(keyboard.ReadKey(false), Char('a'));
  EXPECT_FALSE(rig.flags().printer_echo);

  // The port is now empty, so this read has to wait, and that wait turns the recorded request into
  // the switch and clears it.
  rig.port.BurstLater("b");
  EXPECT_EQ(keyboard.ReadKey(false), Char('b'));
  EXPECT_TRUE(rig.flags().printer_echo);
  EXPECT_FALSE(rig.flags().echo_request);
}

TEST(KeyboardPrinterEcho, SeveralPressesMakeOneSwitch) {
  Rig rig;
  Keyboard& keyboard = rig.keyboard();
  rig.port.Press(Ext(scan::kCtrlPrtSc));
  rig.port.Press(Ext(scan::kCtrlPrtSc));
  rig.port.Press(Ext(scan::kCtrlPrtSc));
  // The presses are returned one by one as refused keys, but the request is a flag and not a
  // count, so the next empty wait switches once.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(keyboard.ReadKey(false), kRefused);
  rig.port.BurstLater("b");
  keyboard.ReadKey(false);
  EXPECT_TRUE(rig.flags().printer_echo);
}

TEST(KeyboardPrinterEcho, KeyWaitingRecordsButNeverSwitches) {
  Rig rig;
  rig.port.Press(Ext(scan::kCtrlPrtSc));
  // Looking ahead takes the key out of the port, which records the request. The switch itself
  // needs a wait, and KeyWaiting never waits.
  EXPECT_TRUE(rig.keyboard().KeyWaiting());
  EXPECT_TRUE(rig.flags().echo_request);
  EXPECT_FALSE(rig.flags().printer_echo);
}

TEST(KeyboardPause, SwallowsTheKeyThatEndsIt) {
  Rig rig;
  rig.port.Press(Pause());
  rig.port.BurstLater("xy");  // typed together during the pause
  // "x" ends the pause and is dropped; "y" came in the same burst and is returned without another
  // wait.
  EXPECT_EQ(rig.keyboard().ReadKey(false), Char('y'));
}

TEST(KeyboardPause, LastsAcrossWaits) {
  Rig rig;
  rig.port.Press(Pause());
  rig.port.CutShortNextWait();
  rig.port.BurstLater("x");
  rig.port.BurstLater("y");
  EXPECT_EQ(rig.keyboard().ReadKey(false), Char('y'));
  // One wait is cut short, one brings the "x" that ends the pause, and one brings "y". A resize
  // therefore does not end a pause.
  EXPECT_EQ(rig.port.waits, 3);
}

// The pause key never reaches the type-ahead; keys typed after it while
// the program is busy do, and the pause starts at the wait after them.
TEST(KeyboardPause, StartsOnlyAtAWaitWithNothingTypedAhead) {
  Rig rig;
  Keyboard& keyboard = rig.keyboard();
  rig.port.Press(Pause());
  // The pause key is taken from the port and remembered, but it is no key for the program, so the
  // answer is false.
  EXPECT_FALSE(keyboard.KeyWaiting());
  rig.port.Type("x");
  EXPECT_TRUE(keyboard.KeyWaiting());
  EXPECT_EQ(keyboard.ReadKey(false), Char('x'));
  rig.port.BurstLater("y");
  rig.port.BurstLater("z");
  // "x" was typed ahead and came back untouched; only now does the pause start, and "y" ends it.
  // The two waits are the ones for "y" and "z".
  EXPECT_EQ(keyboard.ReadKey(false), Char('z'));
  EXPECT_EQ(rig.port.waits, 2);
}

// Alt-S then Alt-P while busy: Alt-P is a key of the type-ahead (the bell),
// its echo switch is taken at the next wait, and the pause after it.
TEST(KeyboardPause, AnEchoKeyTypedAfterItIsNotSwallowed) {
  Rig rig;
  Keyboard& keyboard = rig.keyboard();
  rig.port.Press(Pause());
  rig.port.Press(Ext(scan::kCtrlPrtSc));
  EXPECT_EQ(keyboard.ReadKey(false), kRefused);
  rig.port.BurstLater("x");  // ends the pause
  rig.port.BurstLater("y");
  EXPECT_EQ(keyboard.ReadKey(false), Char('y'));
  EXPECT_TRUE(rig.flags().printer_echo);
}

// With output in a file and keys from the terminal, the prompt must reach
// the file before the wait, or a reader of the file never sees it.
TEST(KeyboardWait, HeldOutputIsSentBeforeWaitingForAKey) {
  Rig rig({.output_redirected = true});
  rig.Prompt("Line 1: ");
  rig.port.BurstLater("a");
  EXPECT_EQ(rig.keyboard().ReadKey(false), Char('a'));
  EXPECT_EQ(rig.streams.output, "Line 1: ");
  // Writing the prompt is not enough: all 8 of its characters must also have been flushed by the
  // time the key is returned.
  EXPECT_EQ(rig.streams.flushed, rig.streams.output.size());
}

// Ins and the pause key itself are taken out without ending the pause.
TEST(KeyboardPause, InsAndThePauseKeyDoNotEndIt) {
  const std::vector<KeyEvent> keeping = {
      Pause(), Ext(scan::kIns), Ext(scan::kCtrlIns), Ext(scan::kAltIns), Pair(224, scan::kIns)};
  for (const KeyEvent& event : keeping) {
    Rig rig;
    rig.port.Press(Pause());
    rig.port.KeyLater(event);
    rig.port.BurstLater("xy");
    // Getting "y" shows that "x" was the key that ended the pause. Had the kept key ended it, "x"
    // would have been returned.
    EXPECT_EQ(rig.keyboard().ReadKey(false), Char('y'));
  }
  // Other extended keys end it like any key.
  Rig rig;
  rig.port.Press(Pause());
  rig.port.KeyLater(Ext(scan::kDel));
  rig.port.BurstLater("x");
  // Here Del ends the pause and is itself dropped, so "x" is already an ordinary key.
  EXPECT_EQ(rig.keyboard().ReadKey(false), Char('x'));
}

TEST(KeyboardPause, RecordedEchoSwitchIsAppliedDuringThePause) {
  Rig rig;
  rig.port.Press(Ext(scan::kCtrlPrtSc));
  rig.port.Press(Pause());
  rig.port.BurstLater("x");  // ends the pause
  rig.port.BurstLater("y");
  Keyboard& keyboard = rig.keyboard();
  EXPECT_EQ(keyboard.ReadKey(false), kRefused);
  // This read takes the pause key, finds nothing more and waits. The echo switch recorded by the
  // first read is applied there, then "x" ends the pause and "y" is returned.
  EXPECT_EQ(keyboard.ReadKey(false), Char('y'));
  EXPECT_TRUE(rig.flags().printer_echo);
}

}  // namespace
}  // namespace labels::console
