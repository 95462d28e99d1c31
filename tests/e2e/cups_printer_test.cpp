// The built program printing through a CUPS scheduler of the test's own.

#include <gtest/gtest.h>

#include <memory>

#include "e2e/harness.h"
#include "fakes/loopback_listener.h"
#include "fakes/private_cupsd.h"

namespace labels::e2e {
namespace {

using fakes::PrivateCupsd;

constexpr workflow::Statement kFeedStatement = workflow::Statement::kFeedBlankLine;
constexpr workflow::Statement kFirstLineStatement = workflow::Statement::kAskLine1;

const std::string kLabel = "A\r\nB\r\nC\r\nD\r\n\r\n\r\n";
const std::string kLinePrompt = "Line 1: ";
const std::string kAgainPrompt = "Print this label again (Y/N/X): ";

#ifdef LABELS_WITH_CUPS

class CupsPrinterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (PrivateCupsd::WhyNot()) return;
    cupsd_ = new PrivateCupsd({"Labels", "Rejecting", "Stopped"});
    cupsd_->Admin({"cupsreject", "Rejecting"});
    cupsd_->Admin({"cupsdisable", "Stopped"});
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

  // The program finds the scheduler the way every CUPS client does.
  Environment Printer(const std::string& name) const {
    return {{"LABELS_PRINTER", name}, {"CUPS_SERVER", cupsd_->Socket()}, {"HOME", cupsd_->root()}};
  }

