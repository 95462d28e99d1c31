#pragma once

#include <memory>

#include "system/linux_io.h"
#include "devices/path_printer.h"
#include "devices/printer_device.h"

namespace labels::devices {

// The device that LABELS_PRINTER names: socket://HOST[:PORT] for a print
// server, cups:QUEUE, cups: (the default destination), ipp://... or
// ipps://... for the spooler, serial:PATH?... (as settings.serial says)
// for a serial line, a path for anything else.
std::unique_ptr<PrinterDevice> ChoosePrinter(const PrinterSettings& settings, system::SignalWait& signals);

}  // namespace labels::devices
