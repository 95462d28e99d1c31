#include "printer/printer_channel.h"

#include "runtime/errors.h"

namespace labels::printer {

namespace {

constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kBackspace = 0x08;

void RaiseIfFailed(platform::DeviceStatus status) {
  if (status != platform::DeviceStatus::Ok) {
    runtime::RaiseError(static_cast<runtime::MessageKey>(status));
  }
}

}  // namespace

PrinterChannel::PrinterChannel(platform::PrinterDevice& device) : device_(device) {}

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
  if (byte >= 0x20 && count_ >= kWidth) {
    count_ = 0;
    Send(kCarriageReturn);
    Send(kLineFeed);
  }
}

void PrinterChannel::PutText(std::string_view text) {
  for (char c : text) PutByte(static_cast<std::uint8_t>(c));
}

void PrinterChannel::EndLine() { PutByte(kCarriageReturn); }

void PrinterChannel::Close() {
  if (!opened_) return;
  opened_ = false;
  device_.Close();
}

}  // namespace labels::printer
