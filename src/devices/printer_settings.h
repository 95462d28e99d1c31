#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "devices/serial_line.h"

namespace labels::devices {

// Where the printer is and how long it may take no byte before it counts as
// not ready.
struct PrinterSettings {
  static constexpr std::string_view kDefaultPath = "/dev/lp0";
  static constexpr std::chrono::milliseconds kDefaultLimit{30'000};
  // Longer values are taken for typing mistakes.
  static constexpr std::chrono::milliseconds kLongestLimit{86'400'000};

  std::string path{kDefaultPath};  // as the user named it
  std::chrono::milliseconds not_ready_limit = kDefaultLimit;
  bool named = false;  // by LABELS_PRINTER, not the default
  // When path is a serial: name, what it says, checked.
  std::optional<SerialLine> serial{};
};

}  // namespace labels::devices
