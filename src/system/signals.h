#pragma once

namespace labels::system {

// Thrown from a wait point when a signal sent from outside (SIGHUP,
// SIGTERM, SIGINT, SIGQUIT) asks the run to end; the frame catches it and
// runs the termination sequence.
struct EndSignal {
  int number;
};

// Exit status for an end asked for by a signal from outside.
inline int SignalExitStatus(int signal_number) { return 128 + signal_number; }

}  // namespace labels::system
