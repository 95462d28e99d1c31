#pragma once

#include <string_view>

#include "console/channels.h"
#include "console/console_flags.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/screen.h"

namespace labels::console {

// The console of one run: the screen and its channel, the line output, the
// keyboard layer and the line editor, wired together.
class Console {
 public:
  Console(int rows, int columns, ConsoleFlags flags, platform::StandardStreams& streams,
          platform::KeyboardPort* port, platform::Display* display);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void ClearScreen() { screen_.Clear(); }
  void PrintLine(std::string_view text) { output_.PrintLine(text); }
  CountedString ReadLine() { return editor_.ReadLine(); }

  ConsoleFlags& flags() { return flags_; }
  Screen& screen() { return screen_; }
  ScreenChannel& screen_channel() { return screen_channel_; }
  LineOutput& output() { return output_; }
  Keyboard& keyboard() { return keyboard_; }

 private:
  ConsoleFlags flags_;
  Screen screen_;
  ScreenChannel screen_channel_;
  LineOutput output_;
  Keyboard keyboard_;
  LineEditor editor_;
};

}  // namespace labels::console
