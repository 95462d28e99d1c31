#pragma once

// What the tests of the printer devices share.

#include <dirent.h>
#include <poll.h>

#include <cstdint>
#include <string_view>

#include "system/linux_signals.h"
#include "devices/printer_device.h"

namespace labels::fakes {

// A signal wait that no signal ever asks anything of. Its wait is a plain
// poll, so that alarms that cut it short can stand for signals.
class PlainWait : public system::SignalWait {
 public:
  void Check() override {}
  bool TakeRedraw() override { return false; }
  bool Recorded() const override { return false; }
  unsigned Continues() const override { return 0; }
  void NoteHangUp() override {}
  Outcome Wait(int fd, short events, int timeout_ms) override {
    pollfd watched{fd, events, 0};
    const int result = ::poll(&watched, 1, timeout_ms);
    if (result < 0) return Outcome::Interrupted;
    return result > 0 ? Outcome::Ready : Outcome::TimedOut;
  }
};

// One byte in one write.
inline devices::DeviceStatus WriteByte(devices::PrinterDevice& printer, std::uint8_t byte) {
  return printer.Write({&byte, 1}).status;
}

// Each byte in its own write, up to the first that fails.
inline devices::DeviceStatus WriteAll(devices::PrinterDevice& printer, std::string_view bytes) {
  for (char c : bytes) {
    const devices::DeviceStatus status = WriteByte(printer, static_cast<std::uint8_t>(c));
    if (status != devices::DeviceStatus::Ok) return status;
  }
  return devices::DeviceStatus::Ok;
}

// The bytes in one write.
inline devices::WriteResult WriteBlock(devices::PrinterDevice& printer, std::string_view bytes) {
  return printer.Write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Descriptors this process has open, to show that a device leaves none.
inline int OpenDescriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

}  // namespace labels::fakes
