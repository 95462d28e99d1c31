// What start-up refuses before it touches the terminal (too few file
// descriptors, a setting that is not valid, a terminal that cannot show
// the screen), and a stack that runs out: whatever the program can or
// cannot do, the terminal ends as it was found.

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace labels::e2e {
namespace {

// Whether the text came before the program ended or the time was up.
bool ShownWhileRunning(PtySession& pty, const std::string& text) {
  for (int i = 0; i < 50 && !pty.Ended(); ++i) {
    if (pty.WaitFor(text, 100)) return true;
  }
  return false;
}

// A short dialogue, as far as the program gets with the limit.
Exit TryADialogue(PtySession& pty) {
  if (ShownWhileRunning(pty, "How many blanks ?")) {
    pty.Send("1\r");
    if (ShownWhileRunning(pty, "Line 1: ")) pty.Send("a\rb\rc\rd\rx\r");
  }
  return pty.WaitExit();
}

// A run at a terminal whose standard error goes to a file.
struct RefusedRun {
  Exit exit;
  std::string error;
  std::string shown;  // what reached the terminal
  bool mode_restored = false;
};

RefusedRun RunAtATerminal(const Environment& env, const ResourceLimits& limits = {}) {
  TempDir dir;
  Environment all = {{"LABELS_PRINTER", dir.Printer()}};
  for (const auto& [name, value] : env) all[name] = value;
  const int error = open(dir.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (error < 0) throw std::runtime_error("open stderr file");
  PtySession pty(all, 25, 80, std::nullopt, error, {}, limits);
  close(error);
  if (ShownWhileRunning(pty, "How many blanks ?")) pty.Send("0\ra\rb\rc\rd\rx\r");
  RefusedRun run;
  run.exit = pty.WaitExit();
  run.error = ReadFile(dir.File("stderr"));
  run.shown = pty.raw();
  run.mode_restored = pty.ModeRestored();
  return run;
}

struct RefusalCase {
  const char* name;
  Environment env;
  std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusedSettingTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedSettingTest, RefusedBeforeTheTerminalIsTouched) {
  const RefusedRun run = RunAtATerminal(GetParam().env);
  EXPECT_FALSE(run.exit.signalled);
  EXPECT_EQ(run.exit.code, 2);
  EXPECT_EQ(run.error, "labels: " + GetParam().message + "\n");
  EXPECT_EQ(run.shown, "") << "nothing is written to the terminal";
  EXPECT_TRUE(run.mode_restored);
}

RefusalCase TimeoutCase(const char* name, const char* value) {
  return {name,
          {{"LABELS_PRINTER_TIMEOUT", value}},
          "LABELS_PRINTER_TIMEOUT: '" + std::string(value) + "' is not a number of seconds"};
}

INSTANTIATE_TEST_SUITE_P(
    Values, RefusedSettingTest,
    ::testing::Values(TimeoutCase("TimeoutNotANumber", "abc"), TimeoutCase("TimeoutInfinite", "inf"),
                      TimeoutCase("TimeoutNegative", "-1"), TimeoutCase("TimeoutHuge", "1e309"),
                      TimeoutCase("TimeoutBelowAMillisecond", "0.0001"),
                      RefusalCase{"EscapeDelayNotANumber",
                                  {{"ESCDELAY", "abc"}},
                                  "ESCDELAY: 'abc' is not a number of milliseconds"},
                      RefusalCase{"DumbTerminal", {{"TERM", "dumb"}}, "TERM=dumb cannot show the label screen"},
                      RefusalCase{"Vt52", {{"TERM", "vt52"}}, "TERM=vt52 cannot show the label screen"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// With both streams redirected nothing is drawn, so any terminal type does.
TEST(TerminalType, DoesNotMatterWithBothStreamsRedirected) {
  TempDir dir;
  const RedirectedRun run = RunRedirected("0\ra\rb\rc\rd\rx\r",
                                          {{"LABELS_PRINTER", dir.Printer()}, {"TERM", "dumb"}});
  EXPECT_EQ(run.exit.code, 0);
  EXPECT_NE(run.output.find("Print this label (Y/N/X): x"), std::string::npos) << run.output;
}

// Four descriptors beyond the standard three: the printer (a network one
// takes three) and the controlling terminal.
constexpr rlim_t kEnoughDescriptors = 7;

class FewDescriptorsTest : public ::testing::TestWithParam<rlim_t> {};

TEST_P(FewDescriptorsTest, AStartUpFailureLeavesTheTerminalAsFound) {
  const RefusedRun run = RunAtATerminal({}, {{RLIMIT_NOFILE, GetParam()}});
  EXPECT_FALSE(run.exit.signalled);
  EXPECT_TRUE(run.mode_restored);
  if (GetParam() < kEnoughDescriptors) {
    EXPECT_EQ(run.exit.code, 71);
    EXPECT_EQ(run.error,
              "labels: too few file descriptors: the run needs 4 beyond the standard three (ulimit -n)\n");
    EXPECT_EQ(run.shown, "");
  } else {
    EXPECT_EQ(run.exit.code, 0);
    EXPECT_EQ(run.error, "");
  }
}

TEST_P(FewDescriptorsTest, WithRedirectedStreamsToo) {
  TempDir dir;
  const std::string printer = dir.Printer();
  const RedirectedRun run = RunRedirected("1\ra\rb\rc\rd\ry\rx\r", {{"LABELS_PRINTER", printer}},
                                          RunAs::Caller, {{RLIMIT_NOFILE, GetParam()}});
  EXPECT_FALSE(run.exit.signalled);
  if (GetParam() < kEnoughDescriptors) {
    EXPECT_EQ(run.exit.code, 71);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(ReadFile(printer), "");
  } else {
    EXPECT_EQ(run.exit.code, 0);
    EXPECT_EQ(ReadFile(printer), kBlankLabel + "a\r\nb\r\nc\r\nd\r\n\r\n\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Limit, FewDescriptorsTest, ::testing::Values(4, 5, 6, 7),
                         [](const ::testing::TestParamInfo<rlim_t>& info) {
                           return std::to_string(info.param);
                         });

class SmallStackTest : public ::testing::TestWithParam<rlim_t> {};

// A stack that runs out at start-up or in the dialogue: the crash guard
// runs on a stack of its own.
TEST_P(SmallStackTest, AStackOverflowLeavesTheTerminalAsFound) {
  const rlimit no_core{0, 0};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
  TempDir dir;
  PtySession pty({{"LABELS_PRINTER", dir.Printer()}}, 25, 80, std::nullopt, std::nullopt,
                 {}, {{RLIMIT_STACK, GetParam() * 1024}});
  const Exit exit = TryADialogue(pty);
  if (exit.signalled) {
    EXPECT_EQ(exit.code, SIGSEGV);
  }
  EXPECT_TRUE(pty.ModeRestored());
}

INSTANTIATE_TEST_SUITE_P(KiB, SmallStackTest, ::testing::Values(20, 24, 28, 32, 36, 48),
                         [](const ::testing::TestParamInfo<rlim_t>& info) {
                           return std::to_string(info.param);
                         });

}  // namespace
}  // namespace labels::e2e
