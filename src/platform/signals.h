#pragma once

namespace labels::platform {

// Thrown from a wait point when a signal sent from outside (SIGHUP,
// SIGTERM, SIGINT, SIGQUIT) asks the run to end; the frame catches it and
// runs the termination sequence.
struct EndSignal {
  int number;
};

// Called at every point where the program may block (key wait, reading
// standard input, waiting for the printer) after a system call was cut
// short by a signal. Acts on what the signal handlers recorded: throws
// EndSignal, stops the process (after putting the terminal back) and
// takes the terminal again on continue, or notes a redraw.
class SignalCheck {
 public:
  virtual ~SignalCheck() = default;
  virtual void Check() = 0;
};

}  // namespace labels::platform
