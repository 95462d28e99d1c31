/*
 * Builds key events at compile time from a character code and a scan code, one of them left 0, so
 * that tests can script keys or compare against them.
 */
#pragma once

// Keys as the keyboard layer hands them up, for key scripts and tables.

#include <cstdint>

#include "platform/pc_key.h"

namespace labels::testing {

// The scan code stays 0, so typing a character through FakeKeyboardPort gives the same event as
// the named key: "\r" is kEnter.
constexpr platform::KeyEvent Ch(std::uint8_t character) {
  return {platform::KeyEvent::Kind::Key, {character, 0}};
}
// Character 0 marks a key known only by its scan code; Ext(0) would equal Ch(0), which is
// kCtrlBreak.
constexpr platform::KeyEvent Ext(std::uint8_t scan_code) {
  return {platform::KeyEvent::Kind::Key, {0, scan_code}};
}
// Carries no key of its own: the kind alone tells it from Pause, so check that before the codes.
constexpr platform::KeyEvent Refused() { return {platform::KeyEvent::Kind::Refused, {}}; }
constexpr platform::KeyEvent Pause() { return {platform::KeyEvent::Kind::Pause, {}}; }

// The keys the scripts name, each named once.
namespace keys {
inline constexpr platform::KeyEvent kHome = Ext(platform::scan::kHome);
inline constexpr platform::KeyEvent kEnd = Ext(platform::scan::kEnd);
inline constexpr platform::KeyEvent kIns = Ext(platform::scan::kIns);
inline constexpr platform::KeyEvent kDel = Ext(platform::scan::kDel);
inline constexpr platform::KeyEvent kLeft = Ext(platform::scan::kLeft);
inline constexpr platform::KeyEvent kRight = Ext(platform::scan::kRight);
inline constexpr platform::KeyEvent kCtrlLeft = Ext(platform::scan::kCtrlLeft);
inline constexpr platform::KeyEvent kCtrlRight = Ext(platform::scan::kCtrlRight);
inline constexpr platform::KeyEvent kCtrlEnd = Ext(platform::scan::kCtrlEnd);
inline constexpr platform::KeyEvent kAltP = Ext(platform::scan::kCtrlPrtSc);
inline constexpr platform::KeyEvent kCtrlBreak = Ch(0);  // both codes 0
inline constexpr platform::KeyEvent kCtrlC = Ch(3);
inline constexpr platform::KeyEvent kBackspace = Ch(8);
inline constexpr platform::KeyEvent kTab = Ch(9);
// A "\n" in typed text is this key, not kEnter, which is 13.
inline constexpr platform::KeyEvent kCtrlJ = Ch(10);
inline constexpr platform::KeyEvent kEnter = Ch(13);
inline constexpr platform::KeyEvent kCtrlT = Ch(20);
inline constexpr platform::KeyEvent kEsc = Ch(27);
}  // namespace keys

}  // namespace labels::testing