  static PrivateCupsd* cupsd_;
};

PrivateCupsd* CupsPrinterTest::cupsd_ = nullptr;

// Each stretch of printing is a job of its own, sent when the program
// waits for the next reply; together they are the capture file's stream.
TEST_F(CupsPrinterTest, EachLabelHasArrivedWhenTheNextPromptShows) {
  const std::string replies[] = {"1\r", "A\rB\rC\rD\ry\r", "y\r", "x\r"};
  TempDir dir;
  const std::string capture = dir.Printer();
  std::string all_replies;
  for (const std::string& reply : replies) all_replies += reply;
  RunRedirected(all_replies, {{"LABELS_PRINTER", capture}});

  PipedRun run(Printer("cups:Labels"));
  run.Send(replies[0]);
  ASSERT_TRUE(run.WaitOutputEnds(kLinePrompt)) << run.Output();
  EXPECT_TRUE(cupsd_->WaitCaptured("Labels", kBlankLabel)) << cupsd_->Captured("Labels");
  run.Send(replies[1]);
  ASSERT_TRUE(run.WaitOutputEnds(kAgainPrompt)) << run.Output();
  EXPECT_TRUE(cupsd_->WaitCaptured("Labels", kBlankLabel + kLabel));
  run.Send(replies[2]);
  ASSERT_TRUE(run.WaitOutputEnds(kAgainPrompt)) << run.Output();
  EXPECT_TRUE(cupsd_->WaitCaptured("Labels", kBlankLabel + kLabel + kLabel));
  run.Send(replies[3]);
  const Exit exit = run.Finish();

  EXPECT_FALSE(exit.signalled);
  EXPECT_EQ(exit.code, 0);
  EXPECT_EQ(cupsd_->Captured("Labels"), ReadFile(capture));
}

// A queue named by its URI on the scheduler's network port, and the
// default destination.
TEST_F(CupsPrinterTest, AQueueByUriAndTheDefaultDestinationPrintToo) {
  ASSERT_EQ(cupsd_->Admin({"lpadmin", "-d", "Labels"}), 0);
  const std::string replies = "1\rA\rB\rC\rD\ry\rx\r";
  TempDir dir;
  const RedirectedRun to_file = RunRedirected(replies, {{"LABELS_PRINTER", dir.Printer()}});
  for (const std::string& name : {cupsd_->QueueUri("Labels"), std::string("cups:")}) {
    const std::string before = cupsd_->Captured("Labels");
    const RedirectedRun run = RunRedirected(replies, Printer(name));
    EXPECT_EQ(run.output, to_file.output) << name;
    EXPECT_TRUE(cupsd_->WaitCaptured("Labels", before + kBlankLabel + kLabel)) << name;
  }
}

TEST_F(CupsPrinterTest, AnUnknownQueueIsDeviceUnavailable) {
  for (const std::string& name :
       {std::string("cups:NoSuchQueue"), cupsd_->QueueUri("NoSuchQueue")}) {
    const RedirectedRun run = RunRedirected("1\rA\r", Printer(name));
    EXPECT_EQ(run.output, "How many blanks ?1\r\n" + Report("Device unavailable", kFeedStatement))
        << name;
  }
}

// The feed is refused when the program first waits; nothing reaches the
// queue's printer.
TEST_F(CupsPrinterTest, AQueueThatRejectsJobsOrIsStoppedIsADeviceTimeout) {
  for (const std::string queue : {"Rejecting", "Stopped"}) {
    PipedRun run(Printer("cups:" + queue));
    run.Send("1\r");
    const std::string expected =
        "How many blanks ?1\r\n" + kLinePrompt + Report("Device timeout", kFirstLineStatement);
    EXPECT_TRUE(run.WaitOutputEnds(expected)) << queue << ": " << run.Output();
    const Exit exit = run.Finish();
    EXPECT_FALSE(exit.signalled) << queue;
    EXPECT_EQ(cupsd_->Captured(queue), "") << queue;
  }
}

// A run from a file never waits: its one job goes at the end, and a
// refusal then is reported, not taken for an orderly end.
TEST_F(CupsPrinterTest, AJobRefusedAtTheEndIsReported) {
  const std::string replies = "1\rA\rB\rC\rD\ry\rx\r";
  TempDir dir;
  const RedirectedRun to_file = RunRedirected(replies, {{"LABELS_PRINTER", dir.Printer()}});
  const RedirectedRun run = RunRedirected(replies, Printer("cups:Rejecting"));
  EXPECT_TRUE(run.output.starts_with(to_file.output)) << run.output;
  EXPECT_NE(run.output.find("\r\nDevice timeout in module", to_file.output.size()),
            std::string::npos)
      << run.output;
  EXPECT_EQ(cupsd_->Captured("Rejecting"), "");
}

// The scheduler of a fixture is gone once the fixture is.
TEST(PrivateCupsdFixture, StopsItsSchedulerByItsPid) {
  if (const std::optional<std::string> why = PrivateCupsd::WhyNot()) {
    GTEST_SKIP() << "no private CUPS scheduler: " << *why;
  }
  pid_t pid = -1;
  {
    PrivateCupsd cupsd({});
    pid = cupsd.pid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(kill(pid, 0), 0);
  }
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

// A server that takes the connection and never answers: libcups' wait
// for it is bounded by the limit and cut short by a signal.
TEST(CupsServerThatDoesNotAnswer, IsADeviceTimeout) {
  fakes::LoopbackListener silent(fakes::Loopback::V4);
  const std::string queue = "ipp://127.0.0.1:" + std::to_string(silent.port()) + "/printers/Labels";
  const RedirectedRun run = RunRedirected(
      "1\rA\r", {{"LABELS_PRINTER", queue}, {"LABELS_PRINTER_TIMEOUT", "0.3"}});
  EXPECT_EQ(run.output, "How many blanks ?1\r\n" + Report("Device timeout", kFeedStatement));
  EXPECT_EQ(run.exit.code, 24);
}

TEST(CupsServerThatDoesNotAnswer, TerminateWhileWaitingForItEndsTheRun) {
  fakes::LoopbackListener silent(fakes::Loopback::V4);
  const std::string queue = "ipp://127.0.0.1:" + std::to_string(silent.port()) + "/printers/Labels";
  PipedRun run({{"LABELS_PRINTER", queue}});
  run.Send("1\r");
  ASSERT_TRUE(silent.Accept());
  EXPECT_NE(silent.Read(std::string::npos, 300), "") << "the program asked nothing";
  kill(run.pid(), SIGTERM);
  const Exit exit = run.Finish();
  EXPECT_FALSE(exit.signalled);
  EXPECT_EQ(exit.code, 128 + SIGTERM);
}

#else  // built without the spooler

TEST(CupsPrinterNotBuilt, SpoolerPrintersAreDeviceUnavailable) {
  for (const char* name : {"cups:Labels", "cups:", "ipp://localhost/printers/Labels",
                           "ipps://localhost/printers/Labels"}) {
    const RedirectedRun run = RunRedirected("1\rA\r", {{"LABELS_PRINTER", name}});
    EXPECT_EQ(run.output, "How many blanks ?1\r\n" + Report("Device unavailable", kFeedStatement))
        << name;
  }
}

#endif

}  // namespace
}  // namespace labels::e2e
