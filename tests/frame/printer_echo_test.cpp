// The paper copy of the dialogue: the whole program in-process, keys from a
// script, the printer a recording device.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/editor_rig.h"
#include "fakes/fake_parts.h"
#include "frame/frame.h"
#include "frame/frame_rig.h"
#include "runtime/errors.h"

namespace labels::frame {
namespace {

using devices::DeviceStatus;
using Event = terminal::KeyEvent;

using testing::Ch;
using testing::Ext;
namespace scan = terminal::scan;

using namespace testing::keys;

// Keys as the operator types them, each one at a wait of its own, the
// way a person types at a waiting prompt.
class Operator {
 public:
  explicit Operator(testing::ScriptedPort& port) : port_(port) {}
  Operator& Types(std::string_view text) {
    port_.OneByOneLater(text);
    return *this;
  }
  Operator& Presses(const Event& event) {
    port_.BurstLater({event});
    return *this;
  }
  // Several keys that arrive together, before the program looks again.
  Operator& PressesAtOnce(std::vector<Event> events) {
    port_.BurstLater(std::move(events));
    return *this;
  }

 private:
  testing::ScriptedPort& port_;
};

// The program at a terminal, its keys typed by the operator.
struct EchoRun : testing::TerminalRun {
  using TerminalRun::TerminalRun;
  Operator op{keyboard};
};

// Echo switched on at "Line 1: ", four lines, printed once, then ended.
void LabelDialogueWithAltPAtLineOne(Operator& op) {
  op.Types("0\r").Presses(kAltP).Types("HELLO\rB\r\rD\ry\rx\r");
}

const std::string kReview = " \r\n \r\nHELLO\r\nB\r\n\r\nD\r\n \r\n";
const std::string kLabel = "HELLO\r\nB\r\n\r\nD\r\n\r\n\r\n";
const std::string kShownAgain = "HELLO\r\nB\r\n\r\nD\r\n \r\n";
const std::string kDialogueWithAltPAtLineOne =
    "HELLO\r\n"  // the prompt was written before the echo came on
    "Line 2: B\r\n"
    "Line 3: \r\n"
    "Line 4: D\r\n" +
    kReview + "Print this label (Y/N/X): y\r\n" + kLabel +
    kShownAgain +  // the clearing before it gives nothing
    "Print this label again (Y/N/X): x\r\n";

TEST(PrinterEchoRun, DialogueAndLabelsShareOneStreamInOrder) {
  EchoRun run;
  LabelDialogueWithAltPAtLineOne(run.op);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.printer.bytes, kDialogueWithAltPAtLineOne);
  EXPECT_EQ(run.printer.opens, 1);
  EXPECT_EQ(run.printer.closes, 1);
  EXPECT_EQ(run.display.bells, 1) << "the key itself is refused with the bell";
  EXPECT_EQ(run.Row(6), "Print this label again (Y/N/X): x");
}

// What the presses at "Line 1: " leave switched, seen on the printer.
struct PressCase {
  const char* name;
  std::vector<std::vector<Event>> waits;  // the keys that arrive at each wait
  bool echo_on;
  friend void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }
};

class PrinterEchoPresses : public ::testing::TestWithParam<PressCase> {};

