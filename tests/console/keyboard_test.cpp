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
using platform::KeyEvent;
using platform::PcKey;

constexpr EditorKey Char(std::uint8_t b) { return {Kind::Character, b}; }
constexpr EditorKey Edit(std::uint8_t c) { return {Kind::Editing, c}; }
constexpr EditorKey Fn(std::uint8_t n) { return {Kind::Function, n}; }
constexpr EditorKey kRefused{Kind::Refused, 0};
constexpr std::optional<EditorKey> kIgnored = std::nullopt;

struct KeyCase {
  const char* name;
  PcKey key;
  std::optional<EditorKey> expected;
};

class KeyboardTranslateKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyboardTranslateKey, GivesTheTablesResult) {
  EXPECT_EQ(TranslateKey(GetParam().key), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyboardTranslateKey,
    ::testing::Values(
        KeyCase{"CtrlBreak", {0, 0}, Edit(3)}, KeyCase{"F1", Ext(59), Fn(1)},
        KeyCase{"F10", Ext(68), Fn(10)}, KeyCase{"F11", Ext(133), Fn(11)},
        KeyCase{"F12", Ext(134), Fn(12)}, KeyCase{"ShiftF1", Ext(84), kRefused},
        KeyCase{"AltF10", Ext(113), kRefused}, KeyCase{"ShiftF11", Ext(135), kRefused},
        KeyCase{"AltF12", Ext(140), kRefused}, KeyCase{"AltQ", Ext(16), kRefused},
        KeyCase{"AltP", Ext(25), kRefused}, KeyCase{"AltA", Ext(30), kRefused},
        KeyCase{"AltL", Ext(38), kRefused}, KeyCase{"AltZ", Ext(44), kRefused},
        KeyCase{"AltX", Ext(45), kRefused}, KeyCase{"AltM", Ext(50), kRefused},
        KeyCase{"AltBracket", Ext(26), kIgnored}, KeyCase{"AltSemicolon", Ext(39), kIgnored},
        KeyCase{"CtrlLeft", Ext(115), Edit(2)}, KeyCase{"CtrlEnd", Ext(117), Edit(5)},
        KeyCase{"CtrlRight", Ext(116), Edit(6)}, KeyCase{"Home", Ext(71), Edit(11)},
        KeyCase{"CtrlHome", Ext(119), Edit(12)}, KeyCase{"End", Ext(79), Edit(14)},
        KeyCase{"Ins", Ext(82), Edit(18)}, KeyCase{"CtrlPgDn", Ext(118), Edit(26)},
        KeyCase{"Right", Ext(77), Edit(28)}, KeyCase{"Left", Ext(75), Edit(29)},
        KeyCase{"Up", Ext(72), Edit(30)}, KeyCase{"Down", Ext(80), Edit(31)},
        KeyCase{"Del", Ext(83), Edit(127)}, KeyCase{"Ctrl2", Ext(3), kRefused},
        KeyCase{"ShiftTab", Ext(15), kRefused}, KeyCase{"PgUp", Ext(73), kRefused},
        KeyCase{"PgDn", Ext(81), kRefused}, KeyCase{"CtrlPrtSc", Ext(114), kRefused},
        KeyCase{"Alt1", Ext(120), kRefused}, KeyCase{"AltEquals", Ext(131), kRefused},
        KeyCase{"CtrlPgUp", Ext(132), kRefused}, KeyCase{"Keypad5", Ext(76), kIgnored},
        KeyCase{"CtrlUp", Ext(141), kIgnored}, KeyCase{"AltEnter", Ext(28), kIgnored},
        KeyCase{"AltBackspace", Ext(14), kIgnored}, KeyCase{"Scan255", Ext(255), kIgnored},
        KeyCase{"GreyUp", {224, 72}, Edit(30)}, KeyCase{"GreyRight240", {240, 77}, Edit(28)},
        KeyCase{"GreyShiftF1", {224, 84}, kRefused}, KeyCase{"Alpha", {224, 0}, Char(224)},
        KeyCase{"Identity", {240, 0}, Char(240)}, KeyCase{"CtrlA", {1, 30}, Char(1)},
        KeyCase{"Esc", {27, 1}, Edit(21)}, KeyCase{"Backspace", {8, 14}, Edit(8)},
        KeyCase{"CtrlBackspace", {127, 14}, Char(127)}, KeyCase{"LetterA", {'A', 30}, Char('A')},
        KeyCase{"Code128", Ch(128), Char(128)}, KeyCase{"Code253", Ch(253), kIgnored},
        KeyCase{"Code254", Ch(254), Char(254)}, KeyCase{"Code255", Ch(255), Char(255)},
        KeyCase{"Blank", Ch(' '), Char(' ')}),
    [](const auto& info) { return std::string(info.param.name); });

// The control-character table, row by row as the operator meets it; 0
// arrives only from redirected input.
TEST(KeyboardControlTable, EveryCodeBelow32) {
  const std::optional<EditorKey> expected[32] = {
      Char(254), Char(1),  Edit(2),  Edit(3),  Char(4),  Edit(5),  Edit(6),  Edit(7),
      Edit(8),   Edit(9),  Edit(10), Edit(11), Edit(12), Edit(13), Edit(14), Char(15),
      Char(16),  Char(17), Edit(18), Char(19), Edit(20), Edit(21), Char(22), Char(23),
      Char(24),  Char(25), Char(26), Edit(21), Edit(28), Edit(29), Edit(30), Edit(31)};
  for (int code = 0; code < 32; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    EXPECT_EQ(TranslateRedirectedByte(byte), expected[code]) << "redirected byte " << code;
    if (code > 0) {
      EXPECT_EQ(TranslateKey(Ch(byte)), expected[code]) << "typed code " << code;
    }
  }
}

TEST(KeyboardRedirectedByte, HighBytes) {
  EXPECT_EQ(TranslateRedirectedByte(254), kRefused);
  EXPECT_EQ(TranslateRedirectedByte(253), Char(253));
  EXPECT_EQ(TranslateRedirectedByte(255), Char(255));
  EXPECT_EQ(TranslateRedirectedByte(127), Char(127));
  EXPECT_EQ(TranslateRedirectedByte('z'), Char('z'));
}

TEST(KeyboardReadKey, RedirectedInputReadsBytesUntilTheEnd) {
  Rig rig({.input_redirected = true, .input = std::string("a\0\r", 3)});
  Keyboard& keyboard = rig.console->keyboard();
  EXPECT_EQ(keyboard.ReadKey(false), Char('a'));
  EXPECT_FALSE(keyboard.KeyWaiting());
  EXPECT_EQ(keyboard.ReadKey(false), Char(254));
  EXPECT_EQ(keyboard.ReadKey(false), Edit(13));
  EXPECT_EQ(keyboard.ReadKey(false), (EditorKey{Kind::EndOfInput, 0}));
  EXPECT_EQ(keyboard.ReadKey(false), (EditorKey{Kind::EndOfInput, 0}));
  EXPECT_EQ(rig.display.shows, 0);
}

// Replies from a pipe that is slow to fill: before a read that would wait
// the screen is brought up to date, with no cursor, as no key is awaited.
TEST(KeyboardReadKey, RedirectedInputShowsTheScreenBeforeAReadThatWaits) {
  Rig rig({.input_redirected = true, .input = "ab"});
  rig.Prompt("How many blanks ");
  rig.streams.input_waiting = false;
  EXPECT_EQ(rig.console->keyboard().ReadKey(false), Char('a'));
  EXPECT_EQ(rig.display.shows, 1);
  EXPECT_EQ(rig.display.last.cursor, platform::CursorShape::Hidden);
  EXPECT_EQ(rig.display.cells[0].character, 'H');
  rig.streams.input_waiting = true;
  EXPECT_EQ(rig.console->keyboard().ReadKey(false), Char('b'));
  EXPECT_EQ(rig.display.shows, 1) << "nothing to wait for, nothing shown";
}

TEST(KeyboardReadKey, RedirectedInputNeverTakesTheEchoRequest) {
  Rig rig({.input_redirected = true, .input = "a"});
  rig.flags().echo_request = true;
  rig.console->keyboard().ReadKey(false);
  rig.console->keyboard().ReadKey(false);
  EXPECT_TRUE(rig.flags().echo_request);
  EXPECT_FALSE(rig.flags().printer_echo);
}

TEST(KeyboardReadKey, IgnoredKeysAreSkippedAndRefusedEventsReturned) {
  Rig rig;
  rig.port.Extended(76);  // keypad 5
  rig.port.Press(Ch(253));
  rig.port.Push({KeyEvent::Kind::Refused, {}});
  rig.port.Type("x");
  Keyboard& keyboard = rig.console->keyboard();
  EXPECT_EQ(keyboard.ReadKey(false), kRefused);
  EXPECT_EQ(keyboard.ReadKey(false), Char('x'));
  EXPECT_EQ(rig.port.waits, 0);
}

TEST(KeyboardKeyWaiting, FoundKeyIsReadFirstAndNeverWaits) {
  Rig rig;
  Keyboard& keyboard = rig.console->keyboard();
  EXPECT_FALSE(keyboard.KeyWaiting());
  rig.port.Type("ab");
  EXPECT_TRUE(keyboard.KeyWaiting());
  EXPECT_TRUE(keyboard.KeyWaiting());  // still the same key, not a second one
  EXPECT_EQ(rig.port.keys.size(), 1u);
  EXPECT_EQ(keyboard.ReadKey(false), Char('a'));
  EXPECT_EQ(keyboard.ReadKey(false), Char('b'));
  EXPECT_EQ(rig.port.waits, 0);
}

TEST(KeyboardKeyWaiting, AnIgnoredKeyIsDroppedAndAnswersFalse) {
  Rig rig;
  rig.port.Extended(76);
  rig.port.Type("a");
  Keyboard& keyboard = rig.console->keyboard();
  EXPECT_FALSE(keyboard.KeyWaiting());
  EXPECT_TRUE(keyboard.KeyWaiting());
  EXPECT_EQ(keyboard.ReadKey(false), Char('a'));
}

TEST(KeyboardDiscardTypeAhead, EmptiesTheLookAheadAndThePort) {
  Rig rig;
  rig.port.Type("ab");
  Keyboard& keyboard = rig.console->keyboard();
  ASSERT_TRUE(keyboard.KeyWaiting());
  keyboard.DiscardTypeAhead();
  EXPECT_EQ(rig.port.discards, 1);
  EXPECT_FALSE(keyboard.KeyWaiting());
}

TEST(KeyboardWait, ShowsTheCursorShapeAndHidesItWhenTheKeyArrives) {
  for (bool insert : {false, true}) {
    Rig rig;
    rig.port.BurstLater("k");
    EXPECT_EQ(rig.console->keyboard().ReadKey(insert), Char('k'));
    EXPECT_EQ(rig.display.shows, 1);
    EXPECT_EQ(rig.display.last.cursor,
              insert ? platform::CursorShape::Insert : platform::CursorShape::Overwrite);
    EXPECT_EQ(rig.screen().visible_cursor(), platform::CursorShape::Hidden);
  }
}

TEST(KeyboardWait, ACutShortWaitShowsAgainAndWaitsAgain) {
  Rig rig;
  rig.port.CutShortNextWait();
  rig.port.BurstLater("k");
  EXPECT_EQ(rig.console->keyboard().ReadKey(false), Char('k'));
  EXPECT_EQ(rig.display.shows, 2);
  EXPECT_EQ(rig.port.waits, 2);
}

TEST(KeyboardWait, HandsTheScreensBellsToTheDisplay) {
  Rig rig;
  rig.Prompt("\a\a");
  rig.port.BurstLater("k");
  rig.console->keyboard().ReadKey(false);
  EXPECT_EQ(rig.display.bells, 2);
}

TEST(KeyboardShowScreen, HidesTheCursor) {
  Rig rig;
  rig.screen().SetVisibleCursor(platform::CursorShape::Insert);
  rig.console->keyboard().ShowScreen();
  EXPECT_EQ(rig.display.shows, 1);
  EXPECT_EQ(rig.display.last.cursor, platform::CursorShape::Hidden);
}

TEST(KeyboardBell, GoesToTheDisplayOrToRedirectedOutput) {
  Rig terminal;
  terminal.console->keyboard().Bell();
  EXPECT_EQ(terminal.display.bells, 1);
  EXPECT_EQ(terminal.streams.output, "");

  for (bool input_redirected : {false, true}) {
    Rig redirected({.input_redirected = input_redirected, .output_redirected = true});
    redirected.console->keyboard().Bell();
    EXPECT_EQ(redirected.display.bells, 0);
    EXPECT_EQ(redirected.streams.output, "\a");
  }
}

// Alt-P stands for Ctrl-PrtSc: recorded when taken from the port, acted on
// only at a wait that finds nothing waiting.
TEST(KeyboardPrinterEcho, RequestIsTakenOnlyAtAnEmptyWait) {
  Rig rig;
  Keyboard& keyboard = rig.console->keyboard();
  rig.port.Press(Ext(platform::kScanCtrlPrtSc));
  rig.port.Type("a");
  EXPECT_EQ(keyboard.ReadKey(false), kRefused);
  EXPECT_TRUE(rig.flags().echo_request);
  EXPECT_EQ(keyboard.ReadKey(false), Char('a'));
  EXPECT_FALSE(rig.flags().printer_echo);

  rig.port.BurstLater("b");
  EXPECT_EQ(keyboard.ReadKey(false), Char('b'));
  EXPECT_TRUE(rig.flags().printer_echo);
  EXPECT_FALSE(rig.flags().echo_request);
}

TEST(KeyboardPrinterEcho, SeveralPressesMakeOneSwitch) {
  Rig rig;
  Keyboard& keyboard = rig.console->keyboard();
  rig.port.Press(Ext(platform::kScanCtrlPrtSc));
  rig.port.Press(Ext(platform::kScanCtrlPrtSc));
  rig.port.Press(Ext(platform::kScanCtrlPrtSc));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(keyboard.ReadKey(false), kRefused);
  rig.port.BurstLater("b");
  keyboard.ReadKey(false);
  EXPECT_TRUE(rig.flags().printer_echo);
}

TEST(KeyboardPrinterEcho, KeyWaitingRecordsButNeverSwitches) {
  Rig rig;
  rig.port.Press(Ext(platform::kScanCtrlPrtSc));
  EXPECT_TRUE(rig.console->keyboard().KeyWaiting());
  EXPECT_TRUE(rig.flags().echo_request);
  EXPECT_FALSE(rig.flags().printer_echo);
}

TEST(KeyboardPause, SwallowsTheKeyThatEndsIt) {
  Rig rig;
  rig.port.Push({KeyEvent::Kind::Pause, {}});
  rig.port.Type("xy");
  EXPECT_EQ(rig.console->keyboard().ReadKey(false), Char('y'));
}

TEST(KeyboardPause, LastsAcrossWaits) {
  Rig rig;
  rig.port.Push({KeyEvent::Kind::Pause, {}});
  rig.port.CutShortNextWait();
  rig.port.BurstLater("x");
  rig.port.BurstLater("y");
  EXPECT_EQ(rig.console->keyboard().ReadKey(false), Char('y'));
  EXPECT_EQ(rig.port.waits, 3);
}

TEST(KeyboardPause, NeitherThePauseNorItsEndingKeyIsWaiting) {
  Rig rig;
  rig.port.Push({KeyEvent::Kind::Pause, {}});
  rig.port.Type("x");
  EXPECT_FALSE(rig.console->keyboard().KeyWaiting());
  rig.port.Type("y");
  EXPECT_TRUE(rig.console->keyboard().KeyWaiting());
  EXPECT_EQ(rig.console->keyboard().ReadKey(false), Char('y'));
}

// With output in a file and keys from the terminal, the prompt must reach
// the file before the wait, or a reader of the file never sees it.
TEST(KeyboardWait, HeldOutputIsSentBeforeWaitingForAKey) {
  Rig rig({.output_redirected = true});
  rig.Prompt("Line 1: ");
  rig.port.BurstLater("a");
  EXPECT_EQ(rig.console->keyboard().ReadKey(false), Char('a'));
  EXPECT_EQ(rig.streams.output, "Line 1: ");
  EXPECT_EQ(rig.streams.flushed, rig.streams.output.size());
}

// Ins and the pause key itself are taken out without ending the pause.
TEST(KeyboardPause, InsAndThePauseKeyDoNotEndIt) {
  const std::vector<KeyEvent> keeping = {
      {KeyEvent::Kind::Pause, {}}, {KeyEvent::Kind::Key, Ext(82)},
      {KeyEvent::Kind::Key, Ext(146)}, {KeyEvent::Kind::Key, Ext(162)},
      {KeyEvent::Kind::Key, {224, 82}}};
  for (const KeyEvent& event : keeping) {
    Rig rig;
    rig.port.Push({KeyEvent::Kind::Pause, {}});
    rig.port.Push(event);
    rig.port.Type("xy");
    EXPECT_EQ(rig.console->keyboard().ReadKey(false), Char('y'));
  }
  // Other extended keys end it like any key.
  Rig rig;
  rig.port.Push({KeyEvent::Kind::Pause, {}});
  rig.port.Press(Ext(83));
  rig.port.Type("x");
  EXPECT_EQ(rig.console->keyboard().ReadKey(false), Char('x'));
}

TEST(KeyboardPause, RecordedEchoSwitchIsAppliedDuringThePause) {
  Rig rig;
  rig.port.Press(Ext(platform::kScanCtrlPrtSc));
  rig.port.Push({KeyEvent::Kind::Pause, {}});
  rig.port.BurstLater("x");  // ends the pause
  rig.port.BurstLater("y");
  Keyboard& keyboard = rig.console->keyboard();
  EXPECT_EQ(keyboard.ReadKey(false), kRefused);
  EXPECT_EQ(keyboard.ReadKey(false), Char('y'));
  EXPECT_TRUE(rig.flags().printer_echo);
}

}  // namespace
}  // namespace labels::console
