// The whole program in-process, on fake machines.

#include "frame/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <new>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "fakes/fake_parts.h"
#include "system/signals.h"
#include "frame/frame_rig.h"
#include "runtime/report.h"
#include "workflow/statements.h"

namespace labels::frame {
namespace {

using devices::DeviceStatus;
using runtime::MessageKey;
using runtime::ReportBytes;
using testing::ScriptedRun;
using testing::TerminalRun;

// One blank label, then the lines "AB", empty, "C" and "D", printed once with y and ended with x.
// The part table and the expected printer bytes below are worked out from these replies, so the
// three have to change together.
const std::string kLabelRun = "1\rAB\r\rC\rD\ry\rx\r";
// Which call of the workflow writes each part of kLabelRun's printer stream.
const struct {
  // The ends must rise from entry to entry, because the lookup takes the first one beyond the
  // byte. Six blank lines of CR LF make 12, then "AB" with its line end makes 16, and so on up to
  // 28.
  std::size_t end;  // one past the part's last byte
  workflow::Statement statement;
} kLabelRunCalls[] = {
    {12, workflow::Statement::kFeedBlankLine}, {16, workflow::Statement::kPrintLine1},
    {18, workflow::Statement::kPrintLine2},    {21, workflow::Statement::kPrintLine3},
    {24, workflow::Statement::kPrintLine4},    {26, workflow::Statement::kPrintEmpty1},
    {28, workflow::Statement::kPrintEmpty2},
};

// The report as the screen shows it: one row, no line ends.
std::string ReportRow(MessageKey key, workflow::Statement statement) {
  const std::string bytes = ReportBytes(key, workflow::LocationOf(statement));
  // The report starts and ends with CR LF, so two bytes go at the front and two at the back, four
  // in all off the length.
  return bytes.substr(2, bytes.size() - 4);
}

// Turns an offset in the printer stream into the statement that should be blamed for it. Byte 11
// is still the last blank line's LF; byte 12 is not below the first end, so it falls to
// kPrintLine1.
workflow::Statement CallWriting(std::size_t byte) {
  for (const auto& call : kLabelRunCalls) {
    if (byte < call.end) return call.statement;
  }
  // Reached for an offset of 28 or more, past the whole stream; the last call then answers for it.
  return kLabelRunCalls[std::size(kLabelRunCalls) - 1].statement;
}
const std::string kLabelRunPrinter =
    "\r\n\r\n\r\n\r\n\r\n\r\nAB\r\n\r\nC\r\nD\r\n\r\n\r\n";

// Keys in bursts, one a wait, and between them the window changing size
// (the wait cut short, as by SIGWINCH). Notes the screen's size at each wait.
class ResizingKeyboard : public fakes::FakeKeyboardPort {
 public:
  using Step = std::variant<std::string, terminal::WindowSize>;
  // The display is held by reference, so it has to be declared before the keyboard and outlive it.
  ResizingKeyboard(std::vector<Step> steps, fakes::FakeDisplay& display)
      : steps_(steps.begin(), steps.end()), display_(display) {}

  // A step is taken when the keys of the one before are used up. A window step gives no key at
  // all; a text step queues its keys and then lets the base class hand them out.
  std::optional<terminal::KeyEvent> Wait() override {
    // Until something has been shown there is no view whose size could be noted.
    if (display_.shows > 0) sizes.push_back({display_.last.rows, display_.last.columns});
    if (keys.empty() && !steps_.empty()) {
      Step step = std::move(steps_.front());
      steps_.pop_front();
      if (const auto* window = std::get_if<terminal::WindowSize>(&step)) {
        display_.window = *window;
        // No key with this return: the program sees a wait that ended early and has to look at the
        // window again by itself.
        return std::nullopt;
      }
      for (const terminal::KeyEvent& event : Events(std::get<std::string>(step))) keys.push_back(event);
    }
    return FakeKeyboardPort::Wait();
  }

  // One entry for each wait after the first show, so the same size normally stands here many times
  // in a row.
  std::vector<terminal::WindowSize> sizes;

