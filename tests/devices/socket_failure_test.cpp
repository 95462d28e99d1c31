/*
 * Checks the status and the wording that SocketPrinter leaves in Failure() after an Open that did
 * not succeed. The name lookup is replaced by a function of the test, so the results do not depend
 * on the machine's name service.
 */
#include <gtest/gtest.h>

#include <future>

#include "devices/socket_printer.h"
#include "fakes/device_test_support.h"
#include "fakes/loopback_listener.h"
#include "text/quoting.h"

namespace labels::devices {
namespace {

using namespace std::chrono_literals;

// Why an open failed, in words that tell a wrong name, a name nobody
// knows, a refusal and a server that does not answer apart; the printer
// named as the user wrote it.
TEST(SocketPrinterFailure, SaysWhatWentWrongWithThePrinterAsWritten) {
  // An empty list stands for a name nobody knows. The refused case gets past this lookup because
  // its host is a numeric address.
  const auto unknown = [](const std::string&, std::uint16_t) {
    return std::vector<SocketAddress>{};
  };
  const std::string refused = fakes::UnusedLoopbackPrinter();
  // The literal with \x1b is split in two because the following 'c' would otherwise be read as
  // another hex digit.
  const struct {
    std::string name;
    DeviceStatus status;
    std::string reason;
  } cases[] = {
      {"socket://printserver", DeviceStatus::Unavailable, "unknown host printserver"},
      {"socket://printserver:99999", DeviceStatus::Unavailable, "port 99999 is not 1–65535"},
      {"socket://fe80::1", DeviceStatus::Unavailable,
       "IPv6 addresses go in brackets: socket://[fe80::1]"},
      {refused, DeviceStatus::Unavailable,
       "connection refused: nothing listens on port " + refused.substr(refused.rfind(':') + 1)},
      {"socket://print\x1b" "cserver", DeviceStatus::Unavailable,
       "unknown host $'print\\033cserver'"},
  };
  fakes::PlainWait signals;
  for (const auto& c : cases) {
    // The printer is built from the text itself, not a parsed server, so a name that does not
    // parse can still be quoted; its error waits until Open.
    SocketPrinter printer(std::string_view(c.name), 10s, signals, unknown);
    EXPECT_EQ(printer.Open(), c.status) << c.name;
    EXPECT_EQ(printer.Failure().printer, text::Visible(c.name));
    EXPECT_EQ(printer.Failure().reason, c.reason) << c.name;
  }
}

TEST(SocketPrinterFailure, ANameLookupThatDoesNotAnswerIsSaidSo) {
  fakes::PlainWait signals;
  std::promise<void> release;
  // The lookup holds its own copy of the shared future, since it may still be running after the
  // printer is gone.
  std::shared_future<void> released = release.get_future().share();
  {
    SocketPrinter printer(std::string_view("socket://printserver"), 100ms, signals,
                          [released](const std::string&, std::uint16_t) {
                            released.wait();
                            return std::vector<SocketAddress>{};
                          });
    EXPECT_EQ(printer.Open(), DeviceStatus::Timeout);
    EXPECT_EQ(printer.Failure().reason,
              "no answer from the name service for printserver within the time limit "
              "(LABELS_PRINTER_TIMEOUT)");
  }
  // The printer is destroyed before this release, so its destructor must not wait for the lookup;
  // if it did, the test would hang.
  release.set_value();
}

}  // namespace
}  // namespace labels::devices
