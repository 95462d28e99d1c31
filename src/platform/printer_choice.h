#pragma once

#include <memory>

#include "platform/linux_io.h"
#include "platform/linux_printer.h"
#include "platform/printer_device.h"

namespace labels::platform {

// The device that LABELS_PRINTER names: socket://HOST[:PORT] for a print
// server, cups:QUEUE, cups: (the default destination), ipp://... or
// ipps://... for the spooler, a path for anything else.
std::unique_ptr<PrinterDevice> ChoosePrinter(const PrinterSettings& settings, SignalWait& signals);

}  // namespace labels::platform
