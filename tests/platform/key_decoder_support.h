#pragma once

// Helpers shared by the key decoder's tests.

#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/pc_key.h"

namespace labels::platform {

inline void PrintTo(const KeyEvent& event, std::ostream* os) {
  switch (event.kind) {
    case KeyEvent::Kind::Refused: *os << "Refused"; return;
    case KeyEvent::Kind::Pause: *os << "Pause"; return;
    case KeyEvent::Kind::Key:
      *os << "{" << int{event.key.character} << "," << int{event.key.scan} << "}";
      return;
  }
}

namespace test {

inline KeyEvent Ch(std::uint8_t character) { return KeyEvent{KeyEvent::Kind::Key, PcKey{character, 0}}; }
inline KeyEvent Ext(std::uint8_t scan) { return KeyEvent{KeyEvent::Kind::Key, PcKey{0, scan}}; }
inline KeyEvent Refused() { return KeyEvent{KeyEvent::Kind::Refused, {}}; }
inline KeyEvent Pause() { return KeyEvent{KeyEvent::Kind::Pause, {}}; }
inline const KeyEvent kEsc = Ch(27);

// All the keys the bytes give once the Esc delay has passed after them.
inline std::vector<KeyEvent> Decode(std::string_view bytes, bool utf8 = true) {
  KeyDecoder decoder(utf8);
  std::vector<KeyEvent> out;
  decoder.Feed(bytes, out);
  decoder.Tick(decoder.escape_delay_ms(), out);
  return out;
}

}  // namespace test
}  // namespace labels::platform
