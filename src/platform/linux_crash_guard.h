#pragma once

#include <termios.h>

#include <optional>

namespace labels::platform {

// Puts a terminal back when the process dies of a fault (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT, an uncaught exception included), then hands the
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
};

}  // namespace labels::platform
