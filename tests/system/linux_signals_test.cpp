/*
 * Checks that LinuxSignals only records a signal when it arrives and acts on it at the next Check:
 * an ending signal is thrown as EndSignal, while a stop, a continue or a resize runs the reactions
 * handed to SetReactions. The tests mostly raise signals in their own thread, where raise returns
 * after the handler has run, so the record exists before Check looks. The constructor's second
 * argument replaces the real stop, which lets a test go through the whole stop path without being
 * suspended; one test forks a child and stops it for real. The WaitReadable tests cover signals
 * that come before and during a wait.
 */
#include "system/linux_signals.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <string>
#include <vector>

#include "terminal/linux_terminal.h"
#include "support/terminal_fixture.h"

namespace labels::system {
namespace {

using testing::Pty;
using testing::SameTerminalMode;
using testing::SignalSender;

// Counts how often each reaction runs. The functions from Wire point back at this object, so it
// must outlive every Check that may call them.
struct Reactions {
  int released = 0;
  int taken = 0;
  std::atomic<int> redraws{0};

  SignalReactions Wire() {
    return {[this] { ++released; }, [this] { ++taken; }, [this] { ++redraws; }};
  }
};

void NoStop() {}

std::vector<int> EndingSignals() {
  std::vector<int> all{SIGHUP,    SIGTERM, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,
                       SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGXCPU, SIGSTKFLT};
  // SIGRTMIN and SIGRTMAX are found at run time in glibc, so this range is added by a loop.
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) all.push_back(number);
  return all;
}

TEST(LinuxSignals, EveryEndingSignalEndsTheRunAtTheNextCheckAndForGood) {
  for (int number : EndingSignals()) {
    // A fresh object for each number: an end lasts, so a shared one would go on reporting the
    // first signal.
    LinuxSignals signals(HandlerRecord(), NoStop);
    EXPECT_NO_THROW(signals.Check());
    raise(number);
    for (const char* check : {"first", "second"}) {
      try {
        signals.Check();
        ADD_FAILURE() << "no end for signal " << number << " at the " << check << " check";
      } catch (const EndSignal& end) {
        EXPECT_EQ(end.number, number);
      }
    }
  }
}

TEST(LinuxSignals, TheFirstEndIsTheOneReportedAndBeatsAStop) {
  LinuxSignals signals(HandlerRecord(), NoStop);
  Reactions reactions;
  signals.SetReactions(reactions.Wire());
  // Each handler finishes before the next raise, so the order is fixed: the stop is first of all,
  // SIGTERM the first of the two ends.
  raise(SIGTSTP);
  raise(SIGTERM);
  raise(SIGHUP);
  try {
    signals.Check();
    ADD_FAILURE() << "no end";
  } catch (const EndSignal& end) {
    EXPECT_EQ(end.number, SIGTERM);
  }
  // The stop was recorded first, yet the terminal was not released for it.
  EXPECT_EQ(reactions.released, 0);
}

TEST(LinuxSignals, AHangUpNotedEndsTheRunAsSighup) {
  LinuxSignals signals(HandlerRecord(), NoStop);
  signals.NoteHangUp();
  EXPECT_THROW(signals.Check(), EndSignal);
}

TEST(LinuxSignals, ResizeAndContinueAskForARedrawOnce) {
  LinuxSignals signals(HandlerRecord(), NoStop);
  Reactions reactions;
  signals.SetReactions(reactions.Wire());

  raise(SIGWINCH);
  signals.Check();
  EXPECT_EQ(reactions.redraws, 1);
  EXPECT_EQ(reactions.taken, 0);
  // The request outlasts the reaction that announced it, until TakeRedraw clears it.
  EXPECT_TRUE(signals.TakeRedraw());
  EXPECT_FALSE(signals.TakeRedraw());

  // A continue after a stop from outside (SIGSTOP): the shell may have
  // put its own terminal settings in.
  raise(SIGCONT);
  signals.Check();
  EXPECT_EQ(reactions.taken, 1);
  EXPECT_EQ(reactions.released, 0);
  // One redraw from the resize and one from the continue.
  EXPECT_EQ(reactions.redraws, 2);
  EXPECT_TRUE(signals.TakeRedraw());
}

TEST(LinuxSignals, AStopPutsTheTerminalBackAndTakesItAgainAfter) {
  Pty pty;
  const termios found = pty.Settings();
  terminal::TerminalMode mode(pty.terminal.get());
  ASSERT_TRUE(mode.Take());
  const termios raw = pty.Settings();

  termios while_stopped{};
  // The stop action runs between the release and the retake, so it sees the settings a shell would
  // see.
  LinuxSignals signals(HandlerRecord(), [&] { while_stopped = pty.Settings(); });
  int redraws = 0;
  signals.SetReactions({[&] { mode.Restore(); }, [&] { mode.Take(); }, [&] { ++redraws; }});

  raise(SIGTSTP);
  signals.Check();
  EXPECT_TRUE(SameTerminalMode(while_stopped, found));
  EXPECT_TRUE(SameTerminalMode(pty.Settings(), raw));
  EXPECT_EQ(redraws, 1);
  EXPECT_TRUE(signals.TakeRedraw());

  mode.Restore();
  EXPECT_TRUE(SameTerminalMode(pty.Settings(), found));
}

// The real stop, in a child: stopped, the terminal must be as found; on
// SIGCONT the child takes raw mode again and exits with 0 if it has it.
TEST(LinuxSignals, ARealStopAndContinueInAChild) {
  Pty pty;
  const termios found = pty.Settings();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A group of its own whose parent is outside it is never orphaned, and
    // the kernel stops only members of groups that are not.
    setpgid(0, 0);
    terminal::TerminalMode mode(pty.terminal.get());
    LinuxSignals signals;
    signals.SetReactions({[&] { mode.Restore(); }, [&] { mode.Take(); }, [] {}});
    // _exit skips destructors, so nothing puts the terminal back on the way out; the last
    // expectation of this test relies on that.
    if (!mode.Take()) _exit(2);
    raise(SIGTSTP);
    signals.Check();
    termios now{};
    tcgetattr(pty.terminal.get(), &now);
    // ICANON cleared shows that raw mode is in force again after the continue.
    _exit((now.c_lflag & ICANON) == 0 && signals.TakeRedraw() ? 0 : 1);
  }
  int status = 0;
  // Without WUNTRACED this would wait for an exit that cannot come before the SIGCONT below.
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_TRUE(SameTerminalMode(pty.Settings(), found));
  kill(child, SIGCONT);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(SameTerminalMode(pty.Settings(), found)) << "the child left raw mode behind on purpose";
}

