// Standard output or the terminal that stopped reading: the program waits
// for room, and one signal still ends the run (or stops it) at once, with
// the terminal put back.

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace labels::e2e {
namespace {

constexpr int kWaitMs = 15000;

enum class Delivery { EndAtOnce, StopContinueThenEnd };

struct StallCase {
  const char* name;
  int signal;  // the one that ends the run
  Delivery delivery;
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

const StallCase kStallCases[] = {
    {"Terminate", SIGTERM, Delivery::EndAtOnce},
    {"HangUp", SIGHUP, Delivery::EndAtOnce},
    {"Interrupt", SIGINT, Delivery::EndAtOnce},
    {"StopThenTerminate", SIGTERM, Delivery::StopContinueThenEnd},
};

std::string CaseName(const ::testing::TestParamInfo<StallCase>& info) { return info.param.name; }

// Sends the case's signals to a program that is waiting for room; on_stop
// runs while it is stopped.
void Deliver(const StallCase& c, pid_t target, const std::function<void()>& on_stop) {
  if (c.delivery == Delivery::StopContinueThenEnd) {
    kill(target, SIGTSTP);
    ASSERT_TRUE(WaitStopped(target, kWaitMs)) << "ended instead of stopping";
    on_stop();
    kill(target, SIGCONT);
  }
  kill(target, c.signal);
}

// A script of rejected replies: each is answered on standard output.
std::string ManyRejectedReplies() {
  std::string script;
  for (int i = 0; i < 40000; ++i) script += "abc\r";
  return script;
}

// Whether the pipe fills up within the wait: most of it taken, and no
// more coming for a while (partly filled pages keep it below its size).
bool WaitFull(int reader) {
  const int capacity = fcntl(reader, F_GETPIPE_SZ);
  int before = -1;
  for (int i = 0; i < kWaitMs; i += 200) {
    usleep(200000);
    int unread = 0;
    ioctl(reader, FIONREAD, &unread);
    if (unread == before && unread > capacity / 2) return true;
    before = unread;
  }
  return false;
}

class StalledPipeTest : public ::testing::TestWithParam<StallCase> {};

TEST_P(StalledPipeTest, OneSignalEndsTheRun) {
  TempDir dir;
  WriteFile(dir.File("stdin"), ManyRejectedReplies());
  const int input = open(dir.File("stdin").c_str(), O_RDONLY | O_CLOEXEC);
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  const pid_t child = SpawnRedirected(input, ends[1], {{"LABELS_PRINTER", dir.Printer()}});
  close(input);
  close(ends[1]);
  ASSERT_TRUE(WaitFull(ends[0])) << "the pipe never filled";
  Deliver(GetParam(), child, [] {});
  const Exit exit = WaitProcess(child, kWaitMs);
  close(ends[0]);
  EXPECT_FALSE(exit.signalled) << "signal " << exit.code;
  EXPECT_EQ(exit.code, 128 + GetParam().signal);
}

INSTANTIATE_TEST_SUITE_P(Signals, StalledPipeTest, ::testing::ValuesIn(kStallCases), CaseName);

// Fills the terminal until it takes no more: a screen full of three-byte
// glyphs drawn again on every resize, while nobody reads.
void StallTheTerminal(PtySession& pty) {
  ASSERT_TRUE(pty.WaitFor("How many blanks ?"));
  Answer(pty, "0\r", "Line 1: ");
  std::string full_block;
  for (int i = 0; i < 255; ++i) full_block += "\xE2\x96\x88";
  for (const char* next : {"Line 2: ", "Line 3: ", "Line 4: ", "Print this label"}) {
    Answer(pty, full_block + "\r", next);
  }
  pty.Settle();
  for (int i = 0; i < 60; ++i) {
    pty.Signal(SIGWINCH);
    usleep(10000);
  }
}

// The redraws may come late on a busy machine; the terminal fills once they do.
bool WaitUnread(PtySession& pty, int bytes) {
  for (int i = 0; i < kWaitMs / 10; ++i) {
    if (pty.UnreadBytes() >= bytes) return true;
    usleep(10000);
  }
  return false;
}

bool EndsWithoutBeingRead(PtySession& pty) {
  for (int i = 0; i < kWaitMs / 10; ++i) {
    if (pty.Ended()) return true;
    usleep(10000);
  }
  return false;
}

class StalledTerminalTest : public ::testing::TestWithParam<StallCase> {};

TEST_P(StalledTerminalTest, OneSignalEndsTheRunAndPutsTheTerminalBack) {
  TempDir dir;
  PtySession pty({{"LABELS_PRINTER", dir.Printer()}}, 60, 200);
  StallTheTerminal(pty);
  if (HasFatalFailure()) return;
  constexpr int kLineDisciplineBuffer = 4095;
  ASSERT_TRUE(WaitUnread(pty, kLineDisciplineBuffer)) << "the terminal never filled";
  Deliver(GetParam(), pty.Job(), [&] { EXPECT_TRUE(pty.ModeRestored()) << "stopped raw"; });
  ASSERT_TRUE(EndsWithoutBeingRead(pty)) << "the signal was slept through";
  const Exit exit = pty.WaitExit();
  EXPECT_FALSE(exit.signalled) << "signal " << exit.code;
  EXPECT_EQ(exit.code, 128 + GetParam().signal);
  EXPECT_TRUE(pty.ModeRestored());
}

INSTANTIATE_TEST_SUITE_P(Signals, StalledTerminalTest, ::testing::ValuesIn(kStallCases), CaseName);

}  // namespace
}  // namespace labels::e2e
