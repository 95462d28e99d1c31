#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/print_channel.h"
#include "devices/printer_device.h"

namespace labels::printer {

// When the gathered bytes go to the device.
enum class SendPoint {
  // At the end of each print statement: an error report names the
  // statement whose bytes the printer refused, at the moment it ends.
  EachStatement,
  // In blocks of kBlockBytes, at the end of the statement that fills one,
  // and before a wait or the end: the list mode.
  Blocks,
};

// The printer as a print channel: opens the device on the first byte, CR
// LF line ends, wraps after 80 printable bytes (unless the caller lays out
// its own lines, as a list on the stock does), and raises every failure
// as a run-time error. The bytes of a print statement go to the device in
// one write; a failure leaves exactly the bytes before the refused one on
// the printer.
class PrinterChannel : public runtime::PrintChannel {
 public:
  static constexpr int kWidth = 80;
  static constexpr std::size_t kBlockBytes = 64 * 1024;
  enum class Wrap { AfterWidth, Never };

  explicit PrinterChannel(devices::PrinterDevice& device,
                          SendPoint send_point = SendPoint::EachStatement,
                          Wrap wrap = Wrap::AfterWidth);

  int Column() const override { return count_ + 1; }
  int Width() const override { return kWidth; }
  void PutByte(std::uint8_t byte) override;
  void PutText(std::string_view text) override;
  void EndLine() override;
  void EndStatement() override;

  // A byte of the paper copy: to the device at once, as the screen byte
  // it copies was written.
  void CopyByte(std::uint8_t byte);

  // Hands what was gathered, here and in the device, to the printer;
  // raises its failure.
  void Flush();
  // The orderly end: raises what keeps the printer from having every byte.
  void Finish();

  // ClosePrinter: closes the device if it is open; writes nothing.
  void Close();

  // Since the open: the bytes put on the channel, and those the device took.
  std::uint64_t BytesPut() const { return taken_ + gathered_.size(); }
  std::uint64_t BytesTaken() const { return taken_; }

 private:
  void Open();
  void RaiseIfFailed(devices::DeviceStatus status) const;
  void Gather(std::uint8_t byte);
  void Send();
  void CountByte(std::uint8_t byte);

  devices::PrinterDevice& device_;
  SendPoint send_point_;
  Wrap wrap_;
  bool opened_ = false;
  int count_ = 0;
  std::string gathered_;
  std::uint64_t taken_ = 0;
};

}  // namespace labels::printer
