// A printer that fails at any byte of a long session, with every status it
// can report: the whole program in-process, in each way it can be run.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/editor_rig.h"
#include "fakes/fake_parts.h"
#include "terminal/pc_key.h"
#include "frame/frame.h"
#include "frame/frame_rig.h"
#include "runtime/report.h"
#include "workflow/statements.h"

namespace labels::frame {
namespace {

using devices::DeviceStatus;
using runtime::MessageKey;
using runtime::ReportBytes;
using Event = terminal::KeyEvent;

// Where the keys come from and the dialogue goes.
enum class Mode {
  Batch,       // input and output redirected
  KeysToFile,  // keys at the terminal, output into a file
  Terminal,    // keys and screen at the terminal
};

using workflow::Statement;
using S = workflow::Statement;

// Notes how much standard output there was when each byte was asked for,
// up to the one refused.
class MarkingPrinter : public fakes::FakePrinter {
 public:
  explicit MarkingPrinter(const fakes::FakeStreams& streams) : streams_(streams) {}
  devices::WriteResult Write(devices::Bytes bytes) override {
    const devices::WriteResult result = FakePrinter::Write(bytes);
    const std::size_t asked = result.status == DeviceStatus::Ok ? result.taken : result.taken + 1;
    marks.insert(marks.end(), asked, streams_.output.size());
    return result;
  }
  std::vector<std::size_t> marks;

 private:
  const fakes::FakeStreams& streams_;
};

// An operator's step: a reply ended with Enter, or a key on its own.
using Step = std::variant<std::string, Event>;

using namespace testing::keys;
const std::string kLong(81, 'j');

const std::vector<Step> kSession = {
    "abc", "2",                          // rejected, then two blank labels
    kLong, "", "C", "D", "y,n", "y",     // the printer wraps; a rejected answer
    "y", "n", "y",                       // printed again, not again, another
    "E", "F", "G", "H", "n",             // dropped for a new label
    kAltP, kCtrlT,                       // keys only a terminal has: echo and key row on
    "I", "", "K", "L", "y,y", "y", "x",  // rejected again, printed, the end
};

// The fault-free printer stream of kSession in a mode, and for each byte the
// statement that was writing it.
class PrinterStream {
 public:
  explicit PrinterStream(Mode mode) : mode_(mode) {
    for (int line = 0; line < 12; ++line) Printed(S::kFeedBlankLine, "");
    for (int copy = 0; copy < 2; ++copy) Label({kLong, "", "C", "D"});
    // The echo is on from here; the prompt "Line 1: " was already out.
    Reply(S::kAskLine1, "", "I");
    Reply(S::kAskLine2, "Line 2: ", "");
    Reply(S::kAskLine3, "Line 3: ", "K");
    Reply(S::kAskLine4, "Line 4: ", "L");
    Review({"I", "", "K", "L"});
    Reply(S::kAskPrint, "Print this label (Y/N/X): ", "y,y");
    Shown(S::kAskPrint, "");
    Shown(S::kAskPrint, "Redo from start");
    Reply(S::kAskPrint, "Print this label (Y/N/X): ", "y");
    Label({"I", "", "K", "L"});
    ShownAgain({"I", "", "K", "L"});
    Reply(S::kAskAgain, "Print this label again (Y/N/X): ", "x");
  }

  std::string bytes;
  std::vector<Statement> statements;

 private:
  using Lines = std::array<std::string_view, 4>;
  void Label(const Lines& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) Printed(workflow::kPrintLine[i], lines[i]);
    Printed(S::kPrintEmpty1, "");
    Printed(S::kPrintEmpty2, "");
  }
  void Review(const Lines& lines) {
    Shown(S::kShowSpacer1, " ");
    Shown(S::kShowSpacer2, " ");
    for (std::size_t i = 0; i < lines.size(); ++i) Shown(workflow::kShowLine[i], lines[i]);
    Shown(S::kShowSpacer3, " ");
  }
  void ShownAgain(const Lines& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) Shown(workflow::kShowAgainLine[i], lines[i]);
    Shown(S::kShowAgainSpacer, " ");
  }
  // With output into a file only the reply reaches the echo, not its prompt.
  void Reply(Statement statement, std::string_view prompt, std::string_view reply) {
    if (mode_ == Mode::Batch) return;
    Printed(statement, (mode_ == Mode::Terminal ? std::string(prompt) : "") + std::string(reply));
  }
  void Shown(Statement statement, std::string_view line) {
    if (mode_ == Mode::Terminal) Printed(statement, line);
  }
  // The printer's own line: CR LF after the text and after every 80th
  // printable byte, counted across lines.
  void Printed(Statement statement, std::string_view line) {
    for (char c : line) {
      Put(statement, c);
      if (++column_ == 80) Put(statement, '\r');
    }
    Put(statement, '\r');
  }
  void Put(Statement statement, char c) {
    bytes.push_back(c);
    statements.push_back(statement);
    if (c != '\r') return;
    column_ = 0;
    bytes.push_back('\n');
    statements.push_back(statement);
  }

  Mode mode_;
  int column_ = 0;
};

struct SessionRun {
  explicit SessionRun(Mode mode) : mode(mode), streams(Input(mode)) {
    if (mode == Mode::Batch) return;
    for (const Step& step : kSession) {
      if (const auto* reply = std::get_if<std::string>(&step)) {
        keyboard.BurstLater(*reply + "\r");
      } else {
        keyboard.BurstLater({std::get<Event>(step)});
      }
    }
    keyboard.BurstLater("k");  // for the key prompt after a report
  }

