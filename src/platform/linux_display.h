#pragma once

#include <string_view>

#include "platform/linux_signals.h"
#include "platform/renderer.h"
#include "platform/screen_view.h"

namespace labels::platform {

// The screen on a terminal: each Show is rendered into one buffer and
// written with one write. A terminal that fails a write has hung up: the
// display writes nothing more and the run ends as on SIGHUP at the next
// wait point, instead of the program writing into the void.
class LinuxDisplay : public Display {
 public:
  LinuxDisplay(int fd, const TerminalCharset& charset, SignalWait& signals)
      : fd_(fd), renderer_(charset), signals_(signals) {}

  void Show(const ScreenView& view) override;
  // At once: what was shown is already on the terminal.
  void Bell() override;
  // Someone else wrote to the terminal: the next Show places the cursor anew.
  void ForgetCursor() { renderer_.ForgetCursor(); }
  // After a resize or a continue: the next Show draws every cell.
  void Invalidate() { renderer_.Invalidate(); }

 private:
  void Write(std::string_view bytes);

  int fd_;
  Renderer renderer_;
  SignalWait& signals_;
  bool hung_up_ = false;
};

}  // namespace labels::platform
