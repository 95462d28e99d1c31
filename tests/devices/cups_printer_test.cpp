#include "devices/cups_printer.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

#ifdef LABELS_WITH_CUPS
#include <cups/cups.h>

#include "fakes/device_test_support.h"
#include "fakes/private_cupsd.h"
#endif

namespace labels::devices {
namespace {

using namespace std::chrono_literals;
using Kind = SpoolerQueue::Kind;

TEST(SpoolerQueueName, ParsesTheSpoolersNames) {
  const struct {
    const char* name;
    std::optional<SpoolerQueue> queue;
  } cases[] = {
      {"cups:Labels", SpoolerQueue{Kind::Named, "Labels"}},
      {"cups:", SpoolerQueue{Kind::Named, ""}},
      {"ipp://host/printers/Labels", SpoolerQueue{Kind::Uri, "ipp://host/printers/Labels"}},
      {"ipps://host:443/ipp/print", SpoolerQueue{Kind::Uri, "ipps://host:443/ipp/print"}},
      {"socket://host", std::nullopt},
      {"/dev/usb/lp0", std::nullopt},
      {"cups", std::nullopt},
      {"http://host/printers/Labels", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseSpoolerQueue(c.name), c.queue) << c.name;
}

// The diagnostic line names the queue, but never a password in its URI.
TEST(SpoolerQueueName, DiagnosticNameLeavesOutTheUserPart) {
  const struct {
    SpoolerQueue queue;
    const char* shown;
  } cases[] = {
      {{Kind::Named, "Labels"}, "cups:Labels"},
      {{Kind::Named, ""}, "cups:"},
      {{Kind::Uri, "ipp://host/printers/Labels"}, "ipp://host/printers/Labels"},
      {{Kind::Uri, "ipps://ann:secret@host:631/printers/L"}, "ipps://host:631/printers/L"},
      {{Kind::Uri, "ipp://host/printers/a@b"}, "ipp://host/printers/a@b"},
  };
  for (const auto& c : cases) EXPECT_EQ(QueueNameForDiagnostic(c.queue), c.shown) << c.shown;
}

TEST(SpoolerPrinterState, SortsWhatTheServerSays) {
  constexpr int kIdle = 3;
  constexpr int kProcessing = 4;
  const struct {
    PrinterState state;
    DeviceStatus status;
  } cases[] = {
      {{kIdle, true, {"none"}}, DeviceStatus::Ok},
      {{kProcessing, true, {}}, DeviceStatus::Ok},
      {{kIdle, true, {"toner-low-warning", "cups-waiting-for-job-completed"}}, DeviceStatus::Ok},
      {{kIdle, true, {"media-empty-error"}}, DeviceStatus::OutOfPaper},
      {{kIdle, true, {"media-needed"}}, DeviceStatus::OutOfPaper},
      {{PrinterState::kStopped, true, {"media-empty-warning"}}, DeviceStatus::OutOfPaper},
      {{PrinterState::kStopped, true, {"paused"}}, DeviceStatus::Timeout},
      {{kIdle, false, {"none"}}, DeviceStatus::Timeout},
      {{kIdle, true, {"offline-report"}}, DeviceStatus::Timeout},
      {{kIdle, true, {"offline-error", "cover-open-error"}}, DeviceStatus::Timeout},
      {{kIdle, true, {"cover-open-error"}}, DeviceStatus::Fault},
      {{kProcessing, true, {"media-jam-error"}}, DeviceStatus::Fault},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatusForPrinterState(c.state), c.status) << ReasonForPrinterState(c.state);
  }
}

TEST(SpoolerPrinterState, SaysWhyInTheServersWords) {
  EXPECT_EQ(ReasonForPrinterState({PrinterState::kStopped, true, {"paused"}}), "stopped, paused");
  EXPECT_EQ(ReasonForPrinterState({3, false, {"none"}}), "not accepting jobs");
  EXPECT_EQ(ReasonForPrinterState({3, true, {"media-empty-error", "cover-open-warning"}}),
            "media-empty-error, cover-open-warning");
}

#ifdef LABELS_WITH_CUPS

using NoSignals = fakes::PlainWait;
using fakes::OpenDescriptors;
using fakes::WriteAll;
using fakes::WriteByte;
using fakes::WriteBlock;

// libcups looks a server's name up without a limit; the printer's own
// lookup comes first and has one. No scheduler needed: it never gets that far.
TEST(CupsPrinterLookup, AServerNameIsLookedUpWithinTheLimit) {
  NoSignals signals;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  const auto hangs = [released](const std::string&, std::uint16_t) {
    released.wait();
    return std::vector<SocketAddress>{};
  };
  const auto unknown = [](const std::string&, std::uint16_t) { return std::vector<SocketAddress>{}; };
  const struct {
    Resolver resolver;
    DeviceStatus status;
  } cases[] = {{hangs, DeviceStatus::Timeout}, {unknown, DeviceStatus::Unavailable}};
  for (const auto& c : cases) {
    CupsPrinter printer(SpoolerQueue{Kind::Uri, "ipp://printserver/printers/Labels"}, 200ms,
                        signals, c.resolver);
    EXPECT_EQ(printer.Open(), c.status);
  }
  release.set_value();
}

// The resolver gets the host libcups would look up; an IPv6 address, once
// out of its brackets, and a local socket are looked up by nobody.
TEST(CupsPrinterLookup, LooksUpTheServersHost) {
  NoSignals signals;
  const struct {
    const char* server;  // CUPS_SERVER, for a named queue
    const char* uri;     // else the queue's URI
    const char* asked;   // what the resolver is asked, "" for nothing
  } cases[] = {
      {"printserver:632", nullptr, "printserver:632"},
      {"[::1]:1", nullptr, ""},
      {"/tmp/no-such-socket", nullptr, ""},
      {nullptr, "ipp://printserver/printers/Labels", "printserver:631"},
      {nullptr, "ipp://[::1]:1/ipp/print", ""},
  };
  for (const auto& c : cases) {
    std::string asked;
    const auto unknown = [&asked](const std::string& host, std::uint16_t port) {
      asked = host + ":" + std::to_string(port);
      return std::vector<SocketAddress>{};
    };
    cupsSetServer(c.server);
    const SpoolerQueue queue = c.uri ? SpoolerQueue{Kind::Uri, c.uri} : SpoolerQueue{Kind::Named, "L"};
    CupsPrinter printer(queue, 200ms, signals, unknown);
    EXPECT_EQ(printer.Open(), DeviceStatus::Unavailable) << (c.uri ? c.uri : c.server);
    EXPECT_EQ(asked, c.asked) << (c.uri ? c.uri : c.server);
  }
  cupsSetServer(nullptr);
}

class CupsPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::optional<std::string> why = fakes::PrivateCupsd::WhyNot()) {
      GTEST_SKIP() << "no private CUPS scheduler: " << *why;
    }
    cupsd_.emplace(std::initializer_list<std::string>{"Labels"});
    cupsSetServer(cupsd_->Socket().c_str());
  }
  void TearDown() override { cupsSetServer(nullptr); }

  std::optional<fakes::PrivateCupsd> cupsd_;
  NoSignals signals_;
};

