#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "devices/printer_settings.h"
#include "terminal/linux_session.h"

namespace labels::options {

// The program's own settings from the environment: the one place that
// reads it. An unset or empty variable gives the default.
// Looks a variable up like getenv: null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// Where the printer is: a path, socket://HOST[:PORT], cups:QUEUE.
inline constexpr std::string_view kPrinterVariable = "LABELS_PRINTER";

struct EnvironmentSettings {
  devices::PrinterSettings printer;   // LABELS_PRINTER, LABELS_PRINTER_TIMEOUT
  terminal::SessionSettings session;  // TERM, LINES, COLUMNS, ESCDELAY
  std::optional<std::string> no87;    // NO87, set even when empty
};

struct SettingsReading {
  EnvironmentSettings settings;
  // Why a value is refused ("NAME: 'value' is not ..."); empty when all are
  // taken.
  std::string refusal;
};

// Every setting read and checked in one place, before anything is touched.
SettingsReading ReadEnvironmentSettings(const EnvironmentLookup& lookup);

// The not-ready limit from seconds: a decimal number above 0 and at most a
// day, fractions allowed ("0.3"), at least a millisecond; else nothing.
std::optional<std::chrono::milliseconds> ParseNotReadyLimit(std::string_view seconds);

// ESCDELAY: whole milliseconds; more than 5000 counts as 5000, and 0 as 1,
// which still lets the next key decide.
std::optional<int> ParseEscapeDelay(std::string_view milliseconds);

// Why a terminal of this type (the value of TERM, empty when unset) cannot
// show the screen, or empty. Without TERM, an ANSI terminal is assumed.
std::string ScreenRefusal(std::string_view term);

// sysexits.h: the system lacks what the run needs.
inline constexpr int kStartupFailed = 71;

// The printer and what it needs (a network printer's socket and name
// lookup) and the controlling terminal, beyond the standard three.
inline constexpr int kDescriptorsForTheRun = 4;

// What must hold before a run starts: the descriptors it will open
// (descriptors_left answers for a count), and the settings from the
// environment. status is 0 when the run may start; otherwise refusal is
// the line for standard error, without the program name.
struct StartupCheck {
  EnvironmentSettings settings;
  std::string refusal;
  int status = 0;
};
StartupCheck CheckStartup(const EnvironmentLookup& lookup,
                          const std::function<bool(int count)>& descriptors_left);

// The screen is shown on a terminal unless both streams are redirected:
// why TERM cannot show it, or empty.
std::string ScreenRefusalFor(const EnvironmentSettings& settings, bool input_redirected,
                             bool output_redirected);

}  // namespace labels::options