 private:
  std::deque<Step> steps_;
  fakes::FakeDisplay& display_;
};

// The screen keeps its size while a label is typed, whatever the window
// does, and takes the window's at the next clear: nothing typed is lost.
TEST(Frame, TheScreenTakesTheWindowsSizeAtTheNextLabel) {
  const std::string reply = "ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJKLMNOPQRST";
  fakes::FakeStreams streams;
  fakes::FakePrinter printer;
  fakes::FakeDisplay display;
  display.window = terminal::WindowSize{25, 80};
  // The reply comes in pieces of 60, 5 and 5 characters with the window shrinking and growing
  // between them. Two resizes follow back to back before Enter, so the 5-column window is already
  // out of date when the screen is next cleared.
  ResizingKeyboard keyboard({"0\r", reply.substr(0, 60), terminal::WindowSize{25, 40}, reply.substr(60, 5),
                             terminal::WindowSize{30, 100}, reply.substr(65),
                             terminal::WindowSize{25, 5}, terminal::WindowSize{20, 40}, "\rb\rc\rd\r",
                             "y\r", "x\r"},
                            display);
  Machine machine{streams, printer, &keyboard, &display};
  EXPECT_EQ(RunFrame(machine).status, 0);

  EXPECT_EQ(printer.bytes, reply + "\r\nb\r\nc\r\nd\r\n\r\n\r\n");
  // Stops here if no wait was noted, since the range checks below would have nothing to prove.
  ASSERT_FALSE(keyboard.sizes.empty());
  // Splits the waits at the first one with the final window's size; the two checks below then
  // allow a single change, from 25 by 80 to 20 by 40, and none of the sizes between.
  const auto first_at_new_size =
      std::find(keyboard.sizes.begin(), keyboard.sizes.end(), terminal::WindowSize{20, 40});
  ASSERT_NE(first_at_new_size, keyboard.sizes.end());
  EXPECT_TRUE(std::all_of(keyboard.sizes.begin(), first_at_new_size,
                          [](const terminal::WindowSize& size) { return size == terminal::WindowSize{25, 80}; }));
  EXPECT_TRUE(std::all_of(first_at_new_size, keyboard.sizes.end(),
                          [](const terminal::WindowSize& size) { return size == terminal::WindowSize{20, 40}; }));
  // The label shown again after printing, at the new width.
  EXPECT_EQ(testing::ShownRow(display, 1), reply.substr(0, 40));
  // The remaining 30 of the 70 characters.
  EXPECT_EQ(testing::ShownRow(display, 2), reply.substr(40));
}

TEST(Frame, OrderlyEndClosesThePrinterOnce) {
  ScriptedRun run(kLabelRun);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.printer.bytes, kLabelRunPrinter);
  EXPECT_EQ(run.printer.opens, 1);
  EXPECT_EQ(run.printer.closes, 1);
}

TEST(Frame, RunThatNeverPrintsNeverOpensThePrinter) {
  ScriptedRun run("0\rX\r");
  run.Run();
  EXPECT_EQ(run.printer.opens, 0);
  EXPECT_EQ(run.printer.closes, 0);
}

TEST(Frame, PrinterFailureAtEveryByteKeepsExactlyTheBytesBefore) {
  for (const auto& [status, text] : fakes::kDeviceFailures) {
    // Each round starts a fresh run, with every offset of the 28-byte stream refused once for each
    // status.
    for (std::size_t k = 0; k < kLabelRunPrinter.size(); ++k) {
      ScriptedRun run(kLabelRun);
      run.printer.fail_at = k;
      run.printer.fail_status = status;
      // The device status doubles as the exit status. The assertion ends the test at the first
      // wrong one, so that one fault does not repeat for each remaining byte.
      ASSERT_EQ(run.Run(), static_cast<int>(status)) << text << " at " << k;
      // The words after the device name are the printer's own reason, not derived from the status,
      // so they stay the same through the outer loop.
      EXPECT_EQ(run.end.diagnostic, "labels: printer /dev/usb/lp9: paper out\n");
      EXPECT_EQ(run.printer.bytes, kLabelRunPrinter.substr(0, k)) << text << " at " << k;
      // The location depends on the byte: at k = 13, the "B" of "AB", it is that of kPrintLine1.
      const std::string report =
          ReportBytes(static_cast<MessageKey>(status), workflow::LocationOf(CallWriting(k)));
      // Must come before the subtraction below, which would wrap around if the output were shorter
      // than the report.
      ASSERT_GE(run.streams.output.size(), report.size());
      EXPECT_EQ(run.streams.output.substr(run.streams.output.size() - report.size()), report)
          << text << " at " << k;
      // A failed write still leaves an open printer, which has to be closed once like any other.
      EXPECT_EQ(run.printer.closes, 1);
    }
  }
}

// Input that ends at each prompt: the report names that prompt's own call.
TEST(Frame, EachPromptReportsItsOwnLocation) {
  using S = workflow::Statement;
  // Each script answers one prompt more than the one before, so the input runs out exactly at the
  // prompt named beside it. In the last, y prints the label and n turns down another copy.
  const struct {
    const char* input;
    S statement;
  } cases[] = {
      {"", S::kAskBlanks},
      {"0\r", S::kAskLine1},
      {"0\rA\r", S::kAskLine2},
      {"0\rA\rB\r", S::kAskLine3},
      {"0\rA\rB\rC\r", S::kAskLine4},
      {"0\rA\rB\rC\rD\r", S::kAskPrint},
      {"0\rA\rB\rC\rD\ry\r", S::kAskAgain},
      {"0\rA\rB\rC\rD\ry\rn\r", S::kAskAnother},
  };
  for (const auto& c : cases) {
    ScriptedRun run(c.input);
    run.Run();
    const std::string report =
        ReportBytes(runtime::error::kInputPastEndOfFile, workflow::LocationOf(c.statement));
    // The report must be the last thing written, with nothing after it.
    EXPECT_TRUE(run.streams.output.ends_with(report)) << c.input << ": " << run.streams.output;
  }
}

TEST(Frame, FailedOpenLeavesNothingToClose) {
  ScriptedRun run(kLabelRun);
  // The reply "1" asks for a blank label, so the open is tried, and refused, before any line is
  // typed.
  run.printer.fail_open = DeviceStatus::Unavailable;
  run.Run();
  EXPECT_EQ(run.printer.bytes, "");
  EXPECT_EQ(run.printer.closes, 0);
  EXPECT_NE(run.streams.output.find("Device unavailable in module KES"), std::string::npos);
}

TEST(Frame, No87IsWrittenWithoutTheBlanksBeforeIt) {
  const struct {
    // No value stands for unset, which must give the same as an empty one.
    std::optional<std::string> value;
    // What stands in the output before the first prompt. Blanks at the end are kept, and a value
    // with nothing but blanks writes no line end either.
    std::string written;
  } cases[] = {
      {std::nullopt, ""},
      {"", ""},
      {"   ", ""},
      {"  on ", "on \r\n"},
      {"\t on", "\t on\r\n"},  // only code 32 is skipped
      {"a=b", "a=b\r\n"},
  };
  for (const auto& c : cases) {
    // A reply without its CR: the run gets as far as the first prompt and then ends on the missing
    // input, which is all this test needs.
    fakes::FakeStreams streams("x");
    fakes::FakePrinter printer;
    Machine machine{streams, printer};
    machine.input_redirected = true;
    machine.output_redirected = true;
    machine.no87 = c.value;
    EXPECT_EQ(RunFrame(machine).status, runtime::error::kInputPastEndOfFile);
    // The prompt marks where the start-up text ends; whatever comes from it onwards is cut off.
    EXPECT_EQ(streams.output.substr(0, streams.output.find("How many blanks ?")), c.written)
        << c.value.value_or("(unset)");
  }
}

TEST(Frame, ErrorReportThenKeyPromptDiscardsTypeAhead) {
  TerminalRun run;
  // The very first byte is refused, so the report follows directly on the reply to the first
  // prompt.
  run.printer.fail_at = 0;
  run.printer.fail_status = DeviceStatus::OutOfPaper;
  run.keyboard.Type("1\r");
  run.keyboard.Type("typed ahead");  // discarded at the prompt
  run.keyboard.TypeLater("z");       // the key that ends the wait
  EXPECT_EQ(run.Run(), runtime::error::kOutOfPaper);
  EXPECT_EQ(run.pauses, 1);
  EXPECT_GE(run.keyboard.discards, 1);
  EXPECT_EQ(run.Row(1), "How many blanks ?1");
  // Enter has already moved the cursor to row 2, so the CR LF at the start of the report leaves
  // this row empty.
  EXPECT_EQ(run.Row(2), "");
  EXPECT_EQ(run.Row(3), "Out of paper in module KES      at address 0001:0030");
  EXPECT_EQ(run.Row(4), "");
  EXPECT_EQ(run.Row(5), "Hit any key to return to system");
  // The key that ends the wait also moves the cursor to a new line.
  EXPECT_EQ(run.display.last.cursor_row, 6);
  EXPECT_EQ(run.display.last.cursor_column, 1);
  EXPECT_EQ(run.streams.output, "") << "the report goes onto the terminal's screen";
}

TEST(Frame, BreakShowsBreakAfterTheTextAndPrompts) {
  TerminalRun run;
  // No Enter after these, so the break comes in the middle of a reply and its text lands on the
  // same row.
  run.keyboard.Type("12");
  run.keyboard.Press(testing::Ch(3));
  run.keyboard.TypeLater("q");
  // A break counts as a normal end, not as an error.
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.Row(1), "How many blanks ?12*Break*");
  EXPECT_EQ(run.Row(2), "Hit any key to return to system");
}

