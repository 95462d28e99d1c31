// The program driven by a script: standard input and output redirected,
// the printer a capture file.

#include <gtest/gtest.h>

#include "e2e/harness.h"

using namespace std::string_literals;

namespace labels::e2e {
namespace {

// Feeds whole scripts to the program and compares what comes out byte for byte: the dialogue on
// standard output, the bytes in the printer file and the exit status. A table of cases drives one
// parameterized test; the separate tests after it cover endings, printer faults and start-up,
// where standard error or the environment matters too. A script goes in as one string, with CR
// ending each reply, and results are looked at only after the run has returned. Tests that need a
// path make their own temporary folder, so no state passes from one to the next.
struct ScriptCase {
  // Becomes the suffix of the test's name, so gtest needs it unique in the table and made of
  // letters, digits or underscores.
  const char* name;
  // A std::string rather than a C string, since a script may hold a NUL byte.
  std::string input;
  std::string transcript;
  // The bytes expected in the capture file, not its path; empty when the script must print
  // nothing.
  std::string printer;
  // Cases that end with x or with a break leave this at 0; a script that runs out of input sets
  // 62.
  int status = 0;
};

class ScriptTest : public ::testing::TestWithParam<ScriptCase> {};

// The program does not create a missing printer file, so the path has to come from dir.Printer()
// and not dir.File(). The checks are EXPECTs, so one failing run shows transcript, printer and
// status differences together.
TEST_P(ScriptTest, TranscriptAndPrinterBytes) {
  const ScriptCase& c = GetParam();
  TempDir dir;
  const std::string printer = dir.Printer();
  const RedirectedRun run = RunRedirected(c.input, {{"LABELS_PRINTER", printer}});
  EXPECT_EQ(run.output, c.transcript);
  EXPECT_EQ(ReadFile(printer), c.printer);
  // For a run killed by a signal the code is the signal's number, so the status below means
  // something only if this holds.
  EXPECT_FALSE(run.exit.signalled);
  EXPECT_EQ(run.exit.code, c.status);
}

// A reply is echoed only once CR completes it: 12 followed by \x03 leaves just *Break* after the
// prompt, and an AB cut off by the end of input is not shown. The script with a NUL needs its s
// suffix, as a plain literal would stop at the \0. On the printer, a row of exactly 80 has already
// been broken when its own CR LF arrives, so an empty row follows the 80 a's; 255 b's come out as
// 80 + 80 + 80 + 15 with no empty row.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptTest,
    ::testing::Values(
        ScriptCase{"OneLabelPrintedOnce", "1\rA\r\rBC\rD\ry\rx\r",
                   "How many blanks ?1\r\nLine 1: A\r\nLine 2: \r\nLine 3: BC\r\nLine 4: D\r\n"
                   " \r\n \r\nA\r\n\r\nBC\r\nD\r\n \r\nPrint this label (Y/N/X): y\r\n"
                   "A\r\n\r\nBC\r\nD\r\n \r\nPrint this label again (Y/N/X): x\r\n",
                   kBlankLabel + "A\r\n\r\nBC\r\nD\r\n\r\n\r\n"},
        ScriptCase{"NoBlanksAndEndAtOnce", "0\ra\rb\rc\rd\rX\r",
                   "How many blanks ?0\r\nLine 1: a\r\nLine 2: b\r\nLine 3: c\r\nLine 4: d\r\n"
                   " \r\n \r\na\r\nb\r\nc\r\nd\r\n \r\nPrint this label (Y/N/X): X\r\n",
                   ""},
        ScriptCase{"TwoAndAHalfBlanksFeedTwo", "2.5\r\r\r\r\rn\r\x03",
                   "How many blanks ?2.5\r\nLine 1: \r\nLine 2: \r\nLine 3: \r\nLine 4: \r\n"
                   " \r\n \r\n\r\n\r\n\r\n\r\n \r\nPrint this label (Y/N/X): n\r\n"
                   "Line 1: *Break*",
                   kBlankLabel + kBlankLabel},
        ScriptCase{"RejectedRepliesAskAgain",
                   "abc\r1E39\r1E39%\r-1E39&\r2.5%\r-1\r1\r2\r3\r4\ry,n\r\"y,\"\r",
                   "How many blanks ?abc\r\n\r\nRedo from start\r\n"
                   "How many blanks ?1E39\r\n\r\nOverflow\r\nRedo from start\r\n"
                   "How many blanks ?1E39%\r\n\r\nOverflow\r\nRedo from start\r\n"
                   "How many blanks ?-1E39&\r\n\r\nOverflow\r\nRedo from start\r\n"
                   "How many blanks ?2.5%\r\n\r\nType mismatch\r\nRedo from start\r\n"
                   "How many blanks ?-1\r\nLine 1: 1\r\nLine 2: 2\r\nLine 3: 3\r\nLine 4: 4\r\n"
                   " \r\n \r\n1\r\n2\r\n3\r\n4\r\n \r\n"
                   "Print this label (Y/N/X): y,n\r\n\r\nRedo from start\r\n"
                   "Print this label (Y/N/X): \"y,\"\r\n",
                   ""},
        ScriptCase{"ReprintThenAnotherLabel", "0\rA\rB\rC\rD\r y \rY\rN\rY\rE\rF\rG\rH\ryes\r",
                   "How many blanks ?0\r\nLine 1: A\r\nLine 2: B\r\nLine 3: C\r\nLine 4: D\r\n"
                   " \r\n \r\nA\r\nB\r\nC\r\nD\r\n \r\nPrint this label (Y/N/X):  y \r\n"
                   "A\r\nB\r\nC\r\nD\r\n \r\nPrint this label again (Y/N/X): Y\r\n"
                   "A\r\nB\r\nC\r\nD\r\n \r\nPrint this label again (Y/N/X): N\r\n"
                   "Print another label (Y/N): Y\r\n"
                   "Line 1: E\r\nLine 2: F\r\nLine 3: G\r\nLine 4: H\r\n"
                   " \r\n \r\nE\r\nF\r\nG\r\nH\r\n \r\nPrint this label (Y/N/X): yes\r\n",
                   "A\r\nB\r\nC\r\nD\r\n\r\n\r\nA\r\nB\r\nC\r\nD\r\n\r\n\r\n"},
        ScriptCase{"LineFeedsDoNothingAndNulBecomes254", "0\r\nx\0y\r\n\r\n\r\n\r\nx\r"s,
                   "How many blanks ?0\r\nLine 1: x\xFEy\r\nLine 2: \r\nLine 3: \r\nLine 4: \r\n"
                   " \r\n \r\nx\xFEy\r\n\r\n\r\n\r\n \r\nPrint this label (Y/N/X): x\r\n",
                   ""},
        // Standard output never wraps; the printer breaks after 80 printable
        // bytes, control bytes not counted, and a tab is typed as blanks.
        ScriptCase{"LongLinesWrapOnlyOnThePrinter",
                   "0\r" + std::string(80, 'a') + "\r" + std::string(255, 'b') +
                       "\r\x01\x01" + std::string(79, 'c') + "\xE9\r\t, \"q\"\ry\rx\r",
                   "How many blanks ?0\r\nLine 1: " + std::string(80, 'a') + "\r\nLine 2: " +
                       std::string(255, 'b') + "\r\nLine 3: \x01\x01" + std::string(79, 'c') +
                       "\xE9\r\nLine 4:         , \"q\"\r\n \r\n \r\n" + std::string(80, 'a') +
                       "\r\n" + std::string(255, 'b') + "\r\n\x01\x01" + std::string(79, 'c') +
                       "\xE9\r\n        , \"q\"\r\n \r\nPrint this label (Y/N/X): y\r\n" +
                       std::string(80, 'a') + "\r\n" + std::string(255, 'b') + "\r\n\x01\x01" +
                       std::string(79, 'c') + "\xE9\r\n        , \"q\"\r\n \r\n"
                       "Print this label again (Y/N/X): x\r\n",
                   std::string(80, 'a') + "\r\n\r\n" + std::string(80, 'b') + "\r\n" +
                       std::string(80, 'b') + "\r\n" + std::string(80, 'b') + "\r\n" +
                       std::string(15, 'b') + "\r\n\x01\x01" + std::string(79, 'c') +
                       "\xE9\r\n\r\n        , \"q\"\r\n\r\n\r\n"},
        ScriptCase{"EndOfInputIsReported", "3\rAB",
                   "How many blanks ?3\r\nLine 1: " + Report("Input past end of file", workflow::Statement::kAskLine1),
                   kBlankLabel + kBlankLabel + kBlankLabel, 62},
        ScriptCase{"BreakAtFirstPrompt", "12\x03", "How many blanks ?*Break*", ""}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

TEST(ScriptEnds, InputThatEndsInsideAReplySaysHowToEndIt) {
  TempDir dir;
  const RedirectedRun run = RunRedirected("0\rA\rB", {{"LABELS_PRINTER", dir.Printer()}});
  EXPECT_EQ(run.exit.code, 62);
  EXPECT_EQ(run.error,
            "labels: standard input ended during a reply "
            "(end every reply with CR, and the script with x)\n");
  EXPECT_EQ(run.output.find("labels:"), std::string::npos) << "not in the transcript";
}

// One blank is enough to make the program print, so the fault is reported at the feed, before any
// label line is asked for.
TEST(PrinterFaults, MissingPathIsDeviceUnavailable) {
  TempDir dir;
  const RedirectedRun run = RunRedirected("1\r", {{"LABELS_PRINTER", dir.File("missing")}});
  EXPECT_EQ(run.output, "How many blanks ?1\r\n" + Report("Device unavailable", workflow::Statement::kFeedBlankLine));
  EXPECT_EQ(run.exit.code, 68);
  // The folder exists and only the file is missing, which is when the hint is added. Its second
  // colon belongs to the command: the shell's no-op, whose redirection creates an empty file.
  EXPECT_EQ(run.error, "labels: printer " + dir.File("missing") +
                           ": No such file or directory; to print into a file, make it first: : > " +
                           dir.File("missing") + "\n");
  // An ifstream opens for reading and never creates the file, so the check cannot spoil its own
  // result.
  EXPECT_FALSE(std::ifstream(dir.File("missing")).good()) << "the open must not create the file";
}

TEST(PrinterFaults, FullDeviceIsOutOfPaper) {
  const RedirectedRun run = RunRedirected("0\rA\rB\rC\rD\rY\r", {{"LABELS_PRINTER", "/dev/full"}});
  EXPECT_EQ(run.output,
            "How many blanks ?0\r\nLine 1: A\r\nLine 2: B\r\nLine 3: C\r\nLine 4: D\r\n"
            " \r\n \r\nA\r\nB\r\nC\r\nD\r\n \r\nPrint this label (Y/N/X): Y\r\n" +
                Report("Out of paper", workflow::Statement::kPrintLine1));
  EXPECT_EQ(run.exit.code, 27);
  EXPECT_EQ(run.error, "labels: printer /dev/full: No space left on device\n");
}

TEST(PrinterFaults, BytesAreAddedToAnExistingFile) {
  TempDir dir;
  const std::string printer = dir.Printer();
  // No line end after the text, so the comparison also shows that the feed starts right behind the
  // old bytes with nothing put between.
  WriteFile(printer, "kept");
  // The blank is fed as soon as the 1 is answered; \x03 then ends the run at the next prompt,
  // before a label can add bytes.
  RunRedirected("1\r\x03", {{"LABELS_PRINTER", printer}});
  EXPECT_EQ(ReadFile(printer), "kept" + kBlankLabel);
}

// Only the leading spaces go: the one after "off" stays in front of the CR LF. The \x03 breaks off
// at the first prompt and keeps the transcript short.
TEST(Startup, No87IsEchoedWithoutLeadingSpaces) {
  TempDir dir;
  const RedirectedRun run =
      RunRedirected("\x03", {{"LABELS_PRINTER", dir.Printer()}, {"NO87", "  copro off "}});
  EXPECT_EQ(run.output, "copro off \r\nHow many blanks ?*Break*");
}

// Once the spaces are dropped nothing is left, and then the CR LF must be left out as well, not
// written as an empty line.
TEST(Startup, No87OfSpacesWritesNothing) {
  TempDir dir;
  const RedirectedRun run =
      RunRedirected("\x03", {{"LABELS_PRINTER", dir.Printer()}, {"NO87", "   "}});
  EXPECT_EQ(run.output, "How many blanks ?*Break*");
}

}  // namespace
}  // namespace labels::e2e
