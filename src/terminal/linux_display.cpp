/*
 * Frames and bells all leave through Write, whose first failed write silences the display for the
 * rest of its life.
 */
#include "terminal/linux_display.h"

#include "system/linux_io.h"

namespace labels::terminal {

LinuxDisplay::LinuxDisplay(int fd, const text::TerminalCharset& charset, system::SignalWait& signals,
                           WindowSize window, ShapeDialect shapes)
    : output_(fd), renderer_(charset, shapes, window), signals_(signals), window_(window) {}

void LinuxDisplay::Redraw(WindowSize window) {
  // Window() answers from this copy while the renderer keeps its own, so both change together.
  window_ = window;
  renderer_.SetWindow(window);
}

void LinuxDisplay::Show(const ScreenView& view) { Write(renderer_.Render(view)); }

void LinuxDisplay::Bell() { Write("\a"); }

void LinuxDisplay::Write(std::string_view bytes) {
  if (hung_up_ || bytes.empty()) return;
  bool written = false;
  try {
    written = system::WriteAll(output_, bytes, signals_);
  } catch (...) {
    // An exception leaves hung_up_ false, so a later Show still writes.
    renderer_.Invalidate();  // the end came part-way through the buffer
    throw;
  }
  if (written) return;
  hung_up_ = true;
  renderer_.Invalidate();  // what the terminal shows is no longer known
  signals_.NoteHangUp();
}

}  // namespace labels::terminal
