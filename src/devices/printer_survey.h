#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "devices/cups_printer.h"

namespace labels::devices {

// A printer's maker and model as its IEEE 1284 device ID names them
// ("MFG:EPSON;CMD:ESCP;MDL:LX-350;CLS:PRINTER;"); empty where it does not.
struct DeviceIdentity {
  std::string maker;
  std::string model;
  friend bool operator==(const DeviceIdentity&, const DeviceIdentity&) = default;
};

DeviceIdentity ParseDeviceId(std::string_view id);

// The ID in the answer of the USB printer class' GET_DEVICE_ID request:
// two bytes of length, most significant first, that count themselves.
std::string_view DeviceIdOfAnswer(std::string_view answer);

// Something LABELS_PRINTER can name on this machine.
struct FoundPrinter {
  enum class Kind { Usb, Parallel, Serial, Spooler };
  Kind kind;
  std::string value;   // as LABELS_PRINTER takes it
  std::string detail;  // "EPSON LX-350", "UART", "idle, the default"; may be empty
  friend bool operator==(const FoundPrinter&, const FoundPrinter&) = default;
};

// A spooler's queue as LABELS_PRINTER names it: "cups:NAME", with its
// state ("idle, the default").
FoundPrinter FoundQueue(const SpoolerListing& queue);

// Which printer a run would use now: LABELS_PRINTER, or the default.
struct PrinterInUse {
  std::string value;
  bool from_environment = false;
};

// The answer of --printers: one line each, the value first, then the
// printer a run would use.
std::string DescribePrinters(const std::vector<FoundPrinter>& found, const PrinterInUse& in_use);

}  // namespace labels::devices
