// Every wait of a list run ends within the not-ready limit and at the first
// signal: a preview nobody reads, and a spooler that never answers.

#include <gtest/gtest.h>

#include <csignal>

#include "e2e/harness.h"
#include "e2e/list_spawn.h"
#include "fakes/loopback_listener.h"

namespace labels::e2e {
namespace {

// Grace for starting and ending a process on a loaded machine, on top of
// what the run itself may take.
constexpr int kGraceMs = 1000;

const std::string kLists = LABELS_LISTS;

// A preview far longer than any pipe holds, into a reader that has gone.
TEST(BoundedWaits, APreviewIntoAClosedPipeEndsAtOnceAndASignalEndsIt) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  const pid_t child = StartList({{"--list", kLists + "/addresses.txt", "--copies", "1000000000",
                                  "--preview"},
                                 {},
                                 ends[1]});
  close(ends[1]);
  char some[4096];
  ASSERT_GT(read(ends[0], some, sizeof some), 0) << "the preview began";
  close(ends[0]);
  usleep(100 * 1000);
  kill(child, SIGTERM);  // one signal: it must not be needed, and must be enough
  const Exit exit = WaitProcess(child, kGraceMs);
  EXPECT_FALSE(exit.signalled);
  EXPECT_TRUE(exit.code == 128 + SIGPIPE || exit.code == 128 + SIGTERM) << exit.code;
}

TEST(BoundedWaits, APreviewOnAFullDiskEndsAtOnceWith74) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  int error[2];
  ASSERT_EQ(pipe2(error, O_CLOEXEC), 0);
  const pid_t child = StartList({{"--list", kLists + "/addresses.txt", "--copies", "1000000000",
                                  "--preview"},
                                 {},
                                 full,
                                 error[1]});
  close(full);
  close(error[1]);
  const Exit exit = WaitProcess(child, 5 * kGraceMs);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = read(error[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  close(error[0]);
  EXPECT_EQ(exit.code, 74);
  EXPECT_EQ(said, "labels: standard output: No space left on device\n");
}

// A spooler that takes the connection and never answers, by name and by
// URI: libcups' own connections and waits are bounded too.
class SilentSpooler : public ::testing::Test {
 protected:
  fakes::LoopbackListener silent_{fakes::Loopback::V4};
  std::string Server() const { return "127.0.0.1:" + std::to_string(silent_.port()); }
  std::vector<Environment> Printers() const {
    return {
        {{"LABELS_PRINTER", "cups:Labels"}, {"CUPS_SERVER", Server()}},
        {{"LABELS_PRINTER", "ipp://" + Server() + "/printers/Labels"}},
    };
  }
};

TEST_F(SilentSpooler, IsADeviceTimeoutWithinTheLimit) {
#ifndef LABELS_WITH_CUPS
  GTEST_SKIP() << "built without CUPS";
#endif
  for (Environment environment : Printers()) {
    environment["LABELS_PRINTER_TIMEOUT"] = "1";
    const RedirectedRun run =
        RunList({{"--list", kLists + "/addresses.txt"}, environment}, 1000 + kGraceMs);
    EXPECT_EQ(run.exit.code, 24) << environment["LABELS_PRINTER"];
    EXPECT_TRUE(run.error.starts_with("labels: printer " + environment["LABELS_PRINTER"] +
                                      ": Device timeout"))
        << run.error;
  }
}

TEST_F(SilentSpooler, ATerminateEndsTheWaitAtOnce) {
#ifndef LABELS_WITH_CUPS
  GTEST_SKIP() << "built without CUPS";
#endif
  for (const Environment& environment : Printers()) {
    const pid_t child = StartList({{"--list", kLists + "/addresses.txt"}, environment});
    ASSERT_TRUE(silent_.Accept()) << "the program did not call";
    usleep(200 * 1000);
    kill(child, SIGTERM);
    const Exit exit = WaitProcess(child, kGraceMs);
    EXPECT_FALSE(exit.signalled);
    EXPECT_EQ(exit.code, 128 + SIGTERM);
    silent_.CloseConnection();
  }
}

}  // namespace
}  // namespace labels::e2e