  static std::string Input(Mode mode) {
    std::string input;
    if (mode != Mode::Batch) return input;
    for (const Step& step : kSession) {
      if (const auto* reply = std::get_if<std::string>(&step)) input += *reply + "\r";
    }
    return input;
  }

  int Run() {
    Machine machine{streams, printer};
    if (mode == Mode::Batch) {
      machine.input_redirected = true;
    } else {
      machine.keyboard = &keyboard;
      machine.display = &display;
    }
    machine.output_redirected = mode != Mode::Terminal;
    machine.key_prompt_pause = [this] { ++pauses; };
    end = RunFrame(machine);
    return end.status;
  }

  // The rows of the screen that hold an error report.
  std::vector<int> ReportRows() const {
    const std::string_view text = " in module KES";
    const auto columns = static_cast<std::size_t>(display.last.columns);
    std::string screen(display.cells.size(), ' ');
    char* out = screen.data();
    for (const terminal::Cell& cell : display.cells) *out++ = static_cast<char>(cell.character);
    std::vector<int> rows;
    for (std::size_t at = screen.find(text); at != std::string::npos;
         at = screen.find(text, at + 1)) {
      rows.push_back(static_cast<int>(at / columns) + 1);
    }
    return rows;
  }

  Mode mode;
  fakes::FakeStreams streams;
  MarkingPrinter printer{streams};
  testing::ScriptedPort keyboard;
  fakes::FakeDisplay display;
  int pauses = 0;
  RunEnd end;
};

struct ModeCase {
  const char* name;
  Mode mode;
  friend void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }
};

class PrinterFault : public ::testing::TestWithParam<ModeCase> {
 protected:
  void SetUp() override {
    SessionRun sound(GetParam().mode);
    ASSERT_EQ(sound.Run(), 0);
    transcript_ = sound.streams.output;
    marks_ = sound.printer.marks;
    ASSERT_EQ(sound.printer.bytes, expected_.bytes) << "the fault-free run";
    ASSERT_EQ(marks_.size(), expected_.bytes.size());
    ASSERT_EQ(sound.printer.closes, 1);
  }

  // What a run that failed at the printer byte `at` must have written, the
  // report for `status` last.
  void ExpectEndedAt(const SessionRun& run, DeviceStatus status, std::size_t at) {
    const std::string report =
        ReportBytes(static_cast<MessageKey>(status), workflow::LocationOf(expected_.statements[at]));
    if (run.mode == Mode::Terminal) {
      EXPECT_EQ(run.streams.output, "");
      const std::vector<int> rows = run.ReportRows();
      ASSERT_EQ(rows.size(), 1u) << "one report on the screen";
      EXPECT_EQ(testing::ShownRow(run.display, rows[0]), report.substr(2, report.size() - 4));
      EXPECT_EQ(testing::ShownRow(run.display, rows[0] + 2), "Hit any key to return to system");
      EXPECT_EQ(run.pauses, 1);
      EXPECT_EQ(run.display.last.cursor, terminal::CursorShape::Hidden) << "the screen left";
      EXPECT_EQ(testing::ShownRow(run.display, run.display.last.rows), "") << "key row removed";
      return;
    }
    // The dialogue up to the failing request, then the report once.
    const std::size_t before = marks_[at];
    EXPECT_EQ(run.streams.output.substr(0, before), transcript_.substr(0, before));
    EXPECT_EQ(run.streams.output.substr(before), report);
    EXPECT_EQ(run.pauses, 0);
  }

  PrinterStream expected_{GetParam().mode};
  std::string transcript_;
  std::vector<std::size_t> marks_;
};

TEST_P(PrinterFault, AtEveryByteKeepsTheBytesBeforeAndReportsOnce) {
  for (const auto& [status, text] : fakes::kDeviceFailures) {
    for (std::size_t k = 0; k < expected_.bytes.size(); ++k) {
      SCOPED_TRACE(::testing::Message() << text << " at byte " << k);
      SessionRun run(GetParam().mode);
      run.printer.fail_at = k;
      run.printer.fail_status = status;
      ASSERT_EQ(run.Run(), static_cast<int>(status));
      ASSERT_EQ(run.printer.bytes, expected_.bytes.substr(0, k));
      ASSERT_EQ(run.printer.marks.size(), k + 1) << "no byte after the failing one";
      EXPECT_EQ(run.printer.opens, 1);
      EXPECT_EQ(run.printer.closes, 1);
      ExpectEndedAt(run, status, k);
      if (HasFailure()) return;
    }
  }
}

TEST_P(PrinterFault, AtTheOpenLeavesNothingToClose) {
  for (const auto& [status, text] : fakes::kDeviceFailures) {
    SCOPED_TRACE(text);
    SessionRun run(GetParam().mode);
    run.printer.fail_open = status;
    ASSERT_EQ(run.Run(), static_cast<int>(status));
    EXPECT_EQ(run.printer.bytes, "");
    EXPECT_TRUE(run.printer.marks.empty());
    EXPECT_EQ(run.printer.opens, 1);
    EXPECT_EQ(run.printer.closes, 0);
    ExpectEndedAt(run, status, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Session, PrinterFault,
                         ::testing::Values(ModeCase{"Batch", Mode::Batch},
                                           ModeCase{"KeysToFile", Mode::KeysToFile},
                                           ModeCase{"Terminal", Mode::Terminal}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace labels::frame
