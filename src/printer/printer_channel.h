#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/print_channel.h"
#include "devices/printer_device.h"

namespace labels::printer {

// The printer as a print channel: opens the device on the first byte,
// writes each byte in its own request, CR LF line ends, wraps after 80
// printable bytes (unless the caller lays out its own lines, as a list on
// the stock does), and raises every failure as a run-time error.
class PrinterChannel : public runtime::PrintChannel {
 public:
  static constexpr int kWidth = 80;
  enum class Wrap { AfterWidth, Never };

  explicit PrinterChannel(devices::PrinterDevice& device, Wrap wrap = Wrap::AfterWidth);

  int Column() const override { return count_ + 1; }
  int Width() const override { return kWidth; }
  void PutByte(std::uint8_t byte) override;
  void PutText(std::string_view text) override;
  void EndLine() override;

  // Hands what the device gathered to the printer; raises its failure.
  void Flush();
  // The orderly end: raises what keeps the printer from having every byte.
  void Finish();

  // ClosePrinter: closes the device if it is open; writes nothing.
  void Close();

 private:
  void Open();
  void RaiseIfFailed(devices::DeviceStatus status) const;
  void Send(std::uint8_t byte);
  void CountByte(std::uint8_t byte);

  devices::PrinterDevice& device_;
  Wrap wrap_;
  bool opened_ = false;
  int count_ = 0;
};

}  // namespace labels::printer
