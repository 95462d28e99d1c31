#pragma once

// Keys as the keyboard layer hands them up, for key scripts and tables.

#include <cstdint>

#include "platform/pc_key.h"

namespace labels::testing {

constexpr platform::KeyEvent Ch(std::uint8_t character) {
  return {platform::KeyEvent::Kind::Key, {character, 0}};
}
constexpr platform::KeyEvent Ext(std::uint8_t scan_code) {
  return {platform::KeyEvent::Kind::Key, {0, scan_code}};
}
constexpr platform::KeyEvent Refused() { return {platform::KeyEvent::Kind::Refused, {}}; }
constexpr platform::KeyEvent Pause() { return {platform::KeyEvent::Kind::Pause, {}}; }

}  // namespace labels::testing
