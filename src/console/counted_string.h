#pragma once

#include <string>
#include <string_view>

namespace labels::console {

// A string of 8-bit bytes with its length; none in this program is longer
// than 255 bytes.
using CountedString = std::string;

// Only a-z change, to A-Z.
inline CountedString UpperCase(std::string_view text) {
  CountedString out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace labels::console
