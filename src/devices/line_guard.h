#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <memory>

namespace labels::devices {

// Puts a printer's line settings back when the process dies of a fault,
// then hands the fault on to the handler before it (in the dialogue, the
// guard of the user's terminal), so that it ends the process as it would
// have. One at a time; armed for the object's life.
class LineGuard {
 public:
  LineGuard(int fd, const termios& settings);
  ~LineGuard();
  LineGuard(const LineGuard&) = delete;
  LineGuard& operator=(const LineGuard&) = delete;

 private:
  // A stack overflow leaves no room for the handler on the program's own
  // stack; only when nobody has set another stack yet.
  void UseAlternateStackIfNone();

  std::unique_ptr<std::byte[]> alternate_stack_;
  stack_t previous_stack_{};
};

}  // namespace labels::devices
