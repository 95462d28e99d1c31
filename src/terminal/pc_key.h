#pragma once

#include <cstdint>

namespace labels::terminal {

// A key as the PC keyboard reports it: character code and scan code.
// Character code 0 marks an extended key, identified by its scan code.
struct PcKey {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  friend bool operator==(PcKey, PcKey) = default;
};

// What the keyboard layer hands up: a key, a terminal key that has no
// code page 437 byte (refused with the bell), or the pause key, which the
// console takes for itself.
struct KeyEvent {
  enum class Kind : std::uint8_t { Key, Refused, Pause };
  Kind kind = Kind::Key;
  PcKey key{};
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Scan codes of the extended keys, as the PC keyboard reports them. Runs of
// keys (the F-keys with a modifier, the Alt letter rows, Alt-1 to Alt-0)
// are named by their first key and counted from it.
namespace scan {
inline constexpr std::uint8_t kCtrl2 = 3;  // Ctrl-Space (NUL) stands for it
inline constexpr std::uint8_t kAltBackspace = 14;
inline constexpr std::uint8_t kBackTab = 15;  // Shift-Tab
inline constexpr std::uint8_t kAltQ = 16;     // Alt-Q to Alt-P: 16 to 25
inline constexpr std::uint8_t kAltP = 25;
inline constexpr std::uint8_t kAltBracket = 26;
inline constexpr std::uint8_t kAltEnter = 28;
inline constexpr std::uint8_t kAltA = 30;  // Alt-A to Alt-L: 30 to 38
inline constexpr std::uint8_t kAltL = 38;
inline constexpr std::uint8_t kAltSemicolon = 39;
inline constexpr std::uint8_t kAltZ = 44;  // Alt-Z to Alt-M: 44 to 50
inline constexpr std::uint8_t kAltX = 45;
inline constexpr std::uint8_t kAltM = 50;
inline constexpr std::uint8_t kF1 = 59;  // F1 to F10: 59 to 68
inline constexpr std::uint8_t kF10 = 68;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kBegin = 76;  // keypad 5 without Num Lock
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kIns = 82;
inline constexpr std::uint8_t kDel = 83;
inline constexpr std::uint8_t kShiftF1 = 84;  // to Shift-F10: 93
inline constexpr std::uint8_t kCtrlF1 = 94;   // to Ctrl-F10: 103
inline constexpr std::uint8_t kAltF1 = 104;   // to Alt-F10: 113
inline constexpr std::uint8_t kAltF10 = 113;
inline constexpr std::uint8_t kCtrlPrtSc = 114;  // Alt-P stands for it
inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117;
inline constexpr std::uint8_t kCtrlPgDn = 118;
inline constexpr std::uint8_t kCtrlHome = 119;
inline constexpr std::uint8_t kAlt1 = 120;  // Alt-1 to Alt-9: 120 to 128
inline constexpr std::uint8_t kAlt0 = 129;
inline constexpr std::uint8_t kAltMinus = 130;
inline constexpr std::uint8_t kAltEquals = 131;
inline constexpr std::uint8_t kCtrlPgUp = 132;
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
inline constexpr std::uint8_t kShiftF11 = 135;
inline constexpr std::uint8_t kShiftF12 = 136;
inline constexpr std::uint8_t kCtrlF11 = 137;
inline constexpr std::uint8_t kCtrlF12 = 138;
inline constexpr std::uint8_t kAltF11 = 139;
inline constexpr std::uint8_t kAltF12 = 140;
inline constexpr std::uint8_t kCtrlUp = 141;
inline constexpr std::uint8_t kCtrlBegin = 143;
inline constexpr std::uint8_t kCtrlDown = 145;
inline constexpr std::uint8_t kCtrlIns = 146;
inline constexpr std::uint8_t kCtrlDel = 147;
inline constexpr std::uint8_t kAltHome = 151;
inline constexpr std::uint8_t kAltUp = 152;
inline constexpr std::uint8_t kAltPgUp = 153;
inline constexpr std::uint8_t kAltLeft = 155;
inline constexpr std::uint8_t kAltRight = 157;
inline constexpr std::uint8_t kAltEnd = 159;
inline constexpr std::uint8_t kAltDown = 160;
inline constexpr std::uint8_t kAltPgDn = 161;
inline constexpr std::uint8_t kAltIns = 162;
inline constexpr std::uint8_t kAltDel = 163;
}  // namespace scan

}  // namespace labels::terminal
