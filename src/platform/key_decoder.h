#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc_key.h"

namespace labels::platform {

// Terminal bytes -> PC keys. A pure state machine fed with bytes and time,
// so that tests need no clock: Feed(0x1b); Tick(99) gives nothing, and a
// further Tick that reaches the Esc delay gives the Esc key.
//
// Understands the xterm family (CSI and SS3 forms, CSI 1;m modifiers), the
// Linux console, rxvt and VT220 sequences at once. Alt is an Esc prefix.
// A sequence it does not know is swallowed whole and yields nothing.
// With utf8 set, multi-byte UTF-8 characters become code page 437 bytes;
// one with no such byte yields a Refused event.
class KeyDecoder {
 public:
  explicit KeyDecoder(bool utf8, int escape_delay_ms = 100);

  void Feed(std::uint8_t byte, std::vector<KeyEvent>& out);
  // elapsed_ms: time since the last Feed. Completes a lone Esc (or an
  // unfinished sequence) once the Esc delay has passed.
  void Tick(int elapsed_ms, std::vector<KeyEvent>& out);
  // True while a partial sequence waits for more bytes or the time-out.
  bool Pending() const;
  int escape_delay_ms() const { return escape_delay_ms_; }
  void Reset();

 private:
  bool utf8_;
  int escape_delay_ms_;
  std::vector<std::uint8_t> partial_;
  int waited_ms_ = 0;
  int utf8_left_ = 0;
  std::uint32_t utf8_code_ = 0;
};

}  // namespace labels::platform
