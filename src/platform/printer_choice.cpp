/*
 * Picks the printer device from the form of the configured path: the socket scheme first, then a
 * spooler queue, and a local device for whatever neither claims.
 */
#include "platform/printer_choice.h"

#include "platform/cups_printer.h"
#include "platform/socket_printer.h"

namespace labels::platform {

std::unique_ptr<PrinterDevice> ChoosePrinter(const PrinterSettings& settings, SignalWait& signals) {
  if (settings.path.starts_with(kSocketScheme)) {
    return std::make_unique<SocketPrinter>(ParseSocketPrinter(settings.path),
                                           settings.not_ready_limit, signals);
  }
  // An empty result means the path names no queue, and falls through to LinuxPrinter.
  if (std::optional<SpoolerQueue> queue = ParseSpoolerQueue(settings.path)) {
    return std::make_unique<CupsPrinter>(std::move(*queue), settings.not_ready_limit, signals);
  }
  return std::make_unique<LinuxPrinter>(settings.path, settings.not_ready_limit, signals);
}

}  // namespace labels::platform