// A job at each flush, nothing for a flush with nothing gathered, the last
// bytes at the close; and nothing of the connection left open.
TEST_F(CupsPrinterTest, SendsAJobAtEachFlushAndTheRestAtTheCloseAndLeavesNothingOpen) {
  const int descriptors_before = OpenDescriptors();
  {
    CupsPrinter printer(SpoolerQueue{Kind::Named, "Labels"}, 10s, signals_);
    ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
    ASSERT_EQ(WriteAll(printer, "first\r\n"), DeviceStatus::Ok);
    EXPECT_EQ(printer.Flush(), DeviceStatus::Ok);
    EXPECT_TRUE(cupsd_->WaitCaptured("Labels", "first\r\n")) << cupsd_->Captured("Labels");
    EXPECT_EQ(printer.Flush(), DeviceStatus::Ok);
    const std::string last("\x1B\x00\xFF" "last", 7);
    ASSERT_EQ(WriteAll(printer, last), DeviceStatus::Ok);
    printer.Close();
    EXPECT_TRUE(cupsd_->WaitCaptured("Labels", "first\r\n" + last));
    printer.Close();
  }
  EXPECT_EQ(OpenDescriptors(), descriptors_before);
}

// More bytes between two waits than the printer holds in memory: still one
// job with every byte in order (also when they end where the memory is
// full), and the next wait's bytes a job of their own.
TEST_F(CupsPrinterTest, ARunLongerThanItsBufferIsStillOneJob) {
  std::string captured;
  std::size_t jobs = 0;
  for (std::size_t size : {(5u << 19) + 7, 2u << 20}) {
    std::string run;
    for (int i = 0; run.size() < size; ++i) run += "label " + std::to_string(i) + "\r\n";
    run.resize(size);
    CupsPrinter printer(SpoolerQueue{Kind::Named, "Labels"}, 10s, signals_);
    ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
    ASSERT_EQ(WriteAll(printer, run), DeviceStatus::Ok);
    ASSERT_EQ(printer.Flush(), DeviceStatus::Ok);
    captured += run;
    ASSERT_TRUE(cupsd_->WaitCaptured("Labels", captured)) << cupsd_->Captured("Labels").size();
    EXPECT_EQ(cupsd_->Jobs("Labels"), ++jobs) << size;
    ASSERT_EQ(WriteAll(printer, "next"), DeviceStatus::Ok);
    printer.Close();
    captured += "next";
    EXPECT_TRUE(cupsd_->WaitCaptured("Labels", captured)) << size;
    EXPECT_EQ(cupsd_->Jobs("Labels"), ++jobs) << size;
  }
}

