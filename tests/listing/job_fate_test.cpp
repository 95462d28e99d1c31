// The list run's end through a spooler: the closing line and the status
// follow what the spooler said of the job.

#include <gtest/gtest.h>

#include <csignal>

#include "fakes/fake_parts.h"
#include "listing/list_run.h"
#include "system/signals.h"

namespace labels::listing {
namespace {

using devices::JobFate;

// Joins everything written into one string, so a test compares the whole text of a run and an
// extra line fails it too.
struct RecordingSink : TextSink {
  void Write(std::string_view text) override { text_ += text; }
  std::string text_;
};

// A spooler's printer: it takes the job whole, then tells what became of it.
class SpoolerPrinter : public fakes::FakePrinter {
 public:
  bool PrintsOnlyFinishedJobs() const override { return true; }
  std::optional<JobFate> FollowFinishedJob() override {
    // Counted before the throw, so a wait cut short by a signal still shows as one call.
    ++followed;
    if (signal_while_waiting) throw system::EndSignal{SIGTERM};
    return fate;
  }
  std::optional<JobFate> fate;
  bool signal_while_waiting = false;
  int followed = 0;
};

// Two labels; with the two copies asked for in RunToTheEnd they make the 4 labels of the closing
// lines.
const std::vector<ListLabel> kLabels{{{"A", "B", "", ""}}, {{"C", "", "", ""}}};

struct Ending {
  int status;
  std::string messages;
  int followed;
  int closes;
};

// Runs PrintList once against a local printer and copies out what the tests compare, since printer
// and sink end with this call.
Ending RunToTheEnd(std::optional<JobFate> fate, bool signal_while_waiting = false) {
  options::ListRequest request;
  // The space in the name makes the restart command quote it: --list 'my list.txt'.
  request.file = "my list.txt";
  request.copies = 2;
  SpoolerPrinter printer;
  printer.fate = std::move(fate);
  printer.signal_while_waiting = signal_while_waiting;
  RecordingSink messages;
  const int status = PrintList({request, "cups:Labels", printer, messages}, HeldLabels(kLabels));
  return {status, messages.text_, printer.followed, printer.closes};
}

// The four fates share one list and one printer name, so differences in status and text come from
// the fate alone. Queued still ends with 0, because the spooler holds the job; Refused ends with
// 57 and a command that repeats the file and the copies.
TEST(JobFate, TheClosingLineSaysWhatTheSpoolerSaidOfTheJob) {
  const struct {
    const char* what;
    std::optional<JobFate> fate;
    int status;
    std::string messages;
  } cases[] = {
      {"a device that keeps no jobs", std::nullopt, 0, "4 labels printed to cups:Labels\n"},
      {"printed", JobFate{JobFate::Kind::Printed, 7, ""}, 0, "4 labels printed to cups:Labels\n"},
      {"queued", JobFate{JobFate::Kind::Queued, 7, "held: job-hold-until-specified"}, 0,
       "4 labels sent to cups:Labels, queued as job 7 (held: job-hold-until-specified), not yet "
       "printed\n"},
      {"refused", JobFate{JobFate::Kind::Refused, 7, "aborted: job-aborted-by-system"}, 57,
       "labels: printer cups:Labels: Device I/O error: job 7 aborted: job-aborted-by-system; "
       "nothing of the list was printed; start again with: LABELS_PRINTER=cups:Labels labels "
       "--list 'my list.txt' --copies 2\n"},
  };
  for (const auto& c : cases) {
    const Ending end = RunToTheEnd(c.fate);
    EXPECT_EQ(end.status, c.status) << c.what;
    EXPECT_EQ(end.messages, c.messages) << c.what;
    // The printer is asked once whatever it answers, nullopt included.
    EXPECT_EQ(end.followed, 1) << c.what;
    EXPECT_EQ(end.closes, 1) << c.what;
  }
}

// The signal comes as an exception out of FollowFinishedJob, after the labels were written.
// PrintList must turn it into a status, 128 plus the signal number, and still close the printer
// once.
TEST(JobFate, ASignalWhileWaitingForTheSpoolerEndsTheRun) {
  const Ending end = RunToTheEnd(std::nullopt, /*signal_while_waiting=*/true);
  EXPECT_EQ(end.status, 128 + SIGTERM);
  EXPECT_EQ(end.messages,
            "labels: stopped by SIGTERM at the end of the list; check what was printed\n");
  EXPECT_EQ(end.closes, 1);
}

}  // namespace
}  // namespace labels::listing
