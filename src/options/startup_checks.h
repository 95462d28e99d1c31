#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "system/linux_io.h"
#include "devices/path_printer.h"

namespace labels::options {

// The program's own settings from the environment. An unset or empty
// variable gives the default.
struct EnvironmentSettings {
  static constexpr int kDefaultEscapeDelayMs = 100;

  devices::PrinterSettings printer;  // LABELS_PRINTER, LABELS_PRINTER_TIMEOUT
  int escape_delay_ms = kDefaultEscapeDelayMs;  // ESCDELAY
};

struct SettingsReading {
  EnvironmentSettings settings;
  // Why a value is refused ("NAME: 'value' is not ..."); empty when all are
  // taken.
  std::string refusal;
};

// Every setting read and checked in one place, before anything is touched.
SettingsReading ReadEnvironmentSettings(const system::EnvironmentLookup& lookup);

// ESCDELAY: whole milliseconds; more than 5000 counts as 5000, and 0 as 1,
// which still lets the next key decide.
std::optional<int> ParseEscapeDelay(std::string_view milliseconds);

// Why a terminal of this type (the value of TERM, null when unset) cannot
// show the screen, or empty. Without TERM, an ANSI terminal is assumed.
std::string ScreenRefusal(const char* term);

// Whether the process can open `count` more descriptors now: the printer
// and what it needs, and the controlling terminal, are opened later.
bool DescriptorsLeft(int count);

}  // namespace labels::options
