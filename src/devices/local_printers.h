#pragma once

#include <string>
#include <vector>

#include "devices/printer_survey.h"

namespace labels::devices {

// Where the device nodes and the kernel's device tree are; tests put up
// trees of their own.
struct DeviceTree {
  std::string dev = "/dev";
  std::string sys = "/sys";
};

// The printers attached to this machine: USB printers (/dev/usb/lp*, with
// the maker and model their device ID gives), parallel ports (/dev/lp*)
// with a port behind them, and serial lines with a UART or a USB adapter
// behind them. A printer that another program holds open is listed too.
std::vector<FoundPrinter> FindLocalPrinters(const DeviceTree& tree = {});

}  // namespace labels::devices
