/*
 * Reads a job's fate from its state number first and its reasons second, wording every fate but a
 * printed one from the state's name, the reasons and the printer message.
 */
#include "devices/spooler_job.h"

#include <algorithm>
#include <string_view>

#include "text/quoting.h"

namespace labels::devices {

namespace {

// The state is a plain int, so a number outside 3 to 9 still gets words.
std::string_view StateName(int state) {
  switch (state) {
    case JobState::kPending: return "pending";
    case JobState::kHeld: return "held";
    case JobState::kProcessing: return "printing";
    case JobState::kStopped: return "stopped";
    case JobState::kCanceled: return "canceled";
    case JobState::kAborted: return "aborted";
    case JobState::kCompleted: return "completed";
    default: return "in an unknown state";
  }
}

// Whole reasons are compared: "printer-stopped-partly" does not count as "printer-stopped".
bool Has(const JobState& state, std::string_view reason) {
  return std::find(state.reasons.begin(), state.reasons.end(), reason) != state.reasons.end();
}

// "held: job-hold-until-specified; the printer caught fire".
std::string Reason(const JobState& state) {
  std::string text(StateName(state.state));
  std::string reasons;
  for (const std::string& reason : state.reasons) {
    // Left in, it would give "held: none" where "held" says it all.
    if (reason == "none") continue;
    reasons += (reasons.empty() ? "" : ", ") + text::Visible(reason);
  }
  if (!reasons.empty()) text += ": " + reasons;
  if (!state.message.empty()) text += "; " + text::Visible(state.message);
  return text;
}

}  // namespace

std::optional<JobFate> SettledFate(int id, const JobState& state) {
  switch (state.state) {
    case JobState::kCompleted: return JobFate{JobFate::Kind::Printed, id, ""};
    case JobState::kCanceled:
    case JobState::kAborted: return JobFate{JobFate::Kind::Refused, id, Reason(state)};
    case JobState::kHeld:
    case JobState::kStopped: return JobFate{JobFate::Kind::Queued, id, Reason(state)};
    default: break;
  }
  // Pending, processing and unknown states get here. State 3 with this reason gives Queued and
  // "pending: printer-stopped".
  if (Has(state, "printer-stopped")) return JobFate{JobFate::Kind::Queued, id, Reason(state)};
  return std::nullopt;
}

// The state is not judged here, so SettledFate must have returned nothing first; a completed job
// would come out as Queued.
JobFate UnsettledFate(int id, const JobState& state) {
  return {JobFate::Kind::Queued, id, Reason(state)};
}

}  // namespace labels::devices
