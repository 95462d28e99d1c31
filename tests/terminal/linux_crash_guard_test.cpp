#include "terminal/linux_crash_guard.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#include "terminal/linux_terminal.h"
#include "terminal/key_decoder.h"
#include "terminal/renderer.h"
#include "support/terminal_fixture.h"

namespace labels::terminal {
namespace {

using testing::Pty;
using testing::SameTerminalMode;

void Throw() { throw std::runtime_error("nobody catches this"); }
// The test framework would catch it in the child and go on with the tests.
void ThrowUncaught() noexcept { Throw(); }

// Deeper and deeper until the stack runs out; the volatile frame keeps the
// compiler from turning it into a loop.
int Recurse(int depth) {
  volatile char frame[512];
  frame[depth % sizeof frame] = static_cast<char>(depth);
  if (frame[0] == 1 && depth < 0) return 0;  // never: the stack runs out first
  return Recurse(depth + 1) + frame[0];
}

void OverflowTheStack() {
  const rlimit small{256 * 1024, RLIM_INFINITY};
  setrlimit(RLIMIT_STACK, &small);
  Recurse(0);
}

struct Fault {
  const char* name;
  std::function<void()> die;
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

class CrashGuardTest : public ::testing::TestWithParam<Fault> {};

// In a child, which takes the terminal and then dies; the parent looks at
// what it left behind.
TEST_P(CrashGuardTest, AFaultPutsTheTerminalBackAndStillEndsTheProcess) {
  Pty pty;
  const termios found = pty.Settings();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    TerminalMode mode(pty.terminal.get());
    if (!mode.Take()) _exit(2);
    CrashGuard guard(pty.terminal.get(), mode.found());
    GetParam().die();
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Killed by the fault, or ended by a sanitizer that reported it.
  EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0 &&
                                      WEXITSTATUS(status) != 2 && WEXITSTATUS(status) != 3))
      << "status " << status;
  EXPECT_TRUE(SameTerminalMode(pty.Settings(), found));
  const std::string shown = pty.ReadShown();
  EXPECT_NE(shown.find(Renderer::ReleaseSequence()), std::string::npos) << "auto-wrap and cursor back";
  EXPECT_NE(shown.find(KeyDecoder::ReleaseSequence()), std::string::npos) << "the Alt keys back";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CrashGuardTest,
    ::testing::Values(Fault{"Segfault", [] { raise(SIGSEGV); }}, Fault{"BusError", [] { raise(SIGBUS); }},
                      Fault{"Abort", [] { std::abort(); }}, Fault{"UncaughtException", ThrowUncaught},
                      Fault{"Trap", [] { raise(SIGTRAP); }}, Fault{"BadSystemCall", [] { raise(SIGSYS); }},
                      Fault{"StackOverflow", OverflowTheStack}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

TEST(CrashGuard, GoneItLeavesTheHandlersItFound) {
  struct sigaction before {}, after {};
  sigaction(SIGSEGV, nullptr, &before);
  {
    Pty pty;
    CrashGuard guard(pty.terminal.get(), std::nullopt);
  }
  sigaction(SIGSEGV, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace labels::terminal