// The cursor shows only while the line editor waits for a key: the key
// prompt waits with it hidden, also when a resize draws the screen anew.
TEST(Frame, KeyPromptWaitsWithTheCursorHidden) {
  struct ShapeDisplay : fakes::FakeDisplay {
    void Show(const terminal::ScreenView& view) override {
      // The base class must still record the view, since the rows are read from it later.
      FakeDisplay::Show(view);
      shapes.push_back(view.cursor);
    }
    std::vector<terminal::CursorShape> shapes;
  } display;
  fakes::FakeStreams streams;
  fakes::FakePrinter printer;
  testing::ScriptedPort keyboard;
  keyboard.Type("12");
  keyboard.Press(testing::Ch(3));
  // The next wait ends without a key, as a resize would make it; the "q" arrives at a later one.
  keyboard.CutShortNextWait();
  keyboard.BurstLater("q");
  Machine machine{streams, printer, &keyboard, &display};
  std::size_t shown_at_pause = 0;
  std::string prompt_row;
  // Runs when the prompt is about to wait, so both values are caught before the redraw and the
  // final show can change them.
  machine.key_prompt_pause = [&] {
    shown_at_pause = display.shapes.size();
    prompt_row = testing::ShownRow(display, 2);
  };
  EXPECT_EQ(RunFrame(machine).status, 0);
  // Also guards the loop below, which starts at this count less one and would wrap around at zero.
  ASSERT_GE(shown_at_pause, 1u) << "the prompt is shown before the pause";
  EXPECT_EQ(prompt_row, "Hit any key to return to system");
  ASSERT_EQ(display.shapes.size(), shown_at_pause + 2) << "the redraw, then the end";
  // Starts with the last show before the pause, the prompt itself, then takes the redraw and the
  // end: three shows in all.
  for (std::size_t i = shown_at_pause - 1; i < display.shapes.size(); ++i) {
    EXPECT_EQ(display.shapes[i], terminal::CursorShape::Hidden) << "show " << i;
  }
}

