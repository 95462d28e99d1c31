#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace labels::devices {

// Where the printer is and how long it may take no byte before it counts as
// not ready.
struct PrinterSettings {
  static constexpr std::string_view kDefaultPath = "/dev/lp0";
  static constexpr std::chrono::milliseconds kDefaultLimit{30'000};
  // Longer values are taken for typing mistakes.
  static constexpr std::chrono::milliseconds kLongestLimit{86'400'000};

  std::string path{kDefaultPath};
  std::chrono::milliseconds not_ready_limit = kDefaultLimit;
};

}  // namespace labels::devices
