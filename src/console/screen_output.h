#pragma once

#include "console/console_flags.h"
#include "console/screen.h"
#include "system/streams.h"
#include "terminal/screen_view.h"

namespace labels::console {

// The output side of the keyboard's waits: the screen shown on the display
// with the visible cursor, and the bell. The key reader asks for these at
// its waits; it never draws.
class ScreenOutput {
 public:
  // display may be null: no terminal to show the screen on.
  ScreenOutput(Screen& screen, const ConsoleFlags& flags, system::StandardStreams& streams,
               terminal::Display* display)
      : screen_(screen), flags_(flags), streams_(streams), display_(display) {}

  bool HasDisplay() const { return display_ != nullptr; }
  // The screen with the visible cursor in the shape for insert_mode,
  // before a wait for a key.
  void ShowWaiting(bool insert_mode);
  // The cursor hides again as soon as a wait ends.
  void EndWait();
  // Shows the screen with the cursor hidden (the end of a run).
  void ShowScreen();
  // The byte 7 through the console output: to the display, or to standard
  // output when output is redirected.
  void Bell();

 private:
  void Show();

  Screen& screen_;
  const ConsoleFlags& flags_;
  system::StandardStreams& streams_;
  terminal::Display* display_;
};

}  // namespace labels::console
