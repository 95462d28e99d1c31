#pragma once

#include <string_view>

#include "console/channels.h"
#include "console/console_flags.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/screen.h"

namespace labels::console {

// The console of one run: the screen and its channel, the keyboard layer
// and the line editor, wired together.
class Console {
 public:
  Console(int rows, int columns, ConsoleFlags flags, platform::StandardStreams& streams,
          platform::KeyboardPort* port, platform::Display* display);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Takes the window's size when it changed: between labels, never while
  // a reply is typed.
  void ClearScreen();
  // PrintLine on the screen channel.
  void PrintLine(std::string_view text) { console::PrintLine(screen_channel_, text); }
  CountedString ReadLine() { return editor_.ReadLine(); }
  // The line end right after a reply: it finishes the reply, so with
  // redirected output it goes along with it.
  void EndReply();

  // The ends of a run. Direct writing goes past the screen output (never
  // to paper): to standard output when that is redirected, else onto the
  // screen as a teletype writes.
  void WriteDirect(std::string_view bytes);
  void DiscardTypeAhead() { keyboard_.DiscardTypeAhead(); }
  // The key prompt's wait: any key, the cursor hidden.
  void WaitForAnyKey() { keyboard_.WaitForAnyKey(); }
  // The screen as it stands, with the cursor hidden.
  void ShowScreen() { keyboard_.ShowScreen(); }
  void RemoveFunctionKeyLine();

  // Where the paper copy of screen output goes (the printer echo).
  void SetPaperTap(PaperTap* tap) { screen_channel_.SetPaperTap(tap); }

  // Who hears each wait for a key (a printer that gathers its bytes).
  void SetWaitListener(WaitListener* listener) { keyboard_.SetWaitListener(listener); }

  // The screen as a print channel, for PrintLine and the prompts.
  ScreenChannel& screen_channel() { return screen_channel_; }

  // The parts themselves: the program goes through the calls above; the
  // tests' rigs set up and inspect through these.
  ConsoleFlags& flags() { return flags_; }
  Screen& screen() { return screen_; }
  Keyboard& keyboard() { return keyboard_; }

 private:
  ConsoleFlags flags_;
  Screen screen_;
  ScreenChannel screen_channel_;
  Keyboard keyboard_;
  LineEditor editor_;
  const platform::Display* display_;
};

}  // namespace labels::console
