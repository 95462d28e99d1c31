// The built program printing to a print server of the test's own on
// loopback, over IPv4 and IPv6.

#include <gtest/gtest.h>

#include <future>

#include "e2e/harness.h"
#include "fakes/loopback_listener.h"

namespace labels::e2e {
namespace {

using fakes::Loopback;
using fakes::LoopbackListener;

// The calls the printer failures below happen in.
constexpr workflow::Statement kFeedStatement = workflow::Statement::kFeedBlankLine;
constexpr workflow::Statement kLabelLineStatement = workflow::Statement::kPrintLine1;

const std::string kLabel = "A\r\nB\r\nC\r\nD\r\n\r\n\r\n";
const std::string kAgainPrompt = "Print this label again (Y/N/X): ";

// Two blank labels, a label with a long line, a control byte and bytes
// from 0x80, printed twice.
const std::string kSession =
    "2\rA\r" + std::string(85, 'w') + "\r\x01\xE9\xFF\rD\ry\ry\rx\r";

class SocketPrinterTest : public ::testing::TestWithParam<Loopback> {};

TEST_P(SocketPrinterTest, ServerReceivesWhatACaptureFileReceives) {
  TempDir dir;
  const std::string capture = dir.Printer();
  const RedirectedRun to_file = RunRedirected(kSession, {{"LABELS_PRINTER", capture}});

  LoopbackListener server(GetParam());
  std::future<std::string> received = std::async(std::launch::async, [&] {
    std::string bytes = server.ReadToEnd();
    server.CloseConnection();
    return bytes;
  });
  const RedirectedRun to_server = RunRedirected(kSession, {{"LABELS_PRINTER", server.Uri()}});

  EXPECT_EQ(to_server.output, to_file.output);
  EXPECT_EQ(to_server.exit.code, 0);
  const std::string printed = received.get();
  EXPECT_EQ(printed, ReadFile(capture));
  EXPECT_GT(printed.size(), 2 * kBlankLabel.size());
}

// The connection fills up; the limit turns that into a printer not ready.
TEST_P(SocketPrinterTest, AServerThatStopsReadingIsADeviceTimeout) {
  LoopbackListener server(GetParam(), /*receive_buffer=*/4096);
  constexpr int kBlanks = 20000;
  const RedirectedRun run = RunRedirected(
      std::to_string(kBlanks) + "\r",
      {{"LABELS_PRINTER", server.Uri()}, {"LABELS_PRINTER_TIMEOUT", "0.2"}});
  EXPECT_EQ(run.output, "How many blanks ?" + std::to_string(kBlanks) + "\r\n" +
                            Report("Device timeout", kFeedStatement));
  EXPECT_FALSE(run.exit.signalled);

  const std::string received = server.Read(std::string::npos, 300);
  EXPECT_GT(received.size(), 0u);
  std::string feed;
  for (int i = 0; i < kBlanks; ++i) feed += kBlankLabel;
  EXPECT_LT(received.size(), feed.size()) << "the connection was meant to fill up";
  EXPECT_EQ(received, feed.substr(0, received.size()));
}

INSTANTIATE_TEST_SUITE_P(Families, SocketPrinterTest,
                         ::testing::Values(Loopback::V4, Loopback::V6),
                         [](const ::testing::TestParamInfo<Loopback>& info) {
                           return info.param == Loopback::V4 ? "IPv4" : "IPv6";
                         });

TEST(SocketPrinterRefused, NothingListeningIsDeviceUnavailable) {
  const RedirectedRun run =
      RunRedirected("1\rA\r", {{"LABELS_PRINTER", fakes::UnusedLoopbackPrinter()}});
  EXPECT_EQ(run.output, "How many blanks ?1\r\n" + Report("Device unavailable", kFeedStatement));
  EXPECT_FALSE(run.exit.signalled);
}

// The server takes k bytes while the program waits for its next reply and
// goes away. With bytes unread it resets the connection; having read
// everything it just closes. Either way the next label fails at its first
// statement, before the kernel takes bytes that nobody would read, and the
// server got the start of the stream.
struct LeavingCase {
  std::size_t taken;
  workflow::Statement failing;
};

class ServerLeavesTest : public ::testing::TestWithParam<LeavingCase> {};

TEST_P(ServerLeavesTest, IsADeviceIoError) {
  const LeavingCase c = GetParam();
  LoopbackListener server(Loopback::V4);
  PipedRun run({{"LABELS_PRINTER", server.Uri()}});
  run.Send("1\rA\rB\rC\rD\ry\r");
  ASSERT_TRUE(run.WaitOutputEnds(kAgainPrompt)) << run.Output();
  const std::string received = server.Read(c.taken);
  server.CloseConnection();
  run.Send("y\r");
  ASSERT_TRUE(run.WaitOutputEnds(Report("Device I/O error", c.failing))) << run.Output();
  const Exit exit = run.Finish();

  EXPECT_EQ(received, (kBlankLabel + kLabel).substr(0, c.taken));
  EXPECT_FALSE(exit.signalled) << "signal " << exit.code;
  EXPECT_EQ(exit.code, 57);
}

INSTANTIATE_TEST_SUITE_P(
    Taken, ServerLeavesTest,
    ::testing::Values(LeavingCase{1, kLabelLineStatement}, LeavingCase{12, kLabelLineStatement},
                      LeavingCase{13, kLabelLineStatement}, LeavingCase{27, kLabelLineStatement},
                      LeavingCase{28, kLabelLineStatement}),
    [](const ::testing::TestParamInfo<LeavingCase>& info) {
      return "Took" + std::to_string(info.param.taken);
    });

// The run ends in order only once the server has taken every byte and
// closed; one that stays open past the limit is left without an error.
struct EndingCase {
  const char* name;
  std::size_t taken;
  bool stays_open;
  int status;
};

constexpr std::size_t kEverything = fakes::BackgroundServer::kEverything;
const EndingCase kEndings[] = {
    {"TakesEverything", kEverything, false, 0},
    {"ClosesHavingTakenNothing", 0, false, 57},
    {"ClosesHavingTaken10Bytes", 10, false, 57},
    {"StaysOpenPastTheLimit", kEverything, true, 0},
};

TEST(SocketPrinterEnd, ADialogueFromAFileEndsInOrderOnlyWhenTheServerHasEveryByte) {
  TempDir dir;
  const std::string capture = dir.Printer();
  RunRedirected(kSession, {{"LABELS_PRINTER", capture}});
  const std::string stream = ReadFile(capture);
  for (const EndingCase& c : kEndings) {
    SCOPED_TRACE(c.name);
    LoopbackListener listener(Loopback::V4);
    fakes::BackgroundServer server(listener, c.taken, c.stays_open);
    const RedirectedRun run = RunRedirected(
        kSession, {{"LABELS_PRINTER", listener.Uri()}, {"LABELS_PRINTER_TIMEOUT", "0.3"}});
    EXPECT_EQ(run.exit.code, c.status) << run.error;
    EXPECT_EQ(server.Received(), stream.substr(0, c.taken));
    if (c.status == 0) {
      EXPECT_EQ(run.error, "");
      continue;
    }
    EXPECT_NE(run.output.find("\r\nDevice I/O error in module"), std::string::npos) << run.output;
    EXPECT_TRUE(run.error.starts_with("labels: printer " + listener.Uri() +
                                      ": the server closed"))
        << run.error;
  }
}

// SIGTERM while a write waits for a server that stopped reading: the run
// ends as it would at a local printer.
TEST(SocketPrinterSignals, TerminateDuringABlockedWriteGivesTheTerminalBack) {
  LoopbackListener server(Loopback::V4, /*receive_buffer=*/4096);
  PtySession pty(Environment{{"LABELS_PRINTER", server.Uri()}});
  ASSERT_TRUE(pty.WaitFor("How many blanks ?", 10000));
  pty.Send("20000\r");
  ASSERT_TRUE(server.Accept());
  pty.Settle(300);  // the server reads nothing: the program is soon blocked
  ASSERT_FALSE(pty.Ended());
  pty.Signal(SIGTERM);
  const Exit exit = pty.WaitExit();
  EXPECT_FALSE(exit.signalled);
  EXPECT_EQ(exit.code, 128 + SIGTERM);
  EXPECT_TRUE(pty.ModeRestored());
}

}  // namespace
}  // namespace labels::e2e
