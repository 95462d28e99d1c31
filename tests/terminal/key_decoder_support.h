#pragma once

// Helpers shared by the key decoder's tests.

#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

#include "fakes/pc_keys.h"
#include "terminal/key_decoder.h"
#include "terminal/pc_key.h"

namespace labels::terminal {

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

using labels::testing::Ch;
using labels::testing::Ext;
using labels::testing::Pause;
using labels::testing::Refused;
inline constexpr KeyEvent kEsc = Ch(27);

// The bytes as the keyboard feeds them, one at a time.
inline void FeedBytes(KeyDecoder& decoder, std::string_view bytes, std::vector<KeyEvent>& out) {
  for (char c : bytes) decoder.Feed(static_cast<std::uint8_t>(c), out);
}

// All the keys the bytes give once the Esc delay has passed after them.
inline std::vector<KeyEvent> Decode(std::string_view bytes,
                                    const text::TerminalCharset& charset = text::TerminalCharset::Utf8()) {
  KeyDecoder decoder(charset);
  std::vector<KeyEvent> out;
  FeedBytes(decoder, bytes, out);
  decoder.Tick(decoder.escape_delay_ms(), out);
  return out;
}

}  // namespace test
}  // namespace labels::terminal