// Which key, arriving at the key prompt's wait, ends it.
TEST(Frame, KeyPromptEndsAtTheFirstKeyThatIsNoPause) {
  using Event = terminal::KeyEvent;
  using testing::Ch;
  using testing::Ext;
  namespace scan = terminal::scan;
  const Event pause = testing::Pause();
  // After the pause key, one key ends the pause and the next ends the prompt: with pause, Ctrl-C,
  // b and c, the Ctrl-C resumes, b ends the prompt and c is left. A second pause key or Ins is
  // swallowed on the way.
  const struct {
    const char* name;
    std::vector<Event> keys;  // each arrives at a wait of its own
    std::size_t left;         // keys the prompt did not take
  } cases[] = {
      {"a letter", {Ch('a'), Ch('b')}, 1},
      {"the break key", {Ch(3), Ch('b')}, 1},
      {"an extended key", {Ext(scan::kUp), Ch('b')}, 1},
      {"the pause and the key that ends it do not count", {pause, Ch('a'), Ch('b')}, 0},
      {"the pause ended by the break key", {pause, Ch(3), Ch('b'), Ch('c')}, 1},
      {"the pause key again does not end the pause", {pause, pause, Ch('a'), Ch('b')}, 0},
      {"Ins does not end the pause", {pause, Ext(scan::kIns), Ch('a'), Ch('b')}, 0},
  };
  for (const auto& c : cases) {
    TerminalRun run;
    // An unfinished reply and Ctrl-C are the shortest way to the key prompt.
    run.keyboard.Type("12");
    run.keyboard.Press(testing::Ch(3));
    // Filled directly, so that each key is an arrival of its own and the size left over tells how
    // many were taken.
    run.keyboard.later.assign(c.keys.begin(), c.keys.end());
    EXPECT_EQ(run.Run(), 0) << c.name;
    EXPECT_EQ(run.keyboard.later.size(), c.left) << c.name;
    EXPECT_EQ(run.Row(2), "Hit any key to return to system") << c.name;
    EXPECT_EQ(run.display.last.cursor_row, 3) << c.name << ": a new line after the key";
  }
}