TEST(LinuxSignals, UninstallPutsBackTheDispositionsFound) {
  struct sigaction before_term {}, before_pipe {}, after_term {}, after_pipe {};
  sigaction(SIGTERM, nullptr, &before_term);
  sigaction(SIGPIPE, nullptr, &before_pipe);
  {
    LinuxSignals signals(HandlerRecord(), NoStop);
    struct sigaction during {};
    sigaction(SIGPIPE, nullptr, &during);
    EXPECT_EQ(during.sa_handler, SIG_IGN);
    sigaction(SIGTERM, nullptr, &during);
    EXPECT_NE(during.sa_handler, before_term.sa_handler);
    EXPECT_EQ(during.sa_flags & SA_RESTART, 0) << "blocking calls must return EINTR";
    signals.Uninstall();
    // A second call must change nothing.
    signals.Uninstall();
  }
  sigaction(SIGTERM, nullptr, &after_term);
  sigaction(SIGPIPE, nullptr, &after_pipe);
  EXPECT_EQ(after_term.sa_handler, before_term.sa_handler);
  EXPECT_EQ(after_pipe.sa_handler, before_pipe.sa_handler);
}

TEST(LinuxSignalsWait, ASignalRecordedBeforeTheWaitIsNotSleptThrough) {
  Pty pty;
  LinuxSignals signals(HandlerRecord(), NoStop);
  raise(SIGWINCH);
  // A wait that missed the earlier signal would last three seconds and give TimedOut.
  EXPECT_EQ(signals.WaitReadable(pty.terminal.get(), 3000), SignalWait::Outcome::Interrupted);
  signals.Check();
  EXPECT_TRUE(signals.TakeRedraw());
}

TEST(LinuxSignalsWait, ASignalDuringTheWaitCutsItShort) {
  Pty pty;
  LinuxSignals signals(HandlerRecord(), NoStop);
  SignalWait::Outcome outcome;
  {
    // Declared before the sender, whose thread reads it until the sender's destructor has joined
    // that thread.
    std::atomic<bool> returned{false};
    SignalSender sender(SIGWINCH, [&] { return returned.load(); });
    outcome = signals.WaitReadable(pty.terminal.get(), 3000);
    returned = true;
  }
  EXPECT_EQ(outcome, SignalWait::Outcome::Interrupted);
}

TEST(LinuxSignalsWait, ReadableOrTimedOut) {
  Pty pty;
  LinuxSignals signals(HandlerRecord(), NoStop);
  EXPECT_EQ(signals.WaitReadable(pty.terminal.get(), 10), SignalWait::Outcome::TimedOut);
  // In cooked mode input becomes readable only once its line is complete, hence the newline.
  pty.Type("a\n");
  EXPECT_EQ(signals.WaitReadable(pty.terminal.get(), 3000), SignalWait::Outcome::Ready);
}

}  // namespace
}  // namespace labels::system
