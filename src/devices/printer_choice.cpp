/*
 * Picks the printer class from the settings: the socket prefix is tried first, then a spooler
 * queue, then serial settings, and whatever is left is opened as a plain path.
 */
#include "devices/printer_choice.h"

#include "devices/cups_printer.h"
#include "devices/socket_printer.h"

namespace labels::devices {

std::unique_ptr<PrinterDevice> ChoosePrinter(const PrinterSettings& settings, system::SignalWait& signals) {
  if (settings.path.starts_with(kSocketScheme)) {
    return std::make_unique<SocketPrinter>(std::string_view(settings.path),
                                           settings.not_ready_limit, signals);
  }
  if (std::optional<SpoolerQueue> queue = ParseSpoolerQueue(settings.path)) {
    return std::make_unique<CupsPrinter>(std::move(*queue), settings.not_ready_limit, signals);
  }
  // The path comes from the serial settings here, not from settings.path, and the line settings go
  // along with it.
  if (settings.serial) {
    return std::make_unique<PathPrinter>(settings.serial->path, settings.not_ready_limit, signals,
                                         settings.serial);
  }
  return std::make_unique<PathPrinter>(settings.path, settings.not_ready_limit, signals);
}

}  // namespace labels::devices
