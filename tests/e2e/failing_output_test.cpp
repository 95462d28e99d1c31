// Standard output that takes nothing: a pipe whose reader has gone (the
// write raises SIGPIPE), a full device, or no descriptor at all. The
// dialogue is lost; the labels and the exit status are not.

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace labels::e2e {
namespace {

const std::string kPrinted = "\r\n\r\n\r\n\r\n\r\n\r\nA\r\nB\r\nC\r\nD\r\n\r\n\r\n";

enum class Output { ReaderGone, FullDevice, NotOpen };

struct OutputCase {
  const char* name;
  Output output;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

// Runs the program on the script with standard output as the case says.
Exit RunWithOutput(Output output, const std::string& script, const Environment& env) {
  TempDir dir;
  WriteFile(dir.File("stdin"), script);
  const int input = open(dir.File("stdin").c_str(), O_RDONLY | O_CLOEXEC);
  int out = -1;
  if (output == Output::ReaderGone) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    close(ends[0]);
    out = ends[1];
  } else if (output == Output::FullDevice) {
    out = open("/dev/full", O_WRONLY | O_CLOEXEC);
  }
  const pid_t child = SpawnRedirected(input, out, env);
  close(input);
  if (out >= 0) close(out);
  return WaitProcess(child);
}

class FailingOutputTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(FailingOutputTest, LabelsArePrintedAndTheRunEndsNormally) {
  TempDir dir;
  const std::string printer = dir.Printer();
  // NO87 makes the very first write go to standard output, before the dialogue.
  const Exit exit = RunWithOutput(GetParam().output, "1\rA\rB\rC\rD\ry\rx\r",
                                  {{"LABELS_PRINTER", printer}, {"NO87", "on"}});
  EXPECT_FALSE(exit.signalled) << "signal " << exit.code;
  EXPECT_EQ(exit.code, 0);
  EXPECT_EQ(ReadFile(printer), kPrinted) << "only the labels reach the printer";
}

TEST_P(FailingOutputTest, ErrorReportThatCannotBeWrittenStillEndsWithItsNumber) {
  TempDir dir;
  const Exit exit =
      RunWithOutput(GetParam().output, "1\r", {{"LABELS_PRINTER", dir.File("missing")}});
  EXPECT_FALSE(exit.signalled) << "signal " << exit.code;
  EXPECT_EQ(exit.code, 68);
}

INSTANTIATE_TEST_SUITE_P(Outputs, FailingOutputTest,
                         ::testing::Values(OutputCase{"PipeWhoseReaderHasGone", Output::ReaderGone},
                                           OutputCase{"FullDevice", Output::FullDevice},
                                           OutputCase{"NotOpen", Output::NotOpen}),
                         [](const ::testing::TestParamInfo<OutputCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace labels::e2e
