#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <memory>
#include <optional>

namespace labels::terminal {

// Puts a terminal back when the process dies of a fault (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS, an uncaught exception and a
// stack overflow included: it runs on a stack of its own), then hands the
// fault on to whatever handled it before, so that it still ends the
// process, dumps core or is reported as it would have been. One guard at a
// time; it is armed for the object's life.
class CrashGuard {
 public:
  // settings: the terminal's settings to put back, if they were changed.
  CrashGuard(int fd, const std::optional<termios>& settings);
  ~CrashGuard();
  CrashGuard(const CrashGuard&) = delete;
  CrashGuard& operator=(const CrashGuard&) = delete;

 private:
  void UseAlternateStack();

  std::unique_ptr<std::byte[]> alternate_stack_;
  stack_t previous_stack_{};
};

}  // namespace labels::terminal
