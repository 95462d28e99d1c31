#pragma once

// The printer bytes of list labels, for the list mode's tests.

#include <array>
#include <string>
#include <vector>

namespace labels::e2e {

using Lines = std::array<std::string, 4>;

// What the printer gets for a label whose lines are shorter than 80.
inline std::string LabelBytes(const Lines& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out + "\r\n\r\n";
}

inline std::string Stream(const std::vector<Lines>& labels) {
  std::string out;
  for (const Lines& label : labels) out += LabelBytes(label);
  return out;
}

}  // namespace labels::e2e
