// The label dialogue's answers: the workflow on a console and a printer
// channel over the fakes, with redirected streams.

#include "workflow/label_workflow.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "console/editor_rig.h"
#include "fakes/fake_parts.h"
#include "printer/printer_channel.h"
#include "runtime/errors.h"

namespace labels::workflow {
namespace {

// How a run left the workflow, as the frame would catch it.
enum class End { Orderly, Break, Error };

struct ScriptedRun {
  explicit ScriptedRun(std::string input)
      : rig({.input_redirected = true, .output_redirected = true, .input = std::move(input)}) {}

  End Run() {
    CallSite site;
    try {
      RunLabelWorkflow(rig.console, channel, site);
    } catch (const runtime::ProgramEnd&) {
      // The same end as running off the workflow's end.
    } catch (const runtime::ProgramBreak&) {
      return End::Break;
    } catch (const runtime::RunTimeError&) {
      return End::Error;
    }
    return End::Orderly;
  }

  testing::Rig rig;
  fakes::FakePrinter printer;
  printer::PrinterChannel channel{printer};
};

const std::string kABCD = "a\rb\rc\rd\r";
const std::string kABCDPrinted = "a\r\nb\r\nc\r\nd\r\n\r\n\r\n";
const std::string kReviewABCD = " \r\n \r\na\r\nb\r\nc\r\nd\r\n \r\n";

// A script, what the printer gets, and how the transcript ends: a run that
// went on past the script would end on the end of input instead.
struct AnswerCase {
  const char* name;
  std::string input;
  std::string printer;
  std::string transcript_end;
};

class LabelWorkflowAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(LabelWorkflowAnswers, PrintAndEndAsAnswered) {
  const AnswerCase& c = GetParam();
  ScriptedRun run(c.input);
  EXPECT_EQ(run.Run(), End::Orderly);
  EXPECT_EQ(run.printer.bytes, c.printer);
  const std::string& out = run.rig.streams.output;
  ASSERT_GE(out.size(), c.transcript_end.size()) << out;
  EXPECT_EQ(out.substr(out.size() - c.transcript_end.size()), c.transcript_end) << out;
  EXPECT_EQ(run.printer.opens, c.printer.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    LabelWorkflow, LabelWorkflowAnswers,
    ::testing::Values(
        AnswerCase{"BelowOneBlankFeedsNothing", "0.5\r" + kABCD + "x\r", "",
                   "Print this label (Y/N/X): x\r\n"},
        AnswerCase{"EmptyAnswerEnds", "0\r" + kABCD + "\r", "",
                   kReviewABCD + "Print this label (Y/N/X): \r\n"},
        AnswerCase{"DroppedLabelIsNeverPrinted", "0\r" + kABCD + "n\re\rf\rg\rh\ry\rx\r",
                   "e\r\nf\r\ng\r\nh\r\n\r\n\r\n", "Print this label again (Y/N/X): x\r\n"},
        AnswerCase{"OtherAnswerToTheReprintEnds", "0\r" + kABCD + "y\rq\r", kABCDPrinted,
                   "Print this label again (Y/N/X): q\r\n"},
        AnswerCase{"NoAnotherLabelEnds", "0\r" + kABCD + "y\rn\rn\r", kABCDPrinted,
                   "Print this label again (Y/N/X): n\r\nPrint another label (Y/N): n\r\n"},
        AnswerCase{"EmptyAnswerToAnotherEnds", "0\r" + kABCD + "Y\rN\r\r", kABCDPrinted,
                   "Print another label (Y/N): \r\n"},
        AnswerCase{"AnotherLabelAsksNoBlanks", "1\r" + kABCD + "y\rn\r y \r" + kABCD + "x\r",
                   "\r\n\r\n\r\n\r\n\r\n\r\n" + kABCDPrinted,
                   "Print another label (Y/N):  y \r\nLine 1: a\r\n"
                   "Line 2: b\r\nLine 3: c\r\nLine 4: d\r\n" +
                       kReviewABCD + "Print this label (Y/N/X): x\r\n"},
        AnswerCase{"LinesArePrintedAsTyped", "0\r  a, b  \r\"q\"\r,\r \ry\rx\r",
                   "  a, b  \r\n\"q\"\r\n,\r\n \r\n\r\n\r\n",
                   " \r\n \r\n  a, b  \r\n\"q\"\r\n,\r\n \r\n \r\nPrint this label (Y/N/X): y\r\n"
                   "  a, b  \r\n\"q\"\r\n,\r\n \r\n \r\nPrint this label again (Y/N/X): x\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace labels::workflow