// Replies from a file, the dialogue on the terminal's screen: the end is
// shown there, without the key prompt.
TEST(Frame, InputFromAFileEndsOnTheScreenWithoutThePrompt) {
  // Both inputs stop in mid-reply with the cursor still on row 1, so the CR LF that opens the
  // report puts its text on row 2 with no empty row between. The break code works from a file too
  // and ends with status 0.
  const struct {
    const char* input;
    const char* row1;
    std::string row2;
    int status;
  } cases[] = {
      {"12", "How many blanks ?12",
       ReportRow(runtime::error::kInputPastEndOfFile, workflow::Statement::kAskBlanks),
       runtime::error::kInputPastEndOfFile},
      {"12\x03", "How many blanks ?12*Break*", "", 0},
  };
  for (const auto& c : cases) {
    fakes::FakeStreams streams(c.input);
    fakes::FakePrinter printer;
    fakes::FakeDisplay display;
    // There is no keyboard at all in this run, so waiting for a key could not even be served.
    Machine machine{streams, printer, nullptr, &display};
    machine.input_redirected = true;
    int pauses = 0;
    machine.key_prompt_pause = [&pauses] { ++pauses; };
    EXPECT_EQ(RunFrame(machine).status, c.status) << c.input;
    EXPECT_EQ(testing::ShownRow(display, 1), c.row1);
    EXPECT_EQ(testing::ShownRow(display, 2), c.row2);
    // Looks at every row, since the prompt must not turn up anywhere.
    for (int row = 1; row <= display.last.rows; ++row) {
      EXPECT_EQ(testing::ShownRow(display, row).find("Hit any key"), std::string::npos) << row;
    }
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(streams.output, "") << "the end goes onto the screen";
  }
}

TEST(Frame, OrderlyEndLeavesTheScreenAndNoPrompt) {
  TerminalRun run;
  run.keyboard.Type("0\ra\rb\rc\rd\rx\r");
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.pauses, 0);
  // The screen is cleared after the first reply, so 11 rows stand above this one: four prompts,
  // two spacers, the four lines and one more spacer.
  EXPECT_EQ(run.Row(12), "Print this label (Y/N/X): x");
  EXPECT_EQ(run.display.last.cursor_row, 13);
  EXPECT_EQ(run.display.last.cursor, terminal::CursorShape::Hidden);
}

TEST(Frame, FunctionKeyRowIsRemovedAtTheEnd) {
  TerminalRun run;
  run.keyboard.Press(testing::Ch(20));  // Ctrl-T
  run.keyboard.Type("0\ra\rb\rc\rd\rx\r");
  run.Run();
  // The bottom row of the 25-row screen, where the key row was switched on.
  EXPECT_EQ(run.Row(25), "");
}

