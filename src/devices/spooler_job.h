#pragma once

#include <optional>
#include <string>
#include <vector>

namespace labels::devices {

// What the spooler says of a job (job-state and its reasons).
struct JobState {
  static constexpr int kPending = 3;
  static constexpr int kHeld = 4;
  static constexpr int kProcessing = 5;
  static constexpr int kStopped = 6;
  static constexpr int kCanceled = 7;
  static constexpr int kAborted = 8;
  static constexpr int kCompleted = 9;
  int state = kPending;
  std::vector<std::string> reasons;  // job-state-reasons
  std::string message;               // job-printer-state-message: the backend's words
};

// What became of a finished job, as the list mode's closing line says it.
struct JobFate {
  enum class Kind { Printed, Queued, Refused };
  Kind kind = Kind::Queued;
  int id = 0;
  std::string reason;  // for Queued and Refused: the state and why, in the server's words
};

// The fate once waiting longer would not change it: printed, refused, or
// queued to stay (held, or its printer stopped); nothing while the job is
// still on its way.
std::optional<JobFate> SettledFate(int id, const JobState& state);

// The fate of a job still on its way when the wait for it ends.
JobFate UnsettledFate(int id, const JobState& state);

}  // namespace labels::devices
