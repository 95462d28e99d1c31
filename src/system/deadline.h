#pragma once

#include <algorithm>
#include <chrono>
#include <climits>

namespace labels::system {

// What is left until the deadline, as a poll() time-out: rounded up, so
// that a wait never ends just before it, and 0 once it has passed.
inline int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

}  // namespace labels::system
