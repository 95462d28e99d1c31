#include "options/startup_checks.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace labels::options {
namespace {

constexpr int kLongestEscapeDelayMs = 5000;

// Types that cannot place the cursor, erase or show attributes as the
// renderer's sequences ask: a dumb line, an editor's shell buffer, the
// VT52, glass and paper teletypes.
constexpr std::array<std::string_view, 9> kUnfitTerminals{
    "dumb", "unknown", "emacs", "vt52", "glasstty", "tty33", "tty37", "tty43", "lpr"};

const char* SetValue(const system::EnvironmentLookup& lookup, const char* name) {
  const char* value = lookup(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

std::string Refusal(const char* name, const char* value, const char* unit) {
  return std::string(name) + ": '" + value + "' is not a number of " + unit;
}

}  // namespace

// ESCDELAY is shared with every curses program, which takes any whole
// number: a long delay set for those is shortened here, not refused.
std::optional<int> ParseEscapeDelay(std::string_view milliseconds) {
  int value = -1;
  const char* end = milliseconds.data() + milliseconds.size();
  const auto [stop, error] = std::from_chars(milliseconds.data(), end, value);
  if (milliseconds.empty() || milliseconds.front() == '-' || stop != end) return std::nullopt;
  if (error == std::errc::result_out_of_range) return kLongestEscapeDelayMs;
  if (error != std::errc{}) return std::nullopt;
  return std::clamp(value, 1, kLongestEscapeDelayMs);
}

SettingsReading ReadEnvironmentSettings(const system::EnvironmentLookup& lookup) {
  SettingsReading reading;
  EnvironmentSettings& settings = reading.settings;
  if (const char* path = SetValue(lookup, "LABELS_PRINTER")) settings.printer.path = path;
  if (const char* limit = SetValue(lookup, "LABELS_PRINTER_TIMEOUT")) {
    const std::optional<std::chrono::milliseconds> parsed = devices::ParseNotReadyLimit(limit);
    if (!parsed) return {settings, Refusal("LABELS_PRINTER_TIMEOUT", limit, "seconds")};
    settings.printer.not_ready_limit = *parsed;
  }
  if (const char* delay = SetValue(lookup, "ESCDELAY")) {
    const std::optional<int> parsed = ParseEscapeDelay(delay);
    if (!parsed) return {settings, Refusal("ESCDELAY", delay, "milliseconds")};
    settings.escape_delay_ms = *parsed;
  }
  return reading;
}

std::string ScreenRefusal(const char* term) {
  if (term == nullptr || *term == '\0') return {};
  for (std::string_view unfit : kUnfitTerminals) {
    if (unfit == term) return "TERM=" + std::string(term) + " cannot show the label screen";
  }
  return {};
}

bool DescriptorsLeft(int count) {
  std::vector<system::FileDescriptor> probes;
  for (int i = 0; i < count; ++i) {
    int copy = -1;
    for (int fd = 0; fd <= 2 && copy < 0; ++fd) copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return false;
    probes.emplace_back(copy);
  }
  return true;
}

}  // namespace labels::options
