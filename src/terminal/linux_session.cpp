#include "terminal/linux_session.h"

namespace labels::terminal {

namespace {

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

// The crash guard needs the settings the take found.
const std::optional<termios>& TakenSettings(TerminalMode& mode) {
  mode.Take();
  return mode.found();
}

WindowSize Window(TerminalSize size) { return {.rows = size.rows, .columns = size.columns}; }

}  // namespace

TerminalSession::ScreenTerminal::ScreenTerminal(int fd, bool raw, const text::TerminalCharset& charset,
                                                system::SignalWait& signals,
                                                TerminalSize size, ShapeDialect shapes)
    : mode(fd, raw),
      crash_guard(fd, TakenSettings(mode)),
      display(fd, charset, signals, Window(size), shapes) {}

TerminalSession::TerminalSession(Redirection redirection, const SessionSettings& settings,
                                 system::SignalWait& signals)
    : size_hints_(settings.size) {
  const text::TerminalCharset charset = LocaleCharset();
  screen_fd_ = ScreenDescriptor(redirection);
  if (screen_fd_ >= 0) {
    size_ = ReadTerminalSize(screen_fd_, size_hints_);
    screen_.emplace(screen_fd_, !redirection.input, charset, signals, size_,
                    ShapeDialectOf(settings.term.c_str()));
  }
  if (!redirection.input) {
    keyboard_.emplace(kStandardInput, charset, settings.escape_delay_ms, signals);
  }
}

// Without a controlling terminal, the keys' own terminal shows the screen.
int TerminalSession::ScreenDescriptor(Redirection redirection) {
  if (!redirection.output) return kStandardOutput;
  if (redirection.input) return -1;
  controlling_ = OpenControllingTerminal(kStandardInput);
  return controlling_.valid() ? controlling_.get() : kStandardInput;
}

system::SignalReactions TerminalSession::Reactions() {
  return {
      [this] { Restore(); },
      [this] {
        if (screen_) screen_->mode.Take();
      },
      [this] { Redraw(); },
  };
}

// The window may have another size now; the screen keeps its own until
// the console takes the new one.
void TerminalSession::Redraw() {
  if (!screen_) return;
  screen_->display.Redraw(Window(ReadTerminalSize(screen_fd_, size_hints_)));
}

void TerminalSession::Restore() {
  if (screen_) screen_->mode.Restore();
}

}  // namespace labels::terminal
