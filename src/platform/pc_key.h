#pragma once

#include <cstdint>

namespace labels::platform {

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

// Scan codes the terminal mapping gives that have no key of their own.
inline constexpr std::uint8_t kScanCtrlPrtSc = 114;  // Alt-P stands for it
inline constexpr std::uint8_t kScanCtrl2 = 3;        // Ctrl-Space (NUL)

}  // namespace labels::platform
