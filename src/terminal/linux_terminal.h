#pragma once

#include <termios.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/cp437.h"
#include "system/linux_io.h"

namespace labels::terminal {

bool IsTerminal(int fd);

// The controlling terminal, for the editing echo when standard output is
// redirected; without one, the terminal of input_fd opened again for
// writing (it may have been opened read-only); else invalid.
system::FileDescriptor OpenControllingTerminal(int input_fd);

// Sets LC_CTYPE from the environment only long enough to ask for its
// character set, so that the rest of the run stays in the "C" locale.
text::TerminalCharset LocaleCharset();

struct TerminalSize {
  int rows = 25;
  int columns = 80;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// The size the terminal reports, else LINES and COLUMNS, else 80x25, kept
// within 2..255 rows and 2..254 columns.
// LINES and COLUMNS as the environment gives them: used where the
// terminal does not report its size. Empty when unset.
struct SizeHints {
  std::string lines;
  std::string columns;
};

TerminalSize ReadTerminalSize(int fd, const SizeHints& hints);

// Takes a terminal for the run: raw mode, so that every key reaches the
// program as bytes, and the renderer's take sequence. Each change registers
// its undo; Restore runs them newest first, once.
class TerminalMode {
 public:
  // raw false: only the take sequence, for a terminal that shows the screen
  // while the keys come from elsewhere (its Ctrl-C should still stop us).
  explicit TerminalMode(int fd, bool raw = true) : fd_(fd), raw_mode_(raw) {}
  ~TerminalMode() { Restore(); }
  TerminalMode(const TerminalMode&) = delete;
  TerminalMode& operator=(const TerminalMode&) = delete;

  // Saves the settings found and switches to raw mode. While the terminal
  // is held, it sets raw mode again (someone may have changed it while the
  // process was stopped) and keeps the settings first found.
  // False when fd is not a terminal or refuses the change.
  bool Take();
  void Restore();
  bool held() const { return !undo_.empty(); }
  // The settings found by the first Take that changed them.
  const std::optional<termios>& found() const { return found_; }

  // The settings Take uses, from the settings found.
  static termios RawFrom(const termios& found);

 private:
  bool TakeSettings();
  void Write(std::string_view bytes);

  int fd_;
  bool raw_mode_;
  termios raw_{};
  std::optional<termios> found_;
  std::vector<std::function<void()>> undo_;
  int patience_ms_ = 0;  // for the terminal's sequences, during one take or restore
};

}  // namespace labels::terminal
