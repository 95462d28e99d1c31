// The program under small resource limits, as `ulimit` sets them: whatever
// it can or cannot do, the terminal ends as it was found.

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
