#pragma once

#include <cstdint>
#include <optional>

#include "console/console_flags.h"
#include "console/screen_output.h"
#include "terminal/keyboard_port.h"
#include "terminal/screen_view.h"
#include "system/streams.h"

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

// The editing codes that ReadKey can return.
namespace edit {
inline constexpr std::uint8_t kWordLeft = 2;
inline constexpr std::uint8_t kBreak = 3;
inline constexpr std::uint8_t kEraseToEnd = 5;
inline constexpr std::uint8_t kWordRight = 6;
inline constexpr std::uint8_t kCtrlG = 7;
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kCtrlEnter = 10;
inline constexpr std::uint8_t kHome = 11;
inline constexpr std::uint8_t kCtrlHome = 12;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEnd = 14;
inline constexpr std::uint8_t kInsert = 18;
inline constexpr std::uint8_t kFunctionKeyLine = 20;
inline constexpr std::uint8_t kEraseLine = 21;
inline constexpr std::uint8_t kCtrlPgDn = 26;
inline constexpr std::uint8_t kRight = 28;
inline constexpr std::uint8_t kLeft = 29;
inline constexpr std::uint8_t kUp = 30;
inline constexpr std::uint8_t kDown = 31;
inline constexpr std::uint8_t kDelete = 127;
}  // namespace edit

// The two translation tables. Nothing means the key is ignored.
std::optional<EditorKey> TranslateKey(terminal::PcKey key);
std::optional<EditorKey> TranslateRedirectedByte(std::uint8_t byte);

// Told each time the program is about to wait for a key, at the moment
// held standard output goes out.
class WaitListener {
 public:
  virtual ~WaitListener() = default;
  virtual void BeforeWait() = 0;
};

// The key-reading layer: the one-key look-ahead, the console's own keys
// (printer echo, pause) and redirected input.
class Keyboard {
 public:
  // port may be null: no keyboard (input redirected). output shows the
  // screen at each wait.
  Keyboard(ConsoleFlags& flags, system::StandardStreams& streams, terminal::KeyboardPort* port,
           ScreenOutput& output);

  // Waits for the next key that is not ignored. While it waits the screen is
  // shown with the visible cursor in the shape for insert_mode.
  EditorKey ReadKey(bool insert_mode);
  // A key is already waiting; never waits. Always false for redirected
  // input, which is read only by ReadKey.
  bool KeyWaiting();
  void DiscardTypeAhead();
  // The key prompt at the end of a run: drops the type-ahead, then waits
  // for any key with the cursor hidden (it shows only while the line
  // editor waits); a pause and the key that ends it are no answer.
  void WaitForAnyKey();
  void SetWaitListener(WaitListener* listener) { wait_listener_ = listener; }

 private:
  void NoteWait();
  EditorKey ReadRedirected();
  EditorKey WaitForKey(bool insert_mode);
  std::optional<terminal::KeyEvent> WaitWithNothingTypedAhead(bool insert_mode);
  // Reads keys until one that ends the pause; none reaches the type-ahead.
  void Pause(bool insert_mode);
  // Nothing when the wait was cut short.
  std::optional<terminal::KeyEvent> WaitShowing(bool insert_mode);
  void NoteEchoKey(const terminal::KeyEvent& event);
  void TakeEchoRequest();
  std::optional<EditorKey> Accept(const terminal::KeyEvent& event);

  ConsoleFlags& flags_;
  system::StandardStreams& streams_;
  terminal::KeyboardPort* port_;
  ScreenOutput& output_;
  std::optional<EditorKey> look_ahead_;
  // KeyWaiting has just found the type-ahead empty: the read that follows
  // goes straight to the wait, which would see a key come in between.
  bool found_nothing_ = false;
  // The pause key was pressed; the pause starts at the next wait that finds
  // the type-ahead empty.
  bool pause_request_ = false;
  WaitListener* wait_listener_ = nullptr;
};

}  // namespace labels::console
