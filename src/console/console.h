#pragma once

#include <string_view>

#include "console/channels.h"
#include "console/console_flags.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/screen.h"

namespace labels::console {

// The parts of one run's console, wired together. Whoever runs the
// console owns them (the frame, a test's rig); the layers above reach the
// console only through Console.
struct ConsoleParts {
  ConsoleParts(int rows, int columns, ConsoleFlags flags, system::StandardStreams& streams,
               terminal::KeyboardPort* port, terminal::Display* display);
  ConsoleParts(const ConsoleParts&) = delete;
  ConsoleParts& operator=(const ConsoleParts&) = delete;

  ConsoleFlags flags;
  Screen screen;
  ScreenChannel screen_channel;
  ScreenOutput output;
  Keyboard keyboard;
  LineEditor editor;
  const terminal::Display* display;  // null: no window to take a size from
};

// The console of one run, as the workflow, prompted input and the frame
// use it.
class Console {
 public:
  explicit Console(ConsoleParts& parts) : parts_(parts) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Takes the window's size when it changed: between labels, never while
  // a reply is typed.
  void ClearScreen();
  CountedString ReadLine() { return parts_.editor.ReadLine(); }
  // The line end right after a reply: it finishes the reply, so with
  // redirected output it goes along with it.
  void EndReply();

  // The ends of a run. Direct writing goes past the screen output (never
  // to paper): to standard output when that is redirected, else onto the
  // screen as a teletype writes.
  void WriteDirect(std::string_view bytes);
  void DiscardTypeAhead() { parts_.keyboard.DiscardTypeAhead(); }
  // The key prompt's wait: any key, the cursor hidden.
  void WaitForAnyKey() { parts_.keyboard.WaitForAnyKey(); }
  // The screen as it stands, with the cursor hidden.
  void ShowScreen() { parts_.output.ShowScreen(); }
  void RemoveFunctionKeyLine();

  // Where the paper copy of screen output goes (the printer echo).
  void SetPaperTap(PaperTap* tap) { parts_.screen_channel.SetPaperTap(tap); }

  // Who hears each wait for a key (a printer that gathers its bytes).
  void SetWaitListener(WaitListener* listener) { parts_.keyboard.SetWaitListener(listener); }

  // The screen as a print channel, for PrintLine and the prompts; where
  // its bytes go is the console's own business.
  runtime::PrintChannel& screen_channel() { return parts_.screen_channel; }

 private:
  ConsoleParts& parts_;
};

}  // namespace labels::console