TEST_F(CupsPrinterTest, AnUnknownQueueOrAServerThatIsNotThereIsUnavailable) {
  CupsPrinter unknown(SpoolerQueue{Kind::Named, "NoSuchQueue"}, 10s, signals_);
  EXPECT_EQ(unknown.Open(), DeviceStatus::Unavailable);
  EXPECT_EQ(WriteByte(unknown, 'A'), DeviceStatus::Unavailable);

  cupsSetServer((cupsd_->root() + "/no-such.sock").c_str());
  CupsPrinter no_server(SpoolerQueue{Kind::Named, "Labels"}, 10s, signals_);
  EXPECT_EQ(no_server.Open(), DeviceStatus::Unavailable);
}

// The queue stops taking jobs after the first: the next flush says so,
// and the close sends nothing more.
TEST_F(CupsPrinterTest, AQueueThatStopsAcceptingFailsTheNextFlush) {
  CupsPrinter printer(SpoolerQueue{Kind::Named, "Labels"}, 10s, signals_);
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
  ASSERT_EQ(WriteAll(printer, "one"), DeviceStatus::Ok);
  ASSERT_EQ(printer.Flush(), DeviceStatus::Ok);
  ASSERT_EQ(cupsd_->Admin({"cupsreject", "Labels"}), 0);
  ASSERT_EQ(WriteAll(printer, "two"), DeviceStatus::Ok);
  EXPECT_EQ(printer.Flush(), DeviceStatus::Timeout);
  printer.Close();
  EXPECT_TRUE(cupsd_->WaitCaptured("Labels", "one"));
}

// The job streamed from a full buffer asks the queue first, as a flush does.
TEST_F(CupsPrinterTest, AQueueRejectingJobsFailsTheWriteThatFillsTheBuffer) {
  ASSERT_EQ(cupsd_->Admin({"cupsreject", "Labels"}), 0);
  CupsPrinter printer(SpoolerQueue{Kind::Named, "Labels"}, 10s, signals_);
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
  DeviceStatus status = DeviceStatus::Ok;
  std::size_t written = 0;
  for (; status == DeviceStatus::Ok && written < (3u << 20); ++written) status = WriteByte(printer, 'x');
  EXPECT_EQ(status, DeviceStatus::Timeout);
  EXPECT_EQ(written, 1u << 20);
  printer.Close();
  EXPECT_EQ(cupsd_->Jobs("Labels"), 0u);
}

#endif

}  // namespace
}  // namespace labels::devices
