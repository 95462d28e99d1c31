// Signals 32 and 33 belong to the C library, which lets no program catch
// them: sent from outside, they must not end the run with the terminal
// left as the run set it.

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace labels::e2e {
namespace {

TEST(LibrarySignals, SentFromOutsideTheyLeaveTheRunGoingOn) {
#if !defined(__x86_64__) && !defined(__i386__) && !defined(__aarch64__)
  GTEST_SKIP() << "the program leaves signals 32 and 33 alone on this machine";
#endif
  PipedRun run(Environment{{"LABELS_PRINTER", "/dev/null"}});
  run.Send("1\r");
  ASSERT_TRUE(run.WaitOutputEnds("Line 1: ")) << run.Output();
  for (int number : {32, 33}) ASSERT_EQ(kill(run.pid(), number), 0);
  usleep(100 * 1000);
  const char state = ProcessState(run.pid());
  EXPECT_TRUE(state != 0 && state != 'Z' && state != 'X') << "the run ended";
  run.Send("A\rB\rC\rD\ry\rx\r");
  const Exit exit = run.Finish();
  EXPECT_FALSE(exit.signalled) << exit.code;
  EXPECT_EQ(exit.code, 0);
}

}  // namespace
}  // namespace labels::e2e
