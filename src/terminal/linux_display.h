#pragma once

#include <string_view>

#include "system/linux_io.h"
#include "system/linux_signals.h"
#include "terminal/renderer.h"
#include "terminal/screen_view.h"

namespace labels::terminal {

// The screen on a terminal: each Show is rendered into one buffer and
// written with one write. A terminal that fails a write has hung up: the
// display writes nothing more and the run ends as on SIGHUP at the next
// wait point, instead of the program writing into the void.
class LinuxDisplay : public Display {
 public:
  LinuxDisplay(int fd, const text::TerminalCharset& charset, system::SignalWait& signals, WindowSize window,
               ShapeDialect shapes = ShapeDialect::Any);

  void Show(const ScreenView& view) override;
  // At once: what was shown is already on the terminal.
  void Bell() override;
  std::optional<WindowSize> Window() const override { return window_; }
  // After a resize or a continue, with the window's size now: the next
  // Show draws every cell, clipped to the window.
  void Redraw(WindowSize window);

 private:
  void Write(std::string_view bytes);

  system::SharedStatusFlags output_;
  Renderer renderer_;
  system::SignalWait& signals_;
  WindowSize window_;
  bool hung_up_ = false;
};

}  // namespace labels::terminal
