#pragma once

#include <cstdint>

namespace labels::platform {

// How an open or a write on the printer ended. The values are the run-time
// error numbers that the printer channel raises for them.
enum class DeviceStatus : std::uint8_t {
  Ok = 0,
  Timeout = 24,      // not ready: off-line, or took no byte within the limit
  Fault = 25,        // write fault
  OutOfPaper = 27,
  IoError = 57,      // any other failure
  Unavailable = 68,  // cannot be opened, unplugged, request refused
};

// The byte stream that stands for the printer.
class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  virtual DeviceStatus Open() = 0;
  // One byte, unchanged, in one write request.
  virtual DeviceStatus Write(std::uint8_t byte) = 0;
  // The program is about to wait for a key, or to end in order: a device
  // that gathers bytes sends them now. Nothing to do for a local one.
  virtual DeviceStatus Flush() { return DeviceStatus::Ok; }
  // Failures of the close are ignored.
  virtual void Close() = 0;
};

}  // namespace labels::platform
