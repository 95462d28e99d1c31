/*
 * Checks how the state of a print job becomes a fate to report: printed, refused or queued.
 * SettledFate answers only when waiting longer would not help and is empty otherwise;
 * UnsettledFate then gives the answer for when the wait is over. Both put the state, the server's
 * reasons and its message into one line.
 */
#include "devices/spooler_job.h"

#include <gtest/gtest.h>

namespace labels::devices {
namespace {

using Kind = JobFate::Kind;

TEST(SpoolerJob, AJobIsSettledOnceItsStateCannotChangeByItself) {
  // The state alone does not decide: a pending job with reason "none" is still moving and has no
  // fate, while one with "printer-stopped" is Queued. The reason is built as state, colon,
  // reasons, then the message after a semicolon, and is empty for a printed job.
  const struct {
    const char* what;
    JobState state;
    std::optional<Kind> kind;
    const char* reason;
  } cases[] = {
      {"completed", {JobState::kCompleted, {"job-completed-successfully"}, ""}, Kind::Printed, ""},
      {"aborted by the backend",
       {JobState::kAborted, {"job-aborted-by-system"}, "the printer caught fire"}, Kind::Refused,
       "aborted: job-aborted-by-system; the printer caught fire"},
      {"canceled", {JobState::kCanceled, {"job-canceled-by-user"}, ""}, Kind::Refused,
       "canceled: job-canceled-by-user"},
      {"held for a retry", {JobState::kHeld, {"job-hold-until-specified"}, "no paper"},
       Kind::Queued, "held: job-hold-until-specified; no paper"},
      {"processing stopped", {JobState::kStopped, {"printer-stopped"}, ""}, Kind::Queued,
       "stopped: printer-stopped"},
      {"pending on a stopped printer", {JobState::kPending, {"printer-stopped"}, ""},
       Kind::Queued, "pending: printer-stopped"},
      {"pending", {JobState::kPending, {"none"}, ""}, std::nullopt, ""},
      {"printing", {JobState::kProcessing, {"job-printing"}, ""}, std::nullopt, ""},
      {"a server's message with an escape",
       {JobState::kAborted, {"job-aborted-by-system"}, "\x1b]2;owned\a"}, Kind::Refused,
       "aborted: job-aborted-by-system; $'\\033]2;owned\\a'"},
  };
  for (const auto& c : cases) {
    const std::optional<JobFate> fate = SettledFate(7, c.state);
    // Stops the test if only one side has a value, so the dereferences below are valid.
    ASSERT_EQ(fate.has_value(), c.kind.has_value()) << c.what;
    if (!fate) continue;
    EXPECT_EQ(fate->kind, *c.kind) << c.what;
    EXPECT_EQ(fate->id, 7) << c.what;
    EXPECT_EQ(fate->reason, c.reason) << c.what;
  }
}

TEST(SpoolerJob, AJobStillOnItsWayAtTheEndOfTheWaitIsQueued) {
  // The same state gives no fate in the table above; here the wait is over, so the job is reported
  // as queued.
  const JobFate fate = UnsettledFate(3, {JobState::kProcessing, {"job-printing"}, ""});
  EXPECT_EQ(fate.kind, Kind::Queued);
  EXPECT_EQ(fate.id, 3);
  EXPECT_EQ(fate.reason, "printing: job-printing");
}

}  // namespace
}  // namespace labels::devices
