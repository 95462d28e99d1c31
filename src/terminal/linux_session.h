#pragma once

#include <optional>

#include "terminal/keyboard_port.h"
#include "terminal/linux_crash_guard.h"
#include "terminal/linux_display.h"
#include "system/linux_io.h"
#include "terminal/linux_keyboard.h"
#include "system/linux_signals.h"
#include "terminal/linux_terminal.h"
#include "terminal/screen_view.h"

namespace labels::terminal {

// Which standard streams are not the terminal, tested once at start-up.
struct Redirection {
  bool input = false;
  bool output = false;
};

// What the environment says of the terminal, read and checked before the
// session is taken.
struct SessionSettings {
  static constexpr int kDefaultEscapeDelayMs = 100;

  std::string term;  // TERM; empty when unset
  SizeHints size;    // LINES, COLUMNS
  int escape_delay_ms = kDefaultEscapeDelayMs;  // ESCDELAY
};

// The terminals of one run: the one that shows the screen (standard output,
// or, when only that is redirected, the controlling terminal) and the keys
// of standard input. Taken when made; put back by Restore or at the end of
// the object's life. With both streams redirected there is neither.
class TerminalSession {
 public:
  TerminalSession(Redirection redirection, const SessionSettings& settings,
                  system::SignalWait& signals);
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Null when there is no terminal to show the screen on.
  Display* display() { return screen_ ? &screen_->display : nullptr; }
  // Null when standard input is not the terminal.
  KeyboardPort* keyboard() { return keyboard_ ? &*keyboard_ : nullptr; }
  TerminalSize size() const { return size_; }

  // What a stop, a continue and a resize do to the terminal.
  system::SignalReactions Reactions();
  void Restore();

 private:
  // The screen's terminal: its mode, the guard that puts it back on a
  // fault, and the display drawn on it, all on one descriptor.
  struct ScreenTerminal {
    ScreenTerminal(int fd, bool raw, const text::TerminalCharset& charset, system::SignalWait& signals, TerminalSize size,
                   ShapeDialect shapes);
    TerminalMode mode;
    CrashGuard crash_guard;
    LinuxDisplay display;
  };

  int ScreenDescriptor(Redirection redirection);
  void Redraw();

  SizeHints size_hints_;
  int screen_fd_ = -1;
  system::FileDescriptor controlling_;
  TerminalSize size_;
  std::optional<ScreenTerminal> screen_;
  std::optional<LinuxKeyboard> keyboard_;
};

}  // namespace labels::terminal
