#pragma once

#include "console/channels.h"
#include "printer/printer_channel.h"

namespace labels::frame {

// The paper copy of the console dialogue: what the screen channel lets
// through goes to the printer, sharing its opening, column and failures.
class PrinterEcho : public console::PaperTap {
 public:
  explicit PrinterEcho(printer::PrinterChannel& printer) : printer_(printer) {}
  void CopyByte(std::uint8_t byte) override { printer_.CopyByte(byte); }

 private:
  printer::PrinterChannel& printer_;
};

}  // namespace labels::frame
