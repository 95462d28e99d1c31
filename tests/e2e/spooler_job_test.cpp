// The list mode through a spooler whose printer fails: the closing line and
// the status say what became of the job, and what was printed joined to
// what the hint prints is what a run without a fault prints.

#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "e2e/list_spawn.h"
#include "fakes/private_cupsd.h"

namespace labels::e2e {
namespace {

#ifdef LABELS_WITH_CUPS

using fakes::PrivateCupsd;

const std::string kLists = LABELS_LISTS;

class SpoolerJobTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (PrivateCupsd::WhyNot()) return;
    cupsd_ = new PrivateCupsd({"Labels"});
  }
  static void TearDownTestSuite() {
    delete cupsd_;
    cupsd_ = nullptr;
  }
  void SetUp() override {
    if (const std::optional<std::string> why = PrivateCupsd::WhyNot()) {
      GTEST_SKIP() << "no private CUPS scheduler: " << *why;
    }
  }

  Environment Scheduler() const {
    return {{"CUPS_SERVER", cupsd_->Socket()}, {"HOME", cupsd_->root()},
            {"LABELS_PRINTER_TIMEOUT", "5"}};
  }

  RedirectedRun PrintTo(const std::string& queue) const {
    Environment environment = Scheduler();
    environment["LABELS_PRINTER"] = "cups:" + queue;
    return RunList({{"--list", kLists + "/addresses.txt", "--blanks", "1"}, environment});
  }

  // What a run without a fault gives the printer.
  std::string FaultFree() const {
    const std::string before = cupsd_->Captured("Labels");
    const RedirectedRun run = PrintTo("Labels");
    EXPECT_EQ(run.exit.code, 0) << run.error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (cupsd_->Captured("Labels") == before && std::chrono::steady_clock::now() < deadline) {
      usleep(5000);
    }
    return cupsd_->Captured("Labels").substr(before.size());
  }

  static PrivateCupsd* cupsd_;
};

PrivateCupsd* SpoolerJobTest::cupsd_ = nullptr;

// The backend fails and the job is aborted: nothing was printed, the run
// says so with the server's reasons, and its hint prints the whole list.
TEST_F(SpoolerJobTest, AJobTheSpoolerAbortsIsAFaultAndTheHintStartsAgain) {
  cupsd_->AddFailingQueue("Aborting", "abort-job");
  const RedirectedRun run = PrintTo("Aborting");
  EXPECT_EQ(run.exit.code, 57) << run.error;
  EXPECT_TRUE(run.error.starts_with("labels: printer cups:Aborting: Device I/O error: job "))
      << run.error;
  EXPECT_NE(run.error.find(" aborted"), std::string::npos) << run.error;
  EXPECT_NE(run.error.find("$'paper jam \\033]2;owned\\a"), std::string::npos)
      << "the backend's words, shown";
  EXPECT_FALSE(HoldsRawControl(run.error)) << run.error;
  const std::string hint = CommandAfter(run.error, "; start again with: ");
  EXPECT_EQ(hint, "LABELS_PRINTER=cups:Aborting labels --list " + kLists +
                      "/addresses.txt --blanks 1");
  EXPECT_EQ(cupsd_->Captured("Aborting"), "");

  cupsd_->Repair("Aborting");
  const RedirectedRun again = RunPasted(hint, Scheduler());
  EXPECT_EQ(again.exit.code, 0) << again.error;
  EXPECT_TRUE(cupsd_->WaitCaptured("Aborting", FaultFree()));
}

// A job that waits in the queue is not printed, and not a fault either:
// the line says it is queued, and why; it prints once the printer does.
TEST_F(SpoolerJobTest, AJobLeftInTheQueueIsSaidToBeQueued) {
  const struct {
    const char* queue;
    const char* policy;
    const char* state;
  } cases[] = {
      {"Retrying", "retry-job", "held"},
      {"Stopping", "stop-printer", "pending: printer-stopped"},
  };
  const std::string fault_free = FaultFree();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.queue);
    cupsd_->AddFailingQueue(c.queue, c.policy);
    const RedirectedRun run = PrintTo(c.queue);
    EXPECT_EQ(run.exit.code, 0) << run.error;
    const std::string start = "1 blank label and 3 labels sent to cups:" + std::string(c.queue) +
                              ", queued as job ";
    EXPECT_TRUE(run.error.starts_with(start)) << run.error;
    EXPECT_NE(run.error.find(std::string("(") + c.state), std::string::npos) << run.error;
    EXPECT_TRUE(run.error.ends_with("), not yet printed\n")) << run.error;
    EXPECT_FALSE(HoldsRawControl(run.error)) << run.error;

    cupsd_->Repair(c.queue);
    const std::string job =
        run.error.substr(start.size(), run.error.find(' ', start.size()) - start.size());
    cupsd_->Admin({"lp", "-i", c.queue + std::string("-") + job, "-H", "resume"});
    EXPECT_TRUE(cupsd_->WaitCaptured(c.queue, fault_free, 20000)) << cupsd_->Captured(c.queue);
  }
}

// The scheduler ends between two jobs of a dialogue: the next one fails,
// and the line says the spooler went away, not that the queue is unknown.
TEST(SpoolerGone, ASpoolerThatWentAwaySaysSo) {
  if (const std::optional<std::string> why = PrivateCupsd::WhyNot()) {
    GTEST_SKIP() << "no private CUPS scheduler: " << *why;
  }
  PrivateCupsd cupsd({"Labels"});
  PipedRun run({{"LABELS_PRINTER", "cups:Labels"},
                {"CUPS_SERVER", cupsd.Socket()},
                {"HOME", cupsd.root()}});
  run.Send("1\r");
  ASSERT_TRUE(run.WaitOutputEnds("Line 1: ")) << run.Output();
  ASSERT_TRUE(cupsd.WaitCaptured("Labels", kBlankLabel));
  cupsd.Stop();
  run.Send("A\rB\rC\rD\ry\r");
  // The job goes when the program next waits for a reply.
  EXPECT_TRUE(run.WaitOutputEnds("at address 0001:0090\r\n")) << run.Output();
  const Exit exit = run.Finish();
  EXPECT_EQ(exit.code, 57) << run.Error();
  EXPECT_NE(run.Error().find("the spooler went away"), std::string::npos) << run.Error();
}

#endif

}  // namespace
}  // namespace labels::e2e
