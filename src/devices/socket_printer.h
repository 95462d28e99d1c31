#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "system/linux_io.h"
#include "system/linux_signals.h"
#include "devices/name_lookup.h"
#include "devices/printer_device.h"
#include "devices/socket_address.h"

namespace labels::devices {

// The server of ReadSocketAddress; nothing when the name is not of its form.
std::optional<PrintServer> ParseSocketPrinter(std::string_view name);

// A printer on the network by the raw protocol of print servers: the bytes
// over one TCP connection, made at the open. Every step, the lookup of the
// name included, is bounded by the not-ready limit and waits through the
// signal wait.
class SocketPrinter : public PrinterDevice {
 public:
  SocketPrinter(std::optional<PrintServer> server, std::chrono::milliseconds not_ready_limit,
                system::SignalWait& signals, Resolver resolver = SystemResolver);
  // The printer as the user named it: every message names it so, and one
  // that does not parse says which part is wrong.
  SocketPrinter(std::string_view name, std::chrono::milliseconds not_ready_limit,
                system::SignalWait& signals, Resolver resolver = SystemResolver);
  ~SocketPrinter() override;
  SocketPrinter(const SocketPrinter&) = delete;
  SocketPrinter& operator=(const SocketPrinter&) = delete;

  DeviceStatus Open() override;
  WriteResult Write(Bytes bytes) override;
  // What the server acknowledged; after a reset, less what its receive
  // window could have held unread (from the widest it advertised).
  std::uint64_t Vouched(std::uint64_t taken) override;
  DeviceStatus Flush() override;
  DeviceStatus Finish() override;
  void Close() override;
  DeviceFailure Failure() const override;

 private:
  using Clock = std::chrono::steady_clock;

  DeviceStatus OpenConnection();
  DeviceStatus Connect(const SocketAddress& address, Clock::time_point deadline);
  WriteResult Send(Bytes bytes);
  DeviceStatus SendFailure(int error);
  DeviceStatus WaitForAcknowledgement();
  bool ServerHasGone() const;
  // Reads what the kernel knows of the server's acknowledgements; true
  // when it acknowledged more than before.
  bool LookAtAcknowledgements();
  void NoteError(int error);
  DeviceStatus WaitForServerToClose(Clock::time_point deadline);
  DeviceStatus WaitUntilEveryByteIsTaken(Clock::time_point deadline);
  DeviceStatus NoAnswer();
  DeviceStatus IoFailure(std::string reason);
  DeviceStatus NotEveryByteTaken(int error);

  std::optional<PrintServer> server_;
  std::string name_;
  std::chrono::milliseconds limit_;
  system::SignalWait& signals_;
  Resolver resolver_;
  system::FileDescriptor socket_;
  DeviceStatus last_failure_ = DeviceStatus::Ok;
  std::string io_failure_;  // the reason of the last IoError
  // Why the open failed: a wrong name, an unknown host, a refusal, no answer.
  std::string open_failure_;
  std::uint64_t sent_ = 0;  // taken by send() since the connection was made
  std::uint64_t acknowledged_ = 0;
  std::uint64_t widest_window_ = 0;  // the largest receive window the server advertised
  bool reset_ = false;  // the server threw away what it had not read
};

}  // namespace labels::devices
