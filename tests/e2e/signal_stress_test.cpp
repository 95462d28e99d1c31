// Signals from outside at random moments of a dialogue at a terminal, the
// printer a capture file. A seeded generator picks the moment for each run
// (after which reply, and how long after it); a failure names its seed, and
// LABELS_SIGNAL_SEED=<seed> makes each test run only that one.

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>

#include "e2e/harness.h"

namespace labels::e2e {
namespace {

constexpr int kWaitMs = 15000;

struct Step {
  const char* keys;
  const char* next;  // on the screen once the program has taken the keys; "" at the end
};

// Two blank labels, a label printed, not again, another label printed,
// then the end. No prompt is on the screen before the keys that lead to it.
constexpr Step kDialogue[] = {
    {"2\r", "Line 1: "},
    {"A\r", "Line 2: "},
    {"B\r", "Line 3: "},
    {"C\r", "Line 4: "},
    {"D\r", "Print this label (Y/N/X): "},
    {"y\r", "Print this label again (Y/N/X): "},
    {"n\r", "Print another label (Y/N): "},
    {"y\r", "Line 1: "},
    {"E\r", "Line 2: "},
    {"F\r", "Line 3: "},
    {"G\r", "Line 4: "},
    {"H\r", "Print this label (Y/N/X): "},
    {"y\r", "Print this label again (Y/N/X): "},
    {"x\r", ""},
};
constexpr std::size_t kSteps = std::size(kDialogue);

const std::string kPrinted =
    "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
    "A\r\nB\r\nC\r\nD\r\n\r\n\r\nE\r\nF\r\nG\r\nH\r\n\r\n\r\n";

enum class Kind { Terminate, HangUp, StopThenContinue, Resize };

bool EndsTheRun(Kind kind) { return kind == Kind::Terminate || kind == Kind::HangUp; }

int ExpectedStatus(Kind kind) {
  if (kind == Kind::Terminate) return 128 + SIGTERM;
  if (kind == Kind::HangUp) return 128 + SIGHUP;
  return 0;
}

struct Moment {
  std::size_t step;  // the signal follows the keys of this step
  int delay_us;
};

// A signal that ends the run comes before the last reply, which would end
// it too; the others may also come while the program is ending.
Moment PickMoment(std::uint32_t seed, Kind kind) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> step(0, kSteps - (EndsTheRun(kind) ? 2 : 1));
  std::uniform_int_distribution<int> delay(0, 3000);
  const std::size_t at = step(random);
  const int after = random() % 4 == 0 ? 0 : delay(random);
  return {at, after};
}

void Deliver(PtySession& pty, pid_t job, Kind kind, bool more_to_type) {
  switch (kind) {
    case Kind::Terminate: pty.Signal(SIGTERM); return;
    case Kind::HangUp: pty.Signal(SIGHUP); return;
    case Kind::Resize: pty.Signal(SIGWINCH); return;
    case Kind::StopThenContinue: {
      pty.Signal(SIGTSTP);
      if (!WaitStopped(job, kWaitMs)) return;
      EXPECT_TRUE(pty.ModeRestored()) << "stopped with the terminal in raw mode";
      pty.Signal(SIGCONT);
      // Keys typed before the program has the terminal again arrive cooked.
      if (more_to_type) {
        ASSERT_TRUE(pty.WaitTaken(kWaitMs)) << "not raw again after continue";
      }
      return;
    }
  }
}

void RunOnce(Kind kind, std::uint32_t seed) {
  const Moment moment = PickMoment(seed, kind);
  SCOPED_TRACE("LABELS_SIGNAL_SEED=" + std::to_string(seed) + " (after the keys of step " +
               std::to_string(moment.step) + ", " + std::to_string(moment.delay_us) + " us)");
  TempDir dir;
  const std::string printer = dir.Printer();
  PtySession pty(Environment{{"LABELS_PRINTER", printer}});
  ASSERT_TRUE(pty.WaitFor("How many blanks ?", kWaitMs)) << pty.ScreenText();
  // Found while the program surely runs, so that a signal after its end
  // goes nowhere.
  const pid_t job = pty.Job();
  ASSERT_NE(job, pty.pid());
  for (std::size_t i = 0; i < kSteps; ++i) {
    pty.Send(kDialogue[i].keys);
    if (i == moment.step) {
      if (moment.delay_us > 0) usleep(static_cast<useconds_t>(moment.delay_us));
      Deliver(pty, job, kind, i + 1 < kSteps);
      if (::testing::Test::HasFatalFailure()) return;
      if (EndsTheRun(kind)) break;
    }
    if (*kDialogue[i].next != '\0') {
      ASSERT_TRUE(pty.WaitFor(kDialogue[i].next, kWaitMs))
          << "waiting for: " << kDialogue[i].next << "\n" << pty.ScreenText();
    }
  }
  const Exit exit = pty.WaitExit(kWaitMs);
  EXPECT_FALSE(exit.signalled) << "signal " << exit.code;
  EXPECT_EQ(exit.code, ExpectedStatus(kind));
  EXPECT_TRUE(pty.ModeRestored());
  const std::string printed = ReadFile(printer);
  if (EndsTheRun(kind)) {
    ASSERT_LE(printed.size(), kPrinted.size());
    EXPECT_EQ(printed, kPrinted.substr(0, printed.size())) << "not the start of the labels";
  } else {
    EXPECT_EQ(printed, kPrinted);
  }
}

struct StressCase {
  const char* name;
  Kind kind;
  int shard;  // shards run as separate tests, so in parallel
};

void PrintTo(const StressCase& c, std::ostream* os) { *os << c.name << c.shard; }

constexpr int kRunsPerShard = 20;
constexpr std::uint32_t kBaseSeed = 0x1abe1500;

class SignalStressTest : public ::testing::TestWithParam<StressCase> {};

TEST_P(SignalStressTest, AtRandomMomentsOfADialogue) {
  const StressCase& c = GetParam();
  std::vector<std::uint32_t> seeds;
  if (const char* only = std::getenv("LABELS_SIGNAL_SEED")) {
    seeds.push_back(static_cast<std::uint32_t>(std::stoul(only)));
  } else {
    for (int run = 0; run < kRunsPerShard; ++run) {
      seeds.push_back(kBaseSeed + static_cast<std::uint32_t>(c.kind) * 100000u +
                      static_cast<std::uint32_t>(c.shard) * 1000u + static_cast<std::uint32_t>(run));
    }
  }
  for (const std::uint32_t seed : seeds) {
    RunOnce(c.kind, seed);
    if (HasFailure()) break;  // one failing seed says it; the rest would only repeat it
  }
}

std::vector<StressCase> AllCases() {
  const StressCase kinds[] = {{"Terminate", Kind::Terminate, 0},
                              {"HangUp", Kind::HangUp, 0},
                              {"StopThenContinue", Kind::StopThenContinue, 0},
                              {"Resize", Kind::Resize, 0}};
  std::vector<StressCase> all;
  for (const StressCase& kind : kinds) {
    for (int shard = 0; shard < 4; ++shard) all.push_back({kind.name, kind.kind, shard});
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalStressTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<StressCase>& info) {
                           return std::string(info.param.name) + std::to_string(info.param.shard);
                         });

// With input from a pipe the program reads its replies without a key wait,
// and a capture file never blocks. A signal that comes while it is feeding
// blank labels must end the run there, not at the end of the feed or never.
TEST(SignalWithRedirectedInput, TerminateWhilePrintingEndsTheRun) {
  TempDir dir;
  const std::string printer = dir.Printer();
  constexpr int kBlanks = 200000;  // seconds of feed
  PipedRun run({{"LABELS_PRINTER", printer}});
  run.Send(std::to_string(kBlanks) + "\r");
  struct stat info {};
  for (int i = 0; i < kWaitMs && stat(printer.c_str(), &info) == 0 && info.st_size == 0; ++i) {
    usleep(1000);
  }
  ASSERT_GT(info.st_size, 0) << "the feed did not begin";
  kill(run.pid(), SIGTERM);
  const Exit exit = run.Finish();
  EXPECT_FALSE(exit.signalled) << "signal " << exit.code;
  EXPECT_EQ(exit.code, 128 + SIGTERM);
  std::string feed;
  for (int i = 0; i < kBlanks; ++i) feed += "\r\n\r\n\r\n\r\n\r\n\r\n";
  const std::string printed = ReadFile(printer);
  ASSERT_LT(printed.size(), feed.size()) << "the feed ran on through the signal";
  EXPECT_EQ(printed, feed.substr(0, printed.size()));
}

}  // namespace
}  // namespace labels::e2e
