#include "devices/line_guard.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace labels::devices {
namespace {

// In a child, which changes the line and then dies of a fault; the parent
// looks at the line it left behind.
TEST(LineGuard, AFaultPutsTheLineBackAndStillEndsTheProcess) {
  int master = -1;
  int line = -1;
  ASSERT_EQ(openpty(&master, &line, nullptr, nullptr, nullptr), 0);
  termios found{};
  ASSERT_EQ(tcgetattr(line, &found), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    termios changed = found;
    changed.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    changed.c_iflag |= IXON;
    changed.c_iflag &= ~static_cast<tcflag_t>(IXANY);
    cfsetospeed(&changed, B1200);
    if (tcsetattr(line, TCSANOW, &changed) != 0) _exit(2);
    LineGuard guard(line, found);
    std::abort();
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0 &&
                                      WEXITSTATUS(status) != 2))
      << "status " << status;
  termios after{};
  ASSERT_EQ(tcgetattr(line, &after), 0);
  EXPECT_EQ(after.c_oflag, found.c_oflag);
  EXPECT_EQ(after.c_iflag, found.c_iflag);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&found));
  close(line);
  close(master);
}

// Once the guard is gone a fault is handled as before it: here, by the
// default action.
TEST(LineGuard, GoneAtItsEnd) {
  struct sigaction before {};
  sigaction(SIGSEGV, nullptr, &before);
  {
    termios settings{};
    LineGuard guard(-1, settings);
  }
  struct sigaction after {};
  sigaction(SIGSEGV, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace labels::devices
