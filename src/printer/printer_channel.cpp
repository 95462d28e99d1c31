/*
 * Collects printed bytes in gathered_, keeps the print column in count_, and hands the bytes to
 * the device when a statement, a copied byte, a flush or the end calls for it. PutByte handles
 * control bytes and the byte that wraps, while PutText appends printable runs directly. Send does
 * the writing, and a device status other than Ok leaves as a RunTimeError.
 */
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
    // The cast is the whole translation, which is why the static_asserts above must hold: Timeout
    // becomes error 24.
    runtime::RaiseError(static_cast<runtime::MessageKey>(status), DiagnosticFor(device_.Failure()));
  }
}

PrinterChannel::PrinterChannel(devices::PrinterDevice& device, SendPoint send_point, Wrap wrap)
    : device_(device), send_point_(send_point), wrap_(wrap) {}

void PrinterChannel::Open() {
  RaiseIfFailed(device_.Open());
  // Set after the device has opened, so that a failed open is tried again at the next byte.
  opened_ = true;
}

// One write, unless a signal cut it short: then the rest again, which
// meets the signal. What the device did not take is dropped: the run
// stops at the failure.
void PrinterChannel::Send() {
  std::size_t sent = 0;
  while (sent < gathered_.size()) {
    const devices::WriteResult result = device_.Write(
        {reinterpret_cast<const std::uint8_t*>(gathered_.data()) + sent, gathered_.size() - sent});
    sent += result.taken;
    // Counted before the status is looked at, so BytesTaken includes the part of a failed write
    // that the device accepted.
    taken_ += result.taken;
    if (result.status != devices::DeviceStatus::Ok) {
      // Must come before the raise, which throws; otherwise a later Flush or Finish would offer
      // the refused bytes again.
      gathered_.clear();
      RaiseIfFailed(result.status);
    }
  }
  gathered_.clear();
}

void PrinterChannel::Gather(std::uint8_t byte) { gathered_.push_back(static_cast<char>(byte)); }

void PrinterChannel::CountByte(std::uint8_t byte) {
  // Control bytes other than CR and backspace leave the column alone, and a backspace at the
  // line's start does not take it below 0.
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
  Gather(byte);
  if (byte == kCarriageReturn) Gather(kLineFeed);
  // The 80th printable byte brings count_ to 80 and ends the line at once, without waiting for
  // another byte.
  if (wrap_ == Wrap::AfterWidth && byte >= 0x20 && count_ >= kWidth) {
    count_ = 0;
    Gather(kCarriageReturn);
    Gather(kLineFeed);
  }
}

// A run of printable bytes that ends before the wrap goes in at once.
void PrinterChannel::PutText(std::string_view text) {
  while (!text.empty()) {
    // At count_ 70 the room is 9, which leaves the 80th byte to PutByte and its wrap. With
    // Wrap::Never count_ can pass 79; the negative difference then converts to a huge room and the
    // run has no width limit.
    const std::size_t room = static_cast<std::size_t>(kWidth - 1 - count_);
    std::size_t run = 0;
    while (run < text.size() && run < room && static_cast<std::uint8_t>(text[run]) >= 0x20) ++run;
    if (run == 0) {
      PutByte(static_cast<std::uint8_t>(text.front()));
      text.remove_prefix(1);
      continue;
    }
    // A run bypasses PutByte, so the opening on the first byte has to be repeated here.
    if (!opened_) Open();
    gathered_.append(text.substr(0, run));
    count_ += static_cast<int>(run);
    text.remove_prefix(run);
  }
}

void PrinterChannel::EndLine() { PutByte(kCarriageReturn); }

void PrinterChannel::EndStatement() {
  // The size is tested between statements, so a block may exceed kBlockBytes: 65,530 bytes plus an
  // 82-byte line go out as 65,612.
  if (send_point_ == SendPoint::EachStatement || gathered_.size() >= kBlockBytes) Send();
}

void PrinterChannel::CopyByte(std::uint8_t byte) {
  PutByte(byte);
  Send();
}

void PrinterChannel::Flush() {
  // With nothing printed yet there is nothing to flush, and the device stays unopened.
  if (!opened_) return;
  Send();
  RaiseIfFailed(device_.Flush());
}

void PrinterChannel::Finish() {
  if (!opened_) return;
  Send();
  RaiseIfFailed(device_.Finish());
}

void PrinterChannel::Close() {
  gathered_.clear();
  if (!opened_) return;
  opened_ = false;
  device_.Close();
}

}  // namespace labels::printer
