#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <termios.h>

#include "devices/line_guard.h"
#include "devices/serial_line.h"
#include "system/linux_io.h"
#include "devices/printer_device.h"
#include "devices/printer_settings.h"
#include "system/linux_signals.h"

namespace labels::devices {

// How a failure is sorted. lp_status is the answer of LPGETSTATUS, when
// the device gives one (parallel and USB printers).
DeviceStatus StatusForWriteError(int error, std::optional<int> lp_status);
DeviceStatus StatusForTimeLimit(std::optional<int> lp_status);
// By the printer's status lines; fallback when none of them tells.
DeviceStatus StatusForLpBits(int lp_status, DeviceStatus fallback);

// The printer as a Linux path: a character device (parallel, USB or
// serial printer), an existing regular file (appended to) or a FIFO with
// a reader. The descriptor stays non-blocking; a write waits with poll()
// for at most the not-ready limit, so that drivers that retry forever
// still end in an error. With a serial line's settings the path must be a
// terminal, which gets them at the open and its own back at the close (or
// a fault).
class PathPrinter : public PrinterDevice {
 public:
  PathPrinter(std::string path, std::chrono::milliseconds not_ready_limit,
               system::SignalWait& signals, std::optional<SerialLine> line = std::nullopt);
  ~PathPrinter() override;

  PathPrinter(const PathPrinter&) = delete;
  PathPrinter& operator=(const PathPrinter&) = delete;

  DeviceStatus Open() override;
  WriteResult Write(Bytes bytes) override;
  std::uint64_t Vouched(std::uint64_t taken) override;
  DeviceStatus Finish() override;
  void Close() override;
  DeviceFailure Failure() const override;

 private:
  using Clock = std::chrono::steady_clock;

  DeviceStatus Adopt(int fd);
  DeviceStatus FailOpen(int error);
  DeviceStatus FailWrite(int error);
  DeviceStatus FailTimeLimit();
  DeviceStatus Fail(DeviceStatus status, std::string_view reason);
  bool TakeTerminal(int fd);
  bool PrinterReady() const;
  bool WaitWritable(Clock::time_point deadline);
  void Pause(Clock::time_point deadline);
  bool WaitFor(int fd, int timeout_ms);
  std::uint64_t UnreadInPipe() const;
  std::optional<int> LpStatus() const;

  std::string path_;
  std::chrono::milliseconds limit_;
  system::SignalWait& signals_;
  int fd_ = -1;
  bool lp_device_ = false;  // a character device that is not a terminal
  std::optional<SerialLine> line_;
  bool fifo_ = false;  // what its reader has not read is not printed yet
  std::optional<termios> saved_terminal_;
  std::optional<LineGuard> line_guard_;
  std::string failure_reason_;
};

}  // namespace labels::devices
