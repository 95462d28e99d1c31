// Terminal bytes interleaved with time and resets through the key decoder.
//
// Input: byte 0 picks UTF-8 mode (bit 0), byte 1 the Esc delay in ms, then
// a stream where 0xFE x is an event (x < 0x80: x * 2 ms more pass since the
// last byte; x < 0xC0: Reset; otherwise the byte x itself) and every other
// byte is fed as it is.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "terminal/key_decoder.h"
#include "require.h"

namespace {

using labels::fuzz::Require;
using labels::terminal::KeyDecoder;
using labels::terminal::KeyEvent;
using labels::terminal::PcKey;
using labels::text::TerminalCharset;

constexpr std::uint8_t kEventMarker = 0xFE;

KeyEvent Character(std::uint8_t byte) { return {KeyEvent::Kind::Key, PcKey{byte, 0}}; }

void RequireWellFormed(const std::vector<KeyEvent>& keys) {
  for (const KeyEvent& key : keys) {
    if (key.kind == KeyEvent::Kind::Key) {
      Require(key.key != PcKey{}, "a key with neither character nor scan code");
    } else {
      Require(key.key == PcKey{}, "a refused or pause event carries a key");
    }
  }
}

// A decoder at rest reads plain typing as it is, whatever came before.
void RequireDecodesPlainTyping(const KeyDecoder& decoder) {
  KeyDecoder copy = decoder;
  std::vector<KeyEvent> keys;
  for (char c : std::string_view("ok\r")) copy.Feed(static_cast<std::uint8_t>(c), keys);
  const std::vector<KeyEvent> expected = {Character('o'), Character('k'), Character('\r')};
  Require(keys == expected, "a decoder at rest does not decode \"ok\\r\"");
  Require(!copy.Pending(), "plain typing leaves a sequence pending");
}

// Outside UTF-8 the terminal's codeset is code page 437 itself, made once.
const TerminalCharset& Cp437() {
  static const TerminalCharset charset = TerminalCharset::ForCodeset("IBM437");
  return charset;
}

class Session {
 public:
  Session(bool utf8, int delay_ms) : utf8_(utf8), decoder_(utf8 ? TerminalCharset::Utf8() : Cp437(), delay_ms) {}

  void Feed(std::uint8_t byte) {
    const bool was_at_rest = !decoder_.Pending();
    elapsed_ms_ = 0;
    ++held_;
    std::vector<KeyEvent> keys;
    decoder_.Feed(byte, keys);
    if (was_at_rest) RequirePlainByte(byte, keys);
    Account(keys);
  }

  void Pass(int ms) {
    const bool was_pending = decoder_.Pending();
    elapsed_ms_ += ms;
    std::vector<KeyEvent> keys;
    decoder_.Tick(elapsed_ms_, keys);
    if (!was_pending) Require(keys.empty(), "a tick with nothing pending gave a key");
    if (elapsed_ms_ < decoder_.escape_delay_ms()) {
      Require(keys.empty(), "a tick before the Esc delay gave a key");
      Require(decoder_.Pending() == was_pending, "a tick before the Esc delay changed the state");
    } else {
      Require(!decoder_.Pending(), "a tick at the Esc delay left a sequence pending");
    }
    Account(keys);
  }

  void Reset() {
    decoder_.Reset();
    Require(!decoder_.Pending(), "Reset left a sequence pending");
    held_ = 0;
    RequireDecodesPlainTyping(decoder_);
  }

 private:
  // Every key stands for bytes that were fed and not yet spent on a key.
  void Account(const std::vector<KeyEvent>& keys) {
    RequireWellFormed(keys);
    Require(keys.size() <= held_, "more keys than bytes fed");
    held_ -= keys.size();
    if (decoder_.Pending()) return;
    held_ = 0;
    RequireDecodesPlainTyping(decoder_);
  }

  // Printable ASCII, and bytes 0x80-0xFF outside UTF-8 mode, are their own key.
  void RequirePlainByte(std::uint8_t byte, const std::vector<KeyEvent>& keys) {
    const bool printable = byte >= 0x20 && byte < 0x7F;
    const bool high_as_is = !utf8_ && byte >= 0x80;
    if (!printable && !high_as_is) return;
    Require(keys.size() == 1 && keys[0] == Character(byte), "a plain byte was not its own key");
    Require(!decoder_.Pending(), "a plain byte left a sequence pending");
  }

  bool utf8_;
  KeyDecoder decoder_;
  int elapsed_ms_ = 0;
  std::size_t held_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  Session session((data[0] & 1) != 0, data[1]);
  for (std::size_t i = 2; i < size; ++i) {
    if (data[i] != kEventMarker) {
      session.Feed(data[i]);
      continue;
    }
    if (++i == size) break;
    const std::uint8_t event = data[i];
    if (event < 0x80) {
      session.Pass(event * 2);
    } else if (event < 0xC0) {
      session.Reset();
    } else {
      session.Feed(event);
    }
  }
  // A long pause ends every sequence.
  session.Pass(1 << 20);
  return 0;
}
