/*
 * Drives SocketPrinter against real loopback connections and checks the status of every stage:
 * opening, writing, finishing and closing. The order is Open, writes, Finish, Close; Finish
 * reports whether the server took the whole stream. Tests of a live connection run over IPv4 and
 * IPv6, often with the server on a second thread, because both ends must move for the connection
 * to end. Names and failed opens are tested apart, some with a lookup supplied by the test.
 */
#include "devices/socket_printer.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "fakes/device_test_support.h"
#include "fakes/loopback_listener.h"

namespace labels::devices {
namespace {

using namespace std::chrono_literals;
using fakes::Loopback;
using fakes::LoopbackListener;

// The short limit is for tests that have to run into it, the patient one for tests where running
// into it would be the failure.
constexpr auto kShortLimit = 200ms;
constexpr auto kPatientLimit = 10s;

using NoSignals = fakes::PlainWait;
using fakes::OpenDescriptors;
using fakes::WriteAll;
using fakes::WriteByte;
using fakes::WriteBlock;

// Writes until the printer fails; the failure.
DeviceStatus WriteUntilFailure(PrinterDevice& printer, std::size_t most) {
  // Many single bytes are written because the kernel buffers go on taking data after the server
  // has stopped reading or gone away. Ok at the end means that no failure came within the given
  // count.
  for (std::size_t i = 0; i < most; ++i) {
    const DeviceStatus status = WriteByte(printer, 'x');
    if (status != DeviceStatus::Ok) return status;
  }
  return DeviceStatus::Ok;
}

// ---------------------------------------------------------------- names

TEST(SocketPrinterName, ParsesHostAndPort) {
  // ParseSocketPrinter gives no reason, only an empty result, both for a malformed name and for
  // one of another kind such as /dev/lp0. 65536 is the first port past the range.
  const struct {
    const char* name;
    std::optional<PrintServer> server;
  } cases[] = {
      {"socket://printserver", PrintServer{"printserver", 9100}},
      {"socket://printserver:9101", PrintServer{"printserver", 9101}},
      {"socket://printserver:9101/", PrintServer{"printserver", 9101}},
      {"socket://192.0.2.7:515", PrintServer{"192.0.2.7", 515}},
      {"socket://[2001:db8::7]", PrintServer{"2001:db8::7", 9100}},
      {"socket://[::1]:9100", PrintServer{"::1", 9100}},
      {"socket://", std::nullopt},
      {"socket://:9100", std::nullopt},
      {"socket://host:", std::nullopt},
      {"socket://host:0", std::nullopt},
      {"socket://host:65536", std::nullopt},
      {"socket://host:91x", std::nullopt},
      {"socket://host:9100/queue", std::nullopt},
      {"socket://2001:db8::7", std::nullopt},
      {"socket://[::1", std::nullopt},
      {"socket://[::1]x", std::nullopt},
      {"/dev/lp0", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseSocketPrinter(c.name), c.server) << c.name;
  }
}

// ---------------------------------------------------------------- a print server

class SocketPrinterOnLoopback : public ::testing::TestWithParam<Loopback> {};

// The server gets every byte unchanged, and has all of them once the close
// has returned; nothing of the connection is left open.
TEST_P(SocketPrinterOnLoopback, DeliversEveryByteAndLeavesNothingOpen) {
  // Counted before the listener exists and compared after both ends are destroyed, so a descriptor
  // left by either side shows.
  const int descriptors_before = OpenDescriptors();
  NoSignals signals;
  std::string all_bytes;
  // The counter is an int because a byte would wrap before it reached 256. The data thus holds
  // zero bytes, line ends and control characters, where a text conversion would show.
  for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  {
    LoopbackListener server(GetParam());
    SocketPrinter printer(ParseSocketPrinter(server.Uri()), kPatientLimit, signals);
    ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
    // ReadToEnd returns only once the printer has ended the stream, so the server needs its own
    // thread while this one writes and finishes.
    std::future<std::string> received = std::async(std::launch::async, [&] {
      std::string bytes = server.ReadToEnd();
      server.CloseConnection();
      return bytes;
    });
    ASSERT_EQ(WriteAll(printer, all_bytes), DeviceStatus::Ok);
    EXPECT_EQ(printer.Flush(), DeviceStatus::Ok);
    EXPECT_EQ(printer.Finish(), DeviceStatus::Ok);
    printer.Close();
    EXPECT_EQ(received.get(), all_bytes);
    // Closing twice must be harmless.
    printer.Close();
  }
  EXPECT_EQ(OpenDescriptors(), descriptors_before);
}

TEST_P(SocketPrinterOnLoopback, AStalledServerIsATimeout) {
  NoSignals signals;
  // The small receive buffer fills early, so the writes stall sooner.
  LoopbackListener server(GetParam(), /*receive_buffer=*/4096);
  SocketPrinter printer(ParseSocketPrinter(server.Uri()), kShortLimit, signals);
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
  // The server accepts but does not read, which leaves the data to pile up in the buffers.
  ASSERT_TRUE(server.Accept());
  // 64u << 20 is 67,108,864 bytes, a ceiling meant to lie well above what the buffers hold; the
  // loop is expected to stop long before it.
  EXPECT_EQ(WriteUntilFailure(printer, 64u << 20), DeviceStatus::Timeout);
  printer.Close();  // the server stays open: the close gives up at the limit
}

// SIGPIPE is not ignored in this process: the write must not raise it.
TEST_P(SocketPrinterOnLoopback, AServerThatGoesAwayIsAnIoError) {
  NoSignals signals;
  LoopbackListener server(GetParam());
  SocketPrinter printer(ParseSocketPrinter(server.Uri()), kPatientLimit, signals);
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
  ASSERT_EQ(WriteAll(printer, "AB"), DeviceStatus::Ok);
  EXPECT_EQ(server.Read(1), "A");
  server.CloseConnection();  // one byte unread: a reset
  // The reset arrives in its own time, so the first writes may still succeed and the test keeps
  // writing until one fails.
  EXPECT_EQ(WriteUntilFailure(printer, 1u << 20), DeviceStatus::IoError);
  printer.Close();
}

// The orderly end. A server that closes with bytes of ours untaken has
// lost them, whether it closed before they arrived or with them unread;
// one that stays open may still be printing.
TEST_P(SocketPrinterOnLoopback, FinishSaysWhetherTheServerTookEveryByte) {
  struct Case {
    const char* name;
    std::size_t taken;  // npos: up to the end of the stream
    bool stays_open;
    DeviceStatus finished;
  };
  // The same value suits both uses of taken: Read goes on to the end of the stream, and substr(0,
  // npos) is the whole string.
  constexpr std::size_t kAll = std::string::npos;
  const Case cases[] = {
      {"takes everything and closes", kAll, false, DeviceStatus::Ok},
      {"closes having taken nothing", 0, false, DeviceStatus::IoError},
      {"closes having taken 10 bytes", 10, false, DeviceStatus::IoError},
      {"takes everything and stays open past the limit", kAll, true, DeviceStatus::Ok},
  };
  const std::string stream(1000, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoSignals signals;
    LoopbackListener server(GetParam());
    // Only the server that stays open makes the printer wait out its limit, so that case gets the
    // short one. With the patient limit, the others cannot pass or fail merely because time ran
    // out.
    const std::chrono::milliseconds limit = c.stays_open ? kShortLimit : kPatientLimit;
    SocketPrinter printer(ParseSocketPrinter(server.Uri()), limit, signals);
    ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
    // Holds the server's connection open until the printer has finished.
    std::promise<void> finished;
    std::future<std::string> received = std::async(std::launch::async, [&] {
      // In the case that stays open, this read ends although the server has not closed, so the
      // printer must end its sending side first and then wait for the server.
      std::string bytes = server.Read(c.taken);
      if (c.stays_open) finished.get_future().wait();
      server.CloseConnection();
      return bytes;
    });
    // One write, as the printer channel sends a statement; a server that
    // has gone may be seen at it already.
    const DeviceStatus wrote = WriteBlock(printer, stream).status;
    // If the write already failed, its status stands in for that of Finish, which is then not
    // called.
    EXPECT_EQ(wrote == DeviceStatus::Ok ? printer.Finish() : wrote, c.finished);
    if (c.finished == DeviceStatus::IoError) {
      EXPECT_TRUE(printer.Failure().reason.starts_with("the server closed"))
          << printer.Failure().reason;
    }
    // Must come before received.get(): the server that stays open waits for this promise, and the
    // two threads would otherwise wait for each other.
    finished.set_value();
    printer.Close();
    // For the 10-byte case this is the first 10 characters, for kAll all 1000.
    EXPECT_EQ(received.get(), stream.substr(0, c.taken));
  }
}

// A server that has gone before the last bytes are sent.
TEST_P(SocketPrinterOnLoopback, AWriteAfterTheServerHasGoneIsAnIoErrorAndTakesNothing) {
  NoSignals signals;
  LoopbackListener server(GetParam());
  SocketPrinter printer(ParseSocketPrinter(server.Uri()), kPatientLimit, signals);
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
  // The connection has to be accepted before the server can close it.
  ASSERT_TRUE(server.Accept());
  server.CloseConnection();
  std::this_thread::sleep_for(50ms);  // its close arrives
  // TCP may accept a first write to a peer that has closed and report the reset only later. A
  // count of 0 therefore requires the printer to notice the close before it sends.
  EXPECT_EQ(WriteBlock(printer, "AB"), (WriteResult{0, DeviceStatus::IoError}));
  EXPECT_TRUE(printer.Failure().reason.starts_with("the server closed")) << printer.Failure().reason;
  printer.Close();
}

// Runs each TEST_P above once per address family, with the family as the readable end of the test
// name.
INSTANTIATE_TEST_SUITE_P(Families, SocketPrinterOnLoopback,
                         ::testing::Values(Loopback::V4, Loopback::V6),
                         [](const ::testing::TestParamInfo<Loopback>& info) {
                           return info.param == Loopback::V4 ? "IPv4" : "IPv6";
                         });

// ---------------------------------------------------------------- failed opens

TEST(SocketPrinterOpen, NothingListeningIsUnavailable) {
  NoSignals signals;
  SocketPrinter printer(ParseSocketPrinter(fakes::UnusedLoopbackPrinter()), kPatientLimit, signals);
  EXPECT_EQ(printer.Open(), DeviceStatus::Unavailable);
  // After a failed Open there is no connection, and a write repeats Unavailable.
  EXPECT_EQ(WriteByte(printer, 'A'), DeviceStatus::Unavailable);
}

TEST(SocketPrinterOpen, AMalformedNameIsUnavailable) {
  NoSignals signals;
  // "port" is not a number, so the parser returns nothing. The constructor accepts that and leaves
  // the error to Open.
  SocketPrinter printer(ParseSocketPrinter("socket://host:port"), kPatientLimit, signals);
  EXPECT_EQ(printer.Open(), DeviceStatus::Unavailable);
}

TEST(SocketPrinterOpen, ANameThatDoesNotResolveIsUnavailable) {
  NoSignals signals;
  // The lookup answers at once with no addresses, which is a failure of its own and not a timeout.
  SocketPrinter printer(
      PrintServer{"printserver"}, kPatientLimit, signals,
      [](const std::string&, std::uint16_t) { return std::vector<SocketAddress>{}; });
  EXPECT_EQ(printer.Open(), DeviceStatus::Unavailable);
}

// The diagnostic names the server as it is written, port and all.
TEST(SocketPrinterOpen, TheDiagnosticNamesTheServerAsWritten) {
  NoSignals signals;
  // The printer gets only the parsed host and port here, so the name in the diagnostic is put
  // together again. The port is written out, and the IPv6 name needs its brackets back to match.
  std::vector<std::string> written{"socket://printserver:9100"};
  for (Loopback family : {Loopback::V4, Loopback::V6}) {
    // The temporary listener is destroyed at the end of this statement; only its name is kept.
    written.push_back(LoopbackListener(family).Uri());  // nothing listens there any more
  }
  const auto unknown = [](const std::string&, std::uint16_t) { return std::vector<SocketAddress>{}; };
  for (const std::string& name : written) {
    SocketPrinter printer(ParseSocketPrinter(name), kPatientLimit, signals, unknown);
    ASSERT_EQ(printer.Open(), DeviceStatus::Unavailable) << name;
    EXPECT_EQ(printer.Failure().printer, name);
  }
}

TEST(SocketPrinterOpen, ANameLookupTheLimitPassesIsATimeout) {
  NoSignals signals;
  std::promise<void> release;
  // Shared and copied into the lookup, which outlives the printer when Open gives up on it.
  std::shared_future<void> released = release.get_future().share();
  const int descriptors_before = OpenDescriptors();
  {
    SocketPrinter printer(PrintServer{"printserver"}, kShortLimit, signals,
                          [released](const std::string&, std::uint16_t) {
                            released.wait();
                            return std::vector<SocketAddress>{};
                          });
    // Open must return at the limit while the lookup is still blocked; it is released only after
    // the printer is gone.
    EXPECT_EQ(printer.Open(), DeviceStatus::Timeout);
  }
  release.set_value();
  // The abandoned lookup lets go of its descriptor once it finishes.
  for (int i = 0; i < 500 && OpenDescriptors() != descriptors_before; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(OpenDescriptors(), descriptors_before);
}

TEST(SocketPrinterOpen, ANameIsLookedUpAndConnected) {
  NoSignals signals;
  LoopbackListener server(Loopback::V4);
  // No lookup is passed, so the printer uses its own. Where localhost also resolves to ::1, Open
  // has to get past that address, since the listener is on IPv4 only.
  SocketPrinter printer(PrintServer{"localhost", server.port()}, kPatientLimit, signals);
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
  ASSERT_EQ(WriteAll(printer, "hi"), DeviceStatus::Ok);
  EXPECT_EQ(server.Read(2), "hi");
  // Closing the server's end first spares the printer's Close a wait for it.
  server.CloseConnection();
  printer.Close();
}

}  // namespace
}  // namespace labels::devices
