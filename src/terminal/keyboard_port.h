#pragma once

#include <optional>

#include "terminal/pc_key.h"

namespace labels::terminal {

// The terminal's keyboard, decoded. Keys typed while the program is busy
// wait, in order, in the terminal and in the port's own queue.
class KeyboardPort {
 public:
  virtual ~KeyboardPort() = default;
  // The next key if one has arrived; never waits.
  virtual std::optional<KeyEvent> Poll() = 0;
  // Waits for the next key. Returns nothing when the wait was cut short
  // (a resize or a continue after a stop), so that the caller can draw
  // the screen again and wait once more.
  virtual std::optional<KeyEvent> Wait() = 0;
  // Drops every key typed so far, in the queue and in the terminal.
  virtual void Discard() = 0;
};

}  // namespace labels::terminal