TEST(Frame, SignalEndsWithItsStatusAndClosesThePrinter) {
  struct SignallingPort : fakes::FakeKeyboardPort {
    // Throws at the first real wait, the way a signal would break into it.
    std::optional<terminal::KeyEvent> Wait() override { throw system::EndSignal{15}; }
  };
  fakes::FakeStreams streams;
  fakes::FakePrinter printer;
  SignallingPort keyboard;
  fakes::FakeDisplay display;
  // These keys have to be taken without a call to Wait, which throws every time here. The blank
  // label then opens the printer before the signal, and the single close below depends on that.
  keyboard.Type("1\r");
  Machine machine{streams, printer, &keyboard, &display};
  const RunEnd end = RunFrame(machine);
  // 128 plus the signal number 15.
  EXPECT_EQ(end.status, 143);
  EXPECT_EQ(end.diagnostic, "") << "nothing failed";
  EXPECT_EQ(printer.closes, 1);
}

TEST(Frame, MemoryRunningOutEndsWithItsNumberAndSaysSo) {
  struct ExhaustedStreams : fakes::FakeStreams {
    // Fails at the first byte asked for, before any reply exists.
    std::optional<std::uint8_t> ReadInputByte() override { throw std::bad_alloc(); }
  };
  ExhaustedStreams streams;
  fakes::FakePrinter printer;
  Machine machine{streams, printer};
  // With both redirected, the input is read through the failing call above and the report goes to
  // the output that is searched below.
  machine.input_redirected = true;
  machine.output_redirected = true;
  const RunEnd end = RunFrame(machine);
  // The exception is turned into an ordinary numbered error, with its report and its line for
  // standard error.
  EXPECT_EQ(end.status, runtime::error::kOutOfStringSpace);
  EXPECT_EQ(end.diagnostic, "labels: out of memory: no room for a new string\n");
  EXPECT_NE(streams.output.find("Out of string space in module KES"), std::string::npos);
}

// Only an error ends with a status of its own and a line for standard
// error, which names what failed and why.
TEST(Frame, EachEndHasItsStatusAndDiagnostic) {
  // Input that ends between two replies and input that ends inside one give the same number and
  // the same text. Orderly end and break both give 0 and no text.
  const struct {
    const char* name;
    std::string input;
    std::optional<DeviceStatus> open_failure;
    int status;
    std::string diagnostic;
  } cases[] = {
      {"orderly end", "0\ra\rb\rc\rd\rx\r", std::nullopt, 0, ""},
      {"break key", "1\x03", std::nullopt, 0, ""},
      {"input ended", "0\rA\r", std::nullopt, runtime::error::kInputPastEndOfFile,
       "labels: standard input ended during a reply "
       "(end every reply with CR, and the script with x)\n"},
      {"input ended inside a reply", "1", std::nullopt, runtime::error::kInputPastEndOfFile,
       "labels: standard input ended during a reply "
       "(end every reply with CR, and the script with x)\n"},
      {"printer refused", "1\r", DeviceStatus::Unavailable, runtime::error::kDeviceUnavailable,
       "labels: printer /dev/usb/lp9: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    ScriptedRun run(c.input);
    if (c.open_failure) run.printer.fail_open = *c.open_failure;
    // Set in each case, though it may show up only where the printer is what failed.
    run.printer.reason = "No such file or directory";
    EXPECT_EQ(run.Run(), c.status) << c.name;
    EXPECT_EQ(run.end.diagnostic, c.diagnostic) << c.name;
  }
}

// At a terminal, "n" clears the screen and asks for the first line again.
TEST(LabelWorkflow, DroppedLabelStartsOnAClearedScreen) {
  fakes::FakeStreams streams;
  fakes::FakePrinter printer;
  fakes::FakeKeyboardPort keyboard;
  fakes::FakeDisplay display;
  // The last reply, n at the print prompt, is what drops the label.
  keyboard.Type("0\ra\rb\rc\rd\rn\r");
  keyboard.Press(testing::Ch(3));  // Ctrl-C at the new "Line 1: "
  keyboard.TypeLater("k");
  Machine machine{streams, printer, &keyboard, &display};
  EXPECT_EQ(RunFrame(machine).status, 0);
  EXPECT_EQ(testing::ShownRow(display, 1), "Line 1: *Break*");
  EXPECT_EQ(testing::ShownRow(display, 2), "Hit any key to return to system");
  // Nothing of the dropped label may be left below the two rows just checked.
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(testing::ShownRow(display, row), "") << row;
  // No blank labels and no printed one, so the printer was not needed.
  EXPECT_EQ(printer.opens, 0);
}


}  // namespace
}  // namespace labels::frame
