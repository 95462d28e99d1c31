/*
 * Builds constant key events for scripts and expected-value tables. A key carries two codes, a
 * character and a scan code, and the two key builders each fill one and zero the other; the named
 * constants are made through them.
 */
#pragma once

// Keys as the keyboard layer hands them up, for key scripts and tables.

#include <cstdint>

#include "terminal/pc_key.h"

namespace labels::testing {

constexpr terminal::KeyEvent Ch(std::uint8_t character) {
  return {terminal::KeyEvent::Kind::Key, {character, 0}};
}
// The zero character marks a key that has no character, so the scan code alone tells such keys
// apart.
constexpr terminal::KeyEvent Ext(std::uint8_t scan_code) {
  return {terminal::KeyEvent::Kind::Key, {0, scan_code}};
}
// The key part stays at its defaults here, so a reader must look at the kind before the codes.
constexpr terminal::KeyEvent Refused() { return {terminal::KeyEvent::Kind::Refused, {}}; }
constexpr terminal::KeyEvent Pause() { return {terminal::KeyEvent::Kind::Pause, {}}; }

// The keys the scripts name, each named once.
namespace keys {
inline constexpr terminal::KeyEvent kHome = Ext(terminal::scan::kHome);
inline constexpr terminal::KeyEvent kEnd = Ext(terminal::scan::kEnd);
inline constexpr terminal::KeyEvent kIns = Ext(terminal::scan::kIns);
inline constexpr terminal::KeyEvent kDel = Ext(terminal::scan::kDel);
inline constexpr terminal::KeyEvent kLeft = Ext(terminal::scan::kLeft);
inline constexpr terminal::KeyEvent kRight = Ext(terminal::scan::kRight);
inline constexpr terminal::KeyEvent kCtrlLeft = Ext(terminal::scan::kCtrlLeft);
inline constexpr terminal::KeyEvent kCtrlRight = Ext(terminal::scan::kCtrlRight);
inline constexpr terminal::KeyEvent kCtrlEnd = Ext(terminal::scan::kCtrlEnd);
inline constexpr terminal::KeyEvent kAltP = Ext(terminal::scan::kCtrlPrtSc);
inline constexpr terminal::KeyEvent kCtrlBreak = Ch(0);  // both codes 0
inline constexpr terminal::KeyEvent kCtrlC = Ch(3);
inline constexpr terminal::KeyEvent kBackspace = Ch(8);
inline constexpr terminal::KeyEvent kTab = Ch(9);
// Code 10 is also '\n', so a newline in text passed to Ch character by character gives this key,
// not kEnter, which is 13 ('\r').
inline constexpr terminal::KeyEvent kCtrlJ = Ch(10);
inline constexpr terminal::KeyEvent kEnter = Ch(13);
inline constexpr terminal::KeyEvent kCtrlT = Ch(20);
inline constexpr terminal::KeyEvent kEsc = Ch(27);
}  // namespace keys

}  // namespace labels::testing
