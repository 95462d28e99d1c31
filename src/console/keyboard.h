#pragma once

#include <cstdint>
#include <optional>

#include "console/console_flags.h"
#include "console/screen.h"
#include "platform/keyboard_port.h"
#include "platform/screen_view.h"
#include "platform/streams.h"

namespace labels::console {

// What ReadKey hands to the line editor.
struct EditorKey {
  enum class Kind : std::uint8_t {
    Character,   // value: the byte 1..255
    Editing,     // value: the editing code
    Function,    // value: 1..12
    Refused,     // the bell
    EndOfInput,  // redirected standard input has no more bytes
  };
  Kind kind = Kind::Character;
  std::uint8_t value = 0;
  friend bool operator==(const EditorKey&, const EditorKey&) = default;
};

// The two translation tables. Nothing means the key is ignored.
std::optional<EditorKey> TranslateKey(platform::PcKey key);
std::optional<EditorKey> TranslateRedirectedByte(std::uint8_t byte);

// The key-reading layer: the one-key look-ahead, the console's own keys
// (printer echo, pause) and redirected input.
class Keyboard {
 public:
  // port and display may be null: no keyboard (input redirected) or no
  // terminal to show the screen on.
  Keyboard(Screen& screen, ConsoleFlags& flags, platform::StandardStreams& streams,
           platform::KeyboardPort* port, platform::Display* display);

  // Waits for the next key that is not ignored. While it waits the screen is
  // shown with the visible cursor in the shape for insert_mode.
  EditorKey ReadKey(bool insert_mode);
  // A key is already waiting; never waits.
  bool KeyWaiting();
  void DiscardTypeAhead();
  // Shows the screen with the cursor hidden (the end of a run).
  void ShowScreen();
  // The byte 7 through the console output: to the display, or to standard
  // output when output is redirected.
  void Bell();

 private:
  std::optional<EditorKey> TakeLookAhead();
  EditorKey ReadRedirected();
  EditorKey WaitForKey(bool insert_mode);
  void ActOnConsoleKeys();
  std::optional<EditorKey> Accept(const platform::KeyEvent& event);

  Screen& screen_;
  ConsoleFlags& flags_;
  platform::StandardStreams& streams_;
  platform::KeyboardPort* port_;
  platform::Display* display_;
  std::optional<EditorKey> look_ahead_;
  bool pause_requested_ = false;
};

}  // namespace labels::console
