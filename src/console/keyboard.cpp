#include "console/keyboard.h"

#include <array>

namespace labels::console {

namespace {

using Kind = EditorKey::Kind;

constexpr EditorKey Char(std::uint8_t byte) { return {Kind::Character, byte}; }
constexpr EditorKey Edit(std::uint8_t code) { return {Kind::Editing, code}; }
constexpr EditorKey kRefused{Kind::Refused, 0};

// Codes 0 to 31, for the keyboard and redirected input alike; 0 arrives
// only from redirected input.
constexpr std::array<EditorKey, 32> kControlTable{
    Char(254), Char(1),  Edit(2),  Edit(3),  Char(4),  Edit(5),  Edit(6),  Edit(7),
    Edit(8),   Edit(9),  Edit(10), Edit(11), Edit(12), Edit(13), Edit(14), Char(15),
    Char(16),  Char(17), Edit(18), Char(19), Edit(20), Edit(21), Char(22), Char(23),
    Char(24),  Char(25), Char(26), Edit(21), Edit(28), Edit(29), Edit(30), Edit(31),
};

struct ScanRange {
  std::uint8_t first;
  std::uint8_t last;
  EditorKey result;
};

// Searched from the top; a scan code that no row holds is ignored.
constexpr std::array kExtendedTable{
    ScanRange{59, 68, {Kind::Function, 1}},  // F1..F10 map by offset
    ScanRange{84, 113, kRefused},            // Shift, Ctrl and Alt with F1..F10
    ScanRange{133, 134, {Kind::Function, 11}},
    ScanRange{135, 140, kRefused},
    ScanRange{16, 25, kRefused},
    ScanRange{30, 38, kRefused},
    ScanRange{44, 50, kRefused},
    ScanRange{115, 115, Edit(edit::kWordLeft)},
    ScanRange{117, 117, Edit(edit::kEraseToEnd)},
    ScanRange{116, 116, Edit(edit::kWordRight)},
    ScanRange{71, 71, Edit(edit::kHome)},
    ScanRange{119, 119, Edit(edit::kCtrlHome)},
    ScanRange{79, 79, Edit(edit::kEnd)},
    ScanRange{82, 82, Edit(edit::kInsert)},
    ScanRange{118, 118, Edit(edit::kCtrlPgDn)},
    ScanRange{77, 77, Edit(edit::kRight)},
    ScanRange{75, 75, Edit(edit::kLeft)},
    ScanRange{72, 72, Edit(edit::kUp)},
    ScanRange{80, 80, Edit(edit::kDown)},
    ScanRange{83, 83, Edit(edit::kDelete)},
    ScanRange{3, 3, kRefused},
    ScanRange{15, 15, kRefused},
    ScanRange{73, 73, kRefused},
    ScanRange{81, 81, kRefused},
    ScanRange{114, 114, kRefused},
    ScanRange{120, 132, kRefused},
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
bool IsExtended(platform::PcKey key) {
  if (key.character == 0) return true;
  return (key.character == 224 || key.character == 240) && key.scan != 0;
}

bool IsCtrlPrtSc(const platform::KeyEvent& event) {
  return event.kind == platform::KeyEvent::Kind::Key &&
         event.key == platform::PcKey{0, platform::kScanCtrlPrtSc};
}

// Whether a key pressed during a pause is taken out without ending it: as
// the shift and lock keys are on the PC; of them a terminal sends only
// Ins, and Num Lock stands for the pause key.
bool KeepsThePause(const platform::KeyEvent& event) {
  if (event.kind == platform::KeyEvent::Kind::Pause) return true;
  if (event.kind != platform::KeyEvent::Kind::Key || !IsExtended(event.key)) return false;
  constexpr std::uint8_t kIns = 82, kCtrlIns = 146, kAltIns = 162;
  return event.key.scan == kIns || event.key.scan == kCtrlIns || event.key.scan == kAltIns;
}

}  // namespace

std::optional<EditorKey> TranslateKey(platform::PcKey key) {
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

Keyboard::Keyboard(Screen& screen, ConsoleFlags& flags, platform::StandardStreams& streams,
                   platform::KeyboardPort* port, platform::Display* display)
    : screen_(screen), flags_(flags), streams_(streams), port_(port), display_(display) {}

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
  if (display_ != nullptr && !streams_.InputWaiting()) ShowScreen();
  std::optional<std::uint8_t> byte = streams_.ReadInputByte();
  if (!byte) return EditorKey{Kind::EndOfInput, 0};
  // Every byte has a meaning in the redirected table.
  return *TranslateRedirectedByte(*byte);
}

EditorKey Keyboard::WaitForKey(bool insert_mode) {
  for (;;) {
    std::optional<platform::KeyEvent> event = port_->Poll();
    if (!event) {
      TakeEchoRequest();
      ShowWaiting(insert_mode);
      streams_.FlushOutput();
      event = port_->Wait();
      screen_.SetVisibleCursor(platform::CursorShape::Hidden);
      if (!event) continue;  // resized or continued: show again
    }
    if (std::optional<EditorKey> key = Accept(*event)) return *key;
  }
}

bool Keyboard::KeyWaiting() {
  if (look_ahead_) return true;
  if (flags_.input_redirected || port_ == nullptr) return false;
  for (;;) {
    std::optional<platform::KeyEvent> event = port_->Poll();
    if (!event) return false;
    bool was_key = event->kind != platform::KeyEvent::Kind::Pause && !paused_;
    look_ahead_ = Accept(*event);
    if (look_ahead_) return true;
    // An ignored key ends the look; the pause and its ending key never
    // were in the type-ahead.
    if (was_key) return false;
  }
}

// The pause and the key that ends it are taken out of the stream here, as
// the keyboard handler would take them at the key press.
std::optional<EditorKey> Keyboard::Accept(const platform::KeyEvent& event) {
  if (IsCtrlPrtSc(event)) flags_.echo_request = true;
  if (paused_) {
    paused_ = KeepsThePause(event);
    return std::nullopt;
  }
  switch (event.kind) {
    case platform::KeyEvent::Kind::Pause: paused_ = true; return std::nullopt;
    case platform::KeyEvent::Kind::Refused: return kRefused;
    case platform::KeyEvent::Kind::Key: return TranslateKey(event.key);
  }
  return std::nullopt;
}

void Keyboard::TakeEchoRequest() {
  if (!flags_.echo_request) return;
  flags_.echo_request = false;
  flags_.printer_echo = !flags_.printer_echo;
}

void Keyboard::ShowWaiting(bool insert_mode) {
  screen_.SetVisibleCursor(insert_mode ? platform::CursorShape::Insert
                                       : platform::CursorShape::Overwrite);
  Show();
}

void Keyboard::ShowScreen() {
  screen_.SetVisibleCursor(platform::CursorShape::Hidden);
  Show();
}

void Keyboard::Show() {
  int bells = screen_.TakeBells();
  if (display_ == nullptr) return;
  display_->Show(screen_.View());
  for (; bells > 0; --bells) display_->Bell();
}

void Keyboard::DiscardTypeAhead() {
  look_ahead_.reset();
  paused_ = false;
  if (port_ != nullptr) port_->Discard();
}

void Keyboard::WaitForAnyKey() {
  DiscardTypeAhead();
  for (;;) {
    const std::optional<platform::KeyEvent> event = port_->Wait();
    if (!event) {
      ShowWaiting(false);
    } else if (paused_) {
      paused_ = KeepsThePause(*event);
    } else if (event->kind == platform::KeyEvent::Kind::Pause) {
      paused_ = true;
    } else {
      return;
    }
  }
}

void Keyboard::Bell() {
  if (flags_.output_redirected) {
    streams_.WriteOutput("\a");
  } else if (display_ != nullptr) {
    display_->Bell();
  }
}

}  // namespace labels::console
