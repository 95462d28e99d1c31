#include "printer/printer_channel.h"

#include <string>

#include "runtime/control_codes.h"
#include "runtime/errors.h"

namespace labels::printer {

namespace {

using runtime::control::kCarriageReturn;
using runtime::control::kLineFeed;
constexpr std::uint8_t kBackspace = 0x08;

// The device reports its failures by their run-time error numbers.
static_assert(static_cast<runtime::MessageKey>(devices::DeviceStatus::Timeout) == runtime::error::kDeviceTimeout);
static_assert(static_cast<runtime::MessageKey>(devices::DeviceStatus::Fault) == runtime::error::kDeviceFault);
static_assert(static_cast<runtime::MessageKey>(devices::DeviceStatus::OutOfPaper) == runtime::error::kOutOfPaper);
static_assert(static_cast<runtime::MessageKey>(devices::DeviceStatus::IoError) == runtime::error::kDeviceIoError);
static_assert(static_cast<runtime::MessageKey>(devices::DeviceStatus::Unavailable) == runtime::error::kDeviceUnavailable);

// "printer /dev/usb/lp0: paper out": the device names itself and the reason.
std::string DiagnosticFor(const devices::DeviceFailure& failure) {
  return "printer " + failure.printer + ": " + failure.reason;
}

}  // namespace

void PrinterChannel::RaiseIfFailed(devices::DeviceStatus status) const {
  if (status != devices::DeviceStatus::Ok) {
    runtime::RaiseError(static_cast<runtime::MessageKey>(status), DiagnosticFor(device_.Failure()));
  }
}

PrinterChannel::PrinterChannel(devices::PrinterDevice& device, Wrap wrap) : device_(device), wrap_(wrap) {}

void PrinterChannel::Open() {
  RaiseIfFailed(device_.Open());
  opened_ = true;
}

void PrinterChannel::Send(std::uint8_t byte) { RaiseIfFailed(device_.Write(byte)); }

void PrinterChannel::CountByte(std::uint8_t byte) {
  if (byte >= 0x20) {
    ++count_;
  } else if (byte == kCarriageReturn) {
    count_ = 0;
  } else if (byte == kBackspace && count_ > 0) {
    --count_;
  }
}

void PrinterChannel::PutByte(std::uint8_t byte) {
  if (!opened_) Open();
  CountByte(byte);
  Send(byte);
  if (byte == kCarriageReturn) Send(kLineFeed);
  if (wrap_ == Wrap::AfterWidth && byte >= 0x20 && count_ >= kWidth) {
    count_ = 0;
    Send(kCarriageReturn);
    Send(kLineFeed);
  }
}

void PrinterChannel::PutText(std::string_view text) {
  for (char c : text) PutByte(static_cast<std::uint8_t>(c));
}

void PrinterChannel::EndLine() { PutByte(kCarriageReturn); }

void PrinterChannel::Flush() {
  if (opened_) RaiseIfFailed(device_.Flush());
}

void PrinterChannel::Finish() {
  if (opened_) RaiseIfFailed(device_.Finish());
}

void PrinterChannel::Close() {
  if (!opened_) return;
  opened_ = false;
  device_.Close();
}

}  // namespace labels::printer
