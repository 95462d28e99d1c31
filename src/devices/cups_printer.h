#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/linux_signals.h"
#include "devices/name_lookup.h"
#include "devices/printer_device.h"

namespace labels::devices {

// A printer behind the spooler: "cups:QUEUE", "cups:" for the user's
// default destination, or the URI of a queue on another server.
struct SpoolerQueue {
  enum class Kind { Named, Uri };
  Kind kind = Kind::Named;
  std::string name;  // the queue, empty for the default; or the URI
  friend bool operator==(const SpoolerQueue&, const SpoolerQueue&) = default;
};

// Nothing when the name is not one of the spooler's.
std::optional<SpoolerQueue> ParseSpoolerQueue(std::string_view name);

// What the server says of a printer at a submission.
struct PrinterState {
  static constexpr int kStopped = 5;  // printer-state: idle 3, processing 4
  int state = 3;
  bool accepting = true;
  std::vector<std::string> reasons;
  friend bool operator==(const PrinterState&, const PrinterState&) = default;
};

// Ok when a job may go; else how the printer is not fit for it.
DeviceStatus StatusForPrinterState(const PrinterState& state);
// Why, in the server's words, for a state that is not Ok.
std::string ReasonForPrinterState(const PrinterState& state);

// The queue as the user named it, a password in a URI left out.
std::string QueueNameForDiagnostic(const SpoolerQueue& queue);

// A queue of the spooler as --printers lists it.
struct SpoolerListing {
  std::string name;
  PrinterState state;
  bool is_default = false;
  friend bool operator==(const SpoolerListing&, const SpoolerListing&) = default;
};

// The queues of the server that libcups' own clients use (CUPS_SERVER,
// client.conf), instances left out. None when there is no libcups or no
// scheduler answers within the limit.
std::vector<SpoolerListing> ListSpoolerQueues(std::chrono::milliseconds limit);

// The exchange with the server; libcups' own.
struct CupsConnection;

// The spooler's printer through libcups, the way its own clients reach it
// (CUPS_SERVER, lpoptions, client.conf). The bytes since the last Flush
// are one raw job, titled "labels", ended at the next Flush or the close;
// past a buffer's worth the job is started and streamed. Every exchange
// with the server is bounded by the not-ready limit, and so is the lookup
// of the server's name, made first by the resolver.
class CupsPrinter : public PrinterDevice {
 public:
  CupsPrinter(SpoolerQueue queue, std::chrono::milliseconds not_ready_limit, system::SignalWait& signals,
              Resolver resolver = SystemResolver);
  ~CupsPrinter() override;
  CupsPrinter(const CupsPrinter&) = delete;
  CupsPrinter& operator=(const CupsPrinter&) = delete;

  DeviceStatus Open() override;
  WriteResult Write(Bytes bytes) override;
  DeviceStatus Flush() override;
  void Close() override;
  DeviceFailure Failure() const override;
  bool PrintsOnlyFinishedJobs() const override { return true; }
  std::optional<JobFate> FollowFinishedJob() override;

 private:
  // What an exchange does with the gathered bytes: into the job, or the
  // job ended with them.
  enum class Step { Stream, Finish };
  DeviceStatus Exchange(Step step);
  DeviceStatus Fail(DeviceStatus status, std::string reason);
  DeviceStatus ProbeServer(const std::vector<SocketAddress>& addresses, const std::string& where,
                           std::chrono::steady_clock::time_point deadline);

  std::unique_ptr<CupsConnection> connection_;
  SpoolerQueue queue_;
  std::chrono::milliseconds limit_;
  system::SignalWait& signals_;
  Resolver resolver_;
  std::string gathered_;
  bool failed_ = false;
  std::string failure_reason_;
};

}  // namespace labels::devices
