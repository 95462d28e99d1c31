/*
 * Sets the cursor shape on the screen, then passes the screen's view to the display, followed by
 * the bells gathered since the last showing.
 */
#include "console/screen_output.h"

namespace labels::console {

void ScreenOutput::ShowWaiting(bool insert_mode) {
  screen_.SetVisibleCursor(insert_mode ? terminal::CursorShape::Insert
                                       : terminal::CursorShape::Overwrite);
  Show();
}

void ScreenOutput::EndWait() { screen_.SetVisibleCursor(terminal::CursorShape::Hidden); }

void ScreenOutput::ShowScreen() {
  screen_.SetVisibleCursor(terminal::CursorShape::Hidden);
  Show();
}

void ScreenOutput::Show() {
  // Taken before the display is checked, so that without one the bells are dropped and do not pile
  // up.
  int bells = screen_.TakeBells();
  if (display_ == nullptr) return;
  display_->Show(screen_.View());
  for (; bells > 0; --bells) display_->Bell();
}

void ScreenOutput::Bell() {
  if (flags_.output_redirected) {
    streams_.WriteOutput("\a");
  } else if (display_ != nullptr) {
    display_->Bell();
  }
}

}  // namespace labels::console
