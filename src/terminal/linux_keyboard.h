#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

#include "terminal/key_decoder.h"
#include "terminal/keyboard_port.h"
#include "system/linux_signals.h"

namespace labels::terminal {

// The keys of a terminal in raw mode: its bytes go through the decoder
// into a queue. A terminal that hangs up (end of file, EIO) ends the run
// as on SIGHUP.
class LinuxKeyboard : public KeyboardPort {
 public:
  // The keys typed ahead that are kept, as the PC keyboard's buffer kept
  // its few. Beyond them keys are dropped, and one refused key in their
  // place rings the bell when the reading gets there.
  static constexpr std::size_t kTypeAheadKeys = 4096;

  LinuxKeyboard(int fd, const text::TerminalCharset& charset, int escape_delay_ms, system::SignalWait& signals)
      : fd_(fd), decoder_(charset, escape_delay_ms), signals_(signals) {}

  std::optional<KeyEvent> Poll() override;
  std::optional<KeyEvent> Wait() override;
  void Discard() override;

 private:
  using Clock = std::chrono::steady_clock;

  static constexpr std::size_t kReadBytes = 256;

  void ReadAvailable();
  bool Readable() const;
  // Reads once from a descriptor known to be readable; true when more
  // may be waiting.
  bool ReadOnce();
  void Decode(const std::uint8_t* bytes, std::size_t count);
  void Enqueue();
  void CompleteEscapeIfDue();
  int MillisecondsSince(Clock::time_point then) const;
  // How long a wait may sleep before a lone Esc is due; -1 for no limit.
  int WaitLimitMs() const;
  std::optional<KeyEvent> TakeQueued();
  [[noreturn]] void HungUp();

  int fd_;
  KeyDecoder decoder_;
  system::SignalWait& signals_;
  std::deque<KeyEvent> queue_;
  std::vector<KeyEvent> decoded_;
  Clock::time_point last_byte_{};
};

}  // namespace labels::terminal
