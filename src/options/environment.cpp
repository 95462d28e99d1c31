/*
 * Reads the run's settings from the environment through a lookup function and refuses a value it
 * cannot use, with a line that says why. CheckStartup asks for free descriptors first, then reads
 * the settings, and turns a failure into an exit status. The number parsers return nothing for bad
 * text, and ReadEnvironmentSettings makes the refusal that names the variable. ScreenRefusalFor
 * stands apart, to be asked with settings already read.
 */
#include "options/environment.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <variant>

#include "options/options.h"
#include "text/quoting.h"

namespace labels::options {
namespace {

constexpr int kLongestEscapeDelayMs = 5000;

// Types that cannot place the cursor, erase or show attributes as the
// renderer's sequences ask: a dumb line, an editor's shell buffer, the
// VT52, glass and paper teletypes.
constexpr std::array<std::string_view, 9> kUnfitTerminals{
    "dumb", "unknown", "emacs", "vt52", "glasstty", "tty33", "tty37", "tty43", "lpr"};

const char* SetValue(const EnvironmentLookup& lookup, const char* name) {
  const char* value = lookup(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

std::string Refusal(const char* name, const char* value, const char* unit) {
  return std::string(name) + ": " + text::InQuotes(value) + " is not a number of " + unit;
}

}  // namespace

// ESCDELAY is shared with every curses program, which takes any whole
// number: a long delay set for those is shortened here, not refused.
std::optional<int> ParseEscapeDelay(std::string_view milliseconds) {
  int value = -1;
  const char* end = milliseconds.data() + milliseconds.size();
  const auto [stop, error] = std::from_chars(milliseconds.data(), end, value);
  // from_chars takes a minus and moves past all the digits even when they overflow. So "50ms" and
  // "-99999999999" are refused here, while "99999999999" goes on to the range test and becomes
  // 5000.
  if (milliseconds.empty() || milliseconds.front() == '-' || stop != end) return std::nullopt;
  if (error == std::errc::result_out_of_range) return kLongestEscapeDelayMs;
  if (error != std::errc{}) return std::nullopt;
  return std::clamp(value, 1, kLongestEscapeDelayMs);
}

std::optional<std::chrono::milliseconds> ParseNotReadyLimit(std::string_view seconds) {
  double value = 0;
  const char* end = seconds.data() + seconds.size();
  const auto [stop, error] =
      std::from_chars(seconds.data(), end, value, std::chars_format::fixed);
  // The fixed format stops "1e3" at the 'e', short of the end. "inf" and "nan" do parse, hence
  // isfinite.
  if (error != std::errc{} || stop != end || !std::isfinite(value) || value <= 0) {
    return std::nullopt;
  }
  // The range is tested after rounding, and on the double, since converting one too large for
  // int64 is undefined. "0.3" gives 300; "0.0004" rounds to 0 and is refused.
  const double milliseconds = std::round(value * 1000);
  if (milliseconds < 1 ||
      milliseconds > static_cast<double>(devices::PrinterSettings::kLongestLimit.count())) {
    return std::nullopt;
  }
  return std::chrono::milliseconds{static_cast<std::int64_t>(milliseconds)};
}

SettingsReading ReadEnvironmentSettings(const EnvironmentLookup& lookup) {
  SettingsReading reading;
  EnvironmentSettings& settings = reading.settings;
  if (const char* path = SetValue(lookup, kPrinterVariable.data())) {
    settings.printer.path = path;
    settings.printer.named = true;
  }
  // An empty result leaves serial alone; otherwise it holds either the line's settings or a
  // refusal, which ends the reading.
  if (const auto serial = devices::ParseSerialLine(settings.printer.path)) {
    if (const auto* refused = std::get_if<devices::SerialLineRefusal>(&*serial)) {
      return {settings, std::string(kPrinterVariable) + ": " + refused->reason};
    }
    settings.printer.serial = std::get<devices::SerialLine>(*serial);
  }
  if (const char* limit = SetValue(lookup, "LABELS_PRINTER_TIMEOUT")) {
    const std::optional<std::chrono::milliseconds> parsed = ParseNotReadyLimit(limit);
    if (!parsed) return {settings, Refusal("LABELS_PRINTER_TIMEOUT", limit, "seconds")};
    settings.printer.not_ready_limit = *parsed;
  }
  if (const char* delay = SetValue(lookup, "ESCDELAY")) {
    const std::optional<int> parsed = ParseEscapeDelay(delay);
    if (!parsed) return {settings, Refusal("ESCDELAY", delay, "milliseconds")};
    settings.session.escape_delay_ms = *parsed;
  }
  if (const char* term = SetValue(lookup, "TERM")) settings.session.term = term;
  if (const char* lines = SetValue(lookup, "LINES")) settings.session.size.lines = lines;
  if (const char* columns = SetValue(lookup, "COLUMNS")) settings.session.size.columns = columns;
  // Asked for directly, not through SetValue, which would turn an empty NO87 into an unset one.
  if (const char* no87 = lookup("NO87")) settings.no87 = no87;
  return reading;
}

std::string ScreenRefusal(std::string_view term) {
  // An empty TERM matches no entry and so passes.
  for (std::string_view unfit : kUnfitTerminals) {
    if (unfit == term) return "TERM=" + std::string(term) + " cannot show the label screen";
  }
  return {};
}

StartupCheck CheckStartup(const EnvironmentLookup& lookup,
                          const std::function<bool(int count)>& descriptors_left) {
  if (!descriptors_left(kDescriptorsForTheRun)) {
    return {{}, "too few file descriptors: the run needs " + std::to_string(kDescriptorsForTheRun) +
                    " beyond the standard three (ulimit -n)",
            kStartupFailed};
  }
  const SettingsReading reading = ReadEnvironmentSettings(lookup);
  // After a refusal the settings read so far are dropped, and the caller gets the defaults.
  if (!reading.refusal.empty()) return {{}, reading.refusal, kUsageStatus};
  return {reading.settings, {}, 0};
}

std::string ScreenRefusalFor(const EnvironmentSettings& settings, bool input_redirected,
                             bool output_redirected) {
  if (input_redirected && output_redirected) return {};
  return ScreenRefusal(settings.session.term);
}

}  // namespace labels::options
