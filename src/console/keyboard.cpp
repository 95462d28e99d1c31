#include "console/keyboard.h"

#include <array>
#include <utility>

namespace labels::console {

namespace {

using Kind = EditorKey::Kind;
namespace scan = terminal::scan;

constexpr EditorKey Char(std::uint8_t byte) { return {Kind::Character, byte}; }
constexpr EditorKey Edit(std::uint8_t code) { return {Kind::Editing, code}; }
constexpr EditorKey kRefused{Kind::Refused, 0};

// Codes 0 to 31, for the keyboard and redirected input alike; 0 arrives
// only from redirected input.
constexpr std::array<EditorKey, 32> kControlTable{
    // 0 to 7
    Char(254), Char(1), Edit(edit::kWordLeft), Edit(edit::kBreak),
    Char(4), Edit(edit::kEraseToEnd), Edit(edit::kWordRight), Edit(edit::kCtrlG),
    // 8 to 15
    Edit(edit::kBackspace), Edit(edit::kTab), Edit(edit::kCtrlEnter), Edit(edit::kHome),
    Edit(edit::kCtrlHome), Edit(edit::kEnter), Edit(edit::kEnd), Char(15),
    // 16 to 23
    Char(16), Char(17), Edit(edit::kInsert), Char(19),
    Edit(edit::kFunctionKeyLine), Edit(edit::kEraseLine), Char(22), Char(23),
    // 24 to 31; Esc erases the line as Ctrl-U does
    Char(24), Char(25), Char(26), Edit(edit::kEraseLine),
    Edit(edit::kRight), Edit(edit::kLeft), Edit(edit::kUp), Edit(edit::kDown),
};

struct ScanRange {
  std::uint8_t first;
  std::uint8_t last;
  EditorKey result;
};

constexpr ScanRange OneCode(std::uint8_t code, EditorKey result) { return {code, code, result}; }

// Searched from the top; a scan code that no row holds is ignored.
constexpr std::array kExtendedTable{
    ScanRange{scan::kF1, scan::kF10, {Kind::Function, 1}},  // map by offset
    ScanRange{scan::kShiftF1, scan::kAltF10, kRefused},     // F1..F10 with a modifier
    ScanRange{scan::kF11, scan::kF12, {Kind::Function, 11}},
    ScanRange{scan::kShiftF11, scan::kAltF12, kRefused},
    ScanRange{scan::kAltQ, scan::kAltP, kRefused},
    ScanRange{scan::kAltA, scan::kAltL, kRefused},
    ScanRange{scan::kAltZ, scan::kAltM, kRefused},
    OneCode(scan::kCtrlLeft, Edit(edit::kWordLeft)),
    OneCode(scan::kCtrlEnd, Edit(edit::kEraseToEnd)),
    OneCode(scan::kCtrlRight, Edit(edit::kWordRight)),
    OneCode(scan::kHome, Edit(edit::kHome)),
    OneCode(scan::kCtrlHome, Edit(edit::kCtrlHome)),
    OneCode(scan::kEnd, Edit(edit::kEnd)),
    OneCode(scan::kIns, Edit(edit::kInsert)),
    OneCode(scan::kCtrlPgDn, Edit(edit::kCtrlPgDn)),
    OneCode(scan::kRight, Edit(edit::kRight)),
    OneCode(scan::kLeft, Edit(edit::kLeft)),
    OneCode(scan::kUp, Edit(edit::kUp)),
    OneCode(scan::kDown, Edit(edit::kDown)),
    OneCode(scan::kDel, Edit(edit::kDelete)),
    OneCode(scan::kCtrl2, kRefused),
    OneCode(scan::kBackTab, kRefused),
    OneCode(scan::kPgUp, kRefused),
    OneCode(scan::kPgDn, kRefused),
    OneCode(scan::kCtrlPrtSc, kRefused),
    ScanRange{scan::kAlt1, scan::kCtrlPgUp, kRefused},  // Alt-1..Alt-equals, Ctrl-PgUp
};

constexpr std::uint8_t kIgnoredCharacter = 253;
constexpr std::uint8_t kRefusedRedirected = 254;

std::optional<EditorKey> LookUpExtended(std::uint8_t scan) {
  for (const ScanRange& row : kExtendedTable) {
    if (scan < row.first || scan > row.last) continue;
    EditorKey result = row.result;
    if (result.kind == Kind::Function) result.value += scan - row.first;
    return result;
  }
  return std::nullopt;
}

// 224 and 240 come from the separate cursor keys only with a scan code;
// typed as characters (alpha, the identity sign) their scan code is 0.
bool IsExtended(terminal::PcKey key) {
  if (key.character == 0) return true;
  return (key.character == 224 || key.character == 240) && key.scan != 0;
}

bool IsCtrlPrtSc(const terminal::KeyEvent& event) {
  return event.kind == terminal::KeyEvent::Kind::Key &&
         event.key == terminal::PcKey{0, scan::kCtrlPrtSc};
}

// Whether a key pressed during a pause is taken out without ending it: as
// the shift and lock keys are on the PC; of them a terminal sends only
// Ins, and Num Lock stands for the pause key.
bool KeepsThePause(const terminal::KeyEvent& event) {
  if (event.kind == terminal::KeyEvent::Kind::Pause) return true;
  if (event.kind != terminal::KeyEvent::Kind::Key || !IsExtended(event.key)) return false;
  const std::uint8_t key = event.key.scan;
  return key == scan::kIns || key == scan::kCtrlIns || key == scan::kAltIns;
}

}  // namespace

std::optional<EditorKey> TranslateKey(terminal::PcKey key) {
  if (key.character == 0 && key.scan == 0) return Edit(edit::kBreak);
  if (IsExtended(key)) return LookUpExtended(key.scan);
  if (key.character < kControlTable.size()) return kControlTable[key.character];
  if (key.character == kIgnoredCharacter) return std::nullopt;
  return Char(key.character);
}

std::optional<EditorKey> TranslateRedirectedByte(std::uint8_t byte) {
  if (byte < kControlTable.size()) return kControlTable[byte];
  if (byte == kRefusedRedirected) return kRefused;
  return Char(byte);
}

Keyboard::Keyboard(ConsoleFlags& flags, system::StandardStreams& streams,
                   terminal::KeyboardPort* port, ScreenOutput& output)
    : flags_(flags), streams_(streams), port_(port), output_(output) {}

EditorKey Keyboard::ReadKey(bool insert_mode) {
  if (look_ahead_) {
    EditorKey key = *look_ahead_;
    look_ahead_.reset();
    return key;
  }
  if (flags_.input_redirected || port_ == nullptr) return ReadRedirected();
  return WaitForKey(insert_mode);
}

EditorKey Keyboard::ReadRedirected() {
  // Replies from a slow pipe: the screen shows how far the dialogue got.
  if (!streams_.InputWaiting()) {
    NoteWait();
    if (output_.HasDisplay()) output_.ShowScreen();
  }
  std::optional<std::uint8_t> byte = streams_.ReadInputByte();
  if (!byte) return EditorKey{Kind::EndOfInput, 0};
  // Every byte has a meaning in the redirected table.
  return *TranslateRedirectedByte(*byte);
}

EditorKey Keyboard::WaitForKey(bool insert_mode) {
  for (;;) {
    std::optional<terminal::KeyEvent> event;
    if (!std::exchange(found_nothing_, false)) event = port_->Poll();
    if (!event) event = WaitWithNothingTypedAhead(insert_mode);
    if (!event) continue;  // resized or continued: show again
    if (std::optional<EditorKey> key = Accept(*event)) return *key;
  }
}

// The only place where the recorded console keys take effect: the echo
// switch first, then the pause.
std::optional<terminal::KeyEvent> Keyboard::WaitWithNothingTypedAhead(bool insert_mode) {
  TakeEchoRequest();
  if (pause_request_) {
    pause_request_ = false;
    Pause(insert_mode);
    return std::nullopt;  // keys typed with the ending key wait in the port
  }
  return WaitShowing(insert_mode);
}

void Keyboard::Pause(bool insert_mode) {
  for (;;) {
    const std::optional<terminal::KeyEvent> event = WaitShowing(insert_mode);
    if (!event) continue;
    NoteEchoKey(*event);
    if (!KeepsThePause(*event)) return;
  }
}

std::optional<terminal::KeyEvent> Keyboard::WaitShowing(bool insert_mode) {
  NoteWait();
  output_.ShowWaiting(insert_mode);
  streams_.FlushOutput();
  std::optional<terminal::KeyEvent> event = port_->Wait();
  output_.EndWait();
  return event;
}

bool Keyboard::KeyWaiting() {
  if (look_ahead_) return true;
  if (flags_.input_redirected || port_ == nullptr) return false;
  for (;;) {
    std::optional<terminal::KeyEvent> event = port_->Poll();
    found_nothing_ = !event;
    if (!event) return false;
    look_ahead_ = Accept(*event);
    if (look_ahead_) return true;
    // An ignored key ends the look; the pause key never was in the
    // type-ahead.
    if (event->kind != terminal::KeyEvent::Kind::Pause) return false;
  }
}

// The pause key is recorded here, as the keyboard handler would record it
// at the key press; it never reaches the type-ahead.
std::optional<EditorKey> Keyboard::Accept(const terminal::KeyEvent& event) {
  NoteEchoKey(event);
  switch (event.kind) {
    case terminal::KeyEvent::Kind::Pause: pause_request_ = true; return std::nullopt;
    case terminal::KeyEvent::Kind::Refused: return kRefused;
    case terminal::KeyEvent::Kind::Key: return TranslateKey(event.key);
  }
  return std::nullopt;
}

void Keyboard::NoteEchoKey(const terminal::KeyEvent& event) {
  if (IsCtrlPrtSc(event)) flags_.echo_request = true;
}

void Keyboard::NoteWait() {
  if (wait_listener_ != nullptr) wait_listener_->BeforeWait();
}

void Keyboard::TakeEchoRequest() {
  if (!flags_.echo_request) return;
  flags_.echo_request = false;
  flags_.printer_echo = !flags_.printer_echo;
}

void Keyboard::DiscardTypeAhead() {
  look_ahead_.reset();
  found_nothing_ = false;
  pause_request_ = false;
  if (port_ != nullptr) port_->Discard();
}

void Keyboard::WaitForAnyKey() {
  DiscardTypeAhead();
  bool paused = false;
  for (;;) {
    const std::optional<terminal::KeyEvent> event = port_->Wait();
    if (!event) {
      output_.ShowScreen();
    } else if (paused) {
      paused = KeepsThePause(*event);
    } else if (event->kind == terminal::KeyEvent::Kind::Pause) {
      paused = true;
    } else {
      return;
    }
  }
}

}  // namespace labels::console
