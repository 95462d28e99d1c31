/*
 * Builds the screen and keyboard sides of a session from what is redirected, and hands out
 * callbacks that restore, retake and redraw the terminal. The screen is absent when input and
 * output are both redirected, the keyboard whenever input is, so the callbacks test for a screen
 * first.
 */
#include "platform/linux_session.h"

namespace labels::platform {

namespace {

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

// The crash guard needs the settings the take found.
const std::optional<termios>& TakenSettings(TerminalMode& mode) {
  mode.Take();
  return mode.found();
}

}  // namespace

TerminalSession::ScreenTerminal::ScreenTerminal(int fd, bool raw, const TerminalCharset& charset,
                                               SignalWait& signals)
    : mode(fd, raw), crash_guard(fd, TakenSettings(mode)), display(fd, charset, signals) {}

TerminalSession::TerminalSession(Redirection redirection, const EnvironmentLookup& environment,
                                 SignalWait& signals) {
  const TerminalCharset charset = LocaleCharset();
  const int screen_fd = ScreenDescriptor(redirection);
  if (screen_fd >= 0) {
    size_ = ReadTerminalSize(screen_fd, environment);
    // The mode is raw only when the keys are not redirected.
    screen_.emplace(screen_fd, !redirection.input, charset, signals);
  }
  if (!redirection.input) {
    keyboard_.emplace(kStandardInput, charset,
                      EscapeDelayFromEnvironment(environment("ESCDELAY")), signals);
  }
}

// Without a controlling terminal, the keys' own terminal shows the screen.
int TerminalSession::ScreenDescriptor(Redirection redirection) {
  if (!redirection.output) return kStandardOutput;
  if (redirection.input) return -1;
  // Kept in a member because only the bare number is returned; a local owner would close it on
  // return.
  controlling_ = OpenControllingTerminal(kStandardInput);
  return controlling_.valid() ? controlling_.get() : kStandardInput;
}

SignalReactions TerminalSession::Reactions() {
  // The callbacks capture this, so the session must stay alive and in place while they can be
  // called.
  return {
      [this] { Restore(); },
      [this] {
        if (screen_) screen_->mode.Take();
      },
      [this] {
        if (screen_) screen_->display.Invalidate();
      },
  };
}

void TerminalSession::Restore() {
  if (screen_) screen_->mode.Restore();
}

}  // namespace labels::platform