TEST_P(PrinterEchoPresses, SwitchOncePerTakenRequest) {
  EchoRun run;
  run.op.Types("0\r");
  for (const std::vector<Event>& keys : GetParam().waits) run.op.PressesAtOnce(keys);
  run.op.Types("A\r\r\r\rx\r");
  run.Run();
  if (GetParam().echo_on) {
    EXPECT_EQ(run.printer.bytes,
              "A\r\nLine 2: \r\nLine 3: \r\nLine 4: \r\n \r\n \r\nA\r\n\r\n\r\n\r\n \r\n"
              "Print this label (Y/N/X): x\r\n");
  } else {
    EXPECT_EQ(run.printer.bytes, "");
    EXPECT_EQ(run.printer.opens, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    AtAPrompt, PrinterEchoPresses,
    ::testing::Values(PressCase{"Once", {{kAltP}}, true},
                      PressCase{"TwiceAtSeparateWaits", {{kAltP}, {kAltP}}, false},
                      PressCase{"ThriceAtSeparateWaits", {{kAltP}, {kAltP}, {kAltP}}, true},
                      PressCase{"TwiceBeforeTheRequestIsTaken", {{kAltP, kAltP}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrinterEchoRun, PressTypedAheadSwitchesAtTheFirstEmptyWait) {
  EchoRun run;
  // All typed before the program first looks: the request is noted, but no
  // wait finds the type-ahead empty until "Line 2: " is already written.
  run.keyboard.Type("0\r");
  run.keyboard.Press(kAltP);
  run.keyboard.Type("A\r");
  run.op.Types("B\r\r\rx\r");
  run.Run();
  EXPECT_EQ(run.printer.bytes.substr(0, 11), "B\r\nLine 3: ");
}

TEST(PrinterEchoRun, RedirectedInputNeverSwitchesTheEcho) {
  fakes::FakeStreams streams("0\r\x1bp\r\r\r\rx\r");
  fakes::FakePrinter printer;
  testing::ScriptedPort keyboard;
  keyboard.Press(kAltP);  // even a port holding the key is never read
  Machine machine{streams, printer, &keyboard};
  machine.input_redirected = true;
  machine.output_redirected = true;
  EXPECT_EQ(RunFrame(machine).status, 0);
  EXPECT_EQ(printer.opens, 0);
  EXPECT_EQ(keyboard.keys.size(), 1u);
}

// Standard output into a file, keys from the terminal: only the replies
// reach the paper, each with its line end, so that a label still starts
// at the printer's first column.
TEST(PrinterEchoRun, RedirectedOutputEchoesOnlyTheRepliesAndTheirLineEnds) {
  EchoRun run;
  run.output_redirected = true;
  LabelDialogueWithAltPAtLineOne(run.op);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.printer.bytes, "HELLO\r\nB\r\n\r\nD\r\ny\r\n" + kLabel + "x\r\n");
  EXPECT_NE(run.streams.output.find("Line 2: B\r\n"), std::string::npos);
}

// Echo on from "How many blanks ?"; then one reply edited before Enter.
struct ReplyCase {
  const char* name;
  std::vector<Event> keys;
  std::string printed;  // what the printer gets for "Line 1: " and the reply
  friend void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }
};

class PrinterEchoReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(PrinterEchoReplies, ReplyAsEnteredOnceThenLineEnd) {
  EchoRun run;
  run.op.Presses(kAltP).Types("0\r");
  for (const Event& key : GetParam().keys) run.op.Presses(key);
  run.op.Types("\r\r\r\rx\r");
  run.Run();
  ASSERT_EQ(run.printer.bytes.substr(0, 3), "0\r\n") << "prompt written before the switch";
  const std::string line_one = run.printer.bytes.substr(3, run.printer.bytes.find("Line 2") - 3);
  EXPECT_EQ(line_one, GetParam().printed);
}

std::vector<Event> Typed(std::string_view text, std::vector<Event> then = {}) {
  std::vector<Event> keys = fakes::FakeKeyboardPort::Events(text);
  keys.insert(keys.end(), then.begin(), then.end());
  return keys;
}

INSTANTIATE_TEST_SUITE_P(
    Line1, PrinterEchoReplies,
    ::testing::Values(
        ReplyCase{"CursorAtTheEnd", Typed("ABCDE"), "Line 1: ABCDE\r\n"},
        ReplyCase{"CursorTwoLeft", Typed("ABCDE", {kLeft, kLeft}), "Line 1: ABCDE\r\n"},
        ReplyCase{"CursorAtTheStart", Typed("ABCDE", {kHome}), "Line 1: ABCDE\r\n"},
        ReplyCase{"EditsLeaveOnlyTheResult",
                  Typed("ABXDE", {kLeft, kLeft, Ch(8), kIns, Ch('C')}), "Line 1: ABCDE\r\n"},
        // The screen wraps nothing here; the printer's own 80 columns do.
        ReplyCase{"LongerThanThePrinterLine", Typed(std::string(100, 'r')),
                  "Line 1: " + std::string(72, 'r') + "\r\n" + std::string(28, 'r') + "\r\n"},
        // The last-column rule writes the blank under the cursor once more.
        ReplyCase{"EndingAtTheScreenEdge", Typed(std::string(72, 'r')),
                  "Line 1: " + std::string(72, 'r') + "\r\n \r\n"},
        ReplyCase{"EdgeReplyWithTheCursorOnItsFirstRow",
                  Typed(std::string(80, 'r'), {kHome}),
                  "Line 1: " + std::string(72, 'r') + "\r\n" + std::string(8, 'r') + "\r\n"},
        ReplyCase{"FunctionKeyRowSwitchedOn", Typed("AB", {kCtrlT}), "Line 1: AB\r\n"},
        ReplyCase{"RefusedKeyRingsUnechoed", Typed("AB", {Ext(scan::kPgUp)}), "Line 1: AB\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrinterEchoRun, PrinterWrapsByItsOwnCountOnAnyScreenWidth) {
  for (int columns : {40, 100}) {
    EchoRun run(columns);
    run.op.Presses(kAltP).Types("0\r" + std::string(90, 'w') + "\r\r\r\rx\r");
    run.Run();
    EXPECT_EQ(run.printer.bytes.substr(0, 3 + 8 + 72 + 2 + 18 + 2),
              "0\r\nLine 1: " + std::string(72, 'w') + "\r\n" + std::string(18, 'w') + "\r\n")
        << columns << " columns";
  }
}

TEST(PrinterEchoRun, RejectedRepliesEchoTheMessageBetweenLineEnds) {
  EchoRun run;
  run.op.Presses(kAltP).Types("abc\r1E39\r0\r\r\r\r\ry,n\rx\r");
  run.Run();
  EXPECT_EQ(run.printer.bytes,
            "abc\r\n\r\nRedo from start\r\nHow many blanks ?"
            "1E39\r\n\r\nOverflow\r\nRedo from start\r\nHow many blanks ?"
            "0\r\n"
            "Line 1: \r\nLine 2: \r\nLine 3: \r\nLine 4: \r\n \r\n \r\n\r\n\r\n\r\n\r\n \r\n"
            "Print this label (Y/N/X): y,n\r\n\r\nRedo from start\r\n"
            "Print this label (Y/N/X): x\r\n");
}

TEST(PrinterEchoRun, BreakEchoesTheRestOfTheLineButNotTheMessage) {
  EchoRun run;
  run.op.Types("0\r").Presses(kAltP).Types("abc").Presses(kHome).Presses(kCtrlC).Types("k");
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.Row(1), "Line 1: abc*Break*");
  EXPECT_EQ(run.printer.bytes, "abc");
  EXPECT_EQ(run.printer.closes, 1);
}

TEST(PrinterEchoRun, MissingPrinterEndsTheRunAtTheFirstEchoedByte) {
  EchoRun run;
  run.printer.fail_open = DeviceStatus::Unavailable;
  run.op.Types("0\r").Presses(kAltP).Types("AB\r").Types("k");
  EXPECT_EQ(run.Run(), runtime::error::kDeviceUnavailable);
  EXPECT_EQ(run.printer.opens, 1);
  EXPECT_EQ(run.printer.closes, 0);
  EXPECT_TRUE(run.ScreenShows("Device unavailable in module KES"));
  EXPECT_TRUE(run.ScreenShows("Hit any key to return to system"));
  EXPECT_EQ(run.printer.bytes, "");
}

TEST(PrinterEchoRun, PrinterFailureAtEveryEchoedByteKeepsTheBytesBefore) {
  for (const auto& [status, text] : fakes::kDeviceFailures) {
    for (std::size_t k = 0; k < kDialogueWithAltPAtLineOne.size(); ++k) {
      EchoRun run;
      LabelDialogueWithAltPAtLineOne(run.op);
      run.op.Types("k");  // for the key prompt after the report
      run.printer.fail_at = k;
      run.printer.fail_status = status;
      ASSERT_EQ(run.Run(), static_cast<int>(status));
      ASSERT_EQ(run.printer.bytes, kDialogueWithAltPAtLineOne.substr(0, k)) << text << " at " << k;
      EXPECT_TRUE(run.ScreenShows(std::string(text) + " in module KES")) << text << " at " << k;
      EXPECT_EQ(run.printer.closes, 1);
    }
  }
}

}  // namespace
}  // namespace labels::frame
