#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "text/cp437.h"
#include "terminal/pc_key.h"

namespace labels::terminal {

// Terminal bytes -> PC keys. A pure state machine fed with bytes and time,
// so that tests need no clock: Feed(0x1b); Tick(99) gives nothing, and a
// Tick that reaches the Esc delay gives the Esc key.
//
// Understands the xterm family (CSI and SS3 forms, CSI 1;m modifiers), the
// Linux console, rxvt and VT220 sequences at once. Alt is an Esc prefix.
// A sequence it does not know (mouse reports, focus events, paste markers,
// replies) is swallowed whole and yields nothing.
//
// Choices where terminals disagree:
// - ESC ESC: the first ESC is an Alt prefix only when a CSI or SS3 sequence
//   follows (rxvt's Alt-cursor keys); otherwise it is the Esc key. Two ESCs
//   that time out are two Esc keys.
// - An unfinished sequence that times out is dropped; "ESC O" alone is Alt-O.
//   An ESC taken as an Alt prefix whose sequence never finishes is an Esc.
// - ESC Tab is Shift-Tab (the Linux console's back-tab).
// - CSI n $ is taken as rxvt's Shift form, so '$' ends a sequence without a
//   private marker.
// - Bare CSI M is an X10 mouse report: its three raw bytes are swallowed.
// - CSI 1;m R is a modified F3, as xterm sends it: the program never asks
//   for a cursor position report, and one from another row is swallowed.
// - In UTF-8, malformed UTF-8 yields one Refused event per ill-formed
//   piece (where a decoder would put U+FFFD), and the byte that ended it is
//   decoded afresh. A character cut short by the time-out is Refused too.
// - Without UTF-8, a byte 0x80-0xFF is the character of the terminal's
//   codeset, refused when code page 437 lacks it; 8-bit C1 controls (0x9B,
//   0x8F) start nothing, since terminals send them only when asked to, and
//   this program never asks.
class KeyDecoder {
 public:
  explicit KeyDecoder(const text::TerminalCharset& charset, int escape_delay_ms = 100);

  // Asks xterm to send Alt and Meta as an Esc prefix (DECSET 1036, 1039),
  // saving its own settings first: by default it sets the key's eighth bit,
  // which in UTF-8 cannot be told from a typed letter (Alt-i and é are both
  // C3 A9). Terminals without these modes ignore both sequences.
  static std::string_view TakeSequence();
  // Puts back the settings saved by TakeSequence.
  static std::string_view ReleaseSequence();

  void Feed(std::uint8_t byte, std::vector<KeyEvent>& out);
  // elapsed_ms: the total time since the last Feed (not since the last
  // Tick). Once it reaches the Esc delay, a lone Esc becomes the Esc key and
  // any other unfinished sequence is completed or dropped. Calling it again
  // with the same or a larger value does nothing more.
  void Tick(int elapsed_ms, std::vector<KeyEvent>& out);
  // True while a partial sequence waits for more bytes or the time-out.
  bool Pending() const;
  int escape_delay_ms() const { return escape_delay_ms_; }
  void Reset();

 private:
  enum class State : std::uint8_t {
    Ground,
    Escape,          // after ESC
    EscapeEscape,    // after ESC ESC: Esc key, or Alt prefix of a sequence
    Csi,             // after ESC [
    Ss3,             // after ESC O
    LinuxFunction,   // after ESC [ [
    MouseX10,        // after bare ESC [ M: three raw bytes follow
    Utf8,            // inside a multi-byte character
  };
  static constexpr int kMaxParams = 4;
  static constexpr int kMaxSequenceLength = 32;

  // The sequence being read: parameters are parsed as they come, so an
  // over-long one costs no memory and is swallowed up to its final byte.
  struct Sequence {
    bool alt_prefix = false;     // came after ESC ESC
    bool unusable = false;       // private marker, sub-parameters, too long
    int intermediates = 0;
    int length = 0;
    int count = 0;               // parameters seen (0 when none)
    std::array<int, kMaxParams> params{};  // -1: left empty
  };

  void Ground(std::uint8_t byte, std::vector<KeyEvent>& out);
  void AfterEscape(std::uint8_t byte, std::vector<KeyEvent>& out);
  void AfterEscapeEscape(std::uint8_t byte, std::vector<KeyEvent>& out);
  void InCsi(std::uint8_t byte, std::vector<KeyEvent>& out);
  void InSs3(std::uint8_t byte, std::vector<KeyEvent>& out);
  void InLinuxFunction(std::uint8_t byte, std::vector<KeyEvent>& out);
  void InMouseX10();
  void InUtf8(std::uint8_t byte, std::vector<KeyEvent>& out);

  void StartSequence(State state, bool alt_prefix);
  void TakeParameterByte(std::uint8_t byte);
  // Leaves an unfinished sequence; the byte that ended it is decoded afresh.
  void Abandon(std::vector<KeyEvent>& out);
  void Redo(std::uint8_t byte, std::vector<KeyEvent>& out);
  void FinishCsi(std::uint8_t final_byte, std::vector<KeyEvent>& out);
  void FinishSs3(std::uint8_t final_byte, std::vector<KeyEvent>& out);
  void StartUtf8(std::uint8_t byte, bool after_escape, std::vector<KeyEvent>& out);

  text::TerminalCharset charset_;
  int escape_delay_ms_;
  State state_ = State::Ground;
  Sequence sequence_;
  int mouse_bytes_left_ = 0;
  // UTF-8 character being read.
  int utf8_left_ = 0;
  std::uint32_t utf8_code_ = 0;
  std::uint8_t utf8_low_ = 0x80;   // range of the next continuation byte
  std::uint8_t utf8_high_ = 0xBF;
  bool utf8_after_escape_ = false;  // Alt with a non-ASCII character: no key
};

}  // namespace labels::terminal
