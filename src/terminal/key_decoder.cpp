/*
 * Turns the byte stream of a terminal into PC key events, one byte at a time. Feed hands each byte
 * to the handler of the current state; Ground is the idle state, and the others hold a half-read
 * escape sequence, mouse report or UTF-8 character. A finished sequence is looked up by the free
 * functions, which fold the terminal's modifiers into the character or extended code that a PC
 * keyboard gives. Sequences that mean no key are read to their end and dropped, so that their
 * bytes are not taken for typing. Since a lone Esc looks like the start of a sequence, the caller
 * must also call Tick while Pending is true. Redo and Tick both end a broken or stalled sequence
 * through Abandon, which decides what its bytes were worth.
 */
#include "terminal/key_decoder.h"

#include <algorithm>
#include <span>
#include <optional>

#include "text/cp437.h"

namespace labels::terminal {
namespace {

constexpr std::uint8_t kEscByte = 0x1B;
constexpr std::uint8_t kBackspaceByte = 0x08;
constexpr std::uint8_t kDelByte = 0x7F;  // what most terminals send for Backspace
// Keeps the multiplication in TakeParameterByte within int: the largest step is 100000 * 10 + 9.
constexpr int kLargestParam = 100000;  // larger numbers saturate here

// xterm's modifier parameter minus one is this bit mask; its Meta bit (8)
// counts as Alt.
enum Modifier : int { kShift = 1, kAlt = 2, kCtrl = 4 };

// The order matters: the names up to BackTab index kEditingKeyCodes, and F1 to F12 must stay last
// and consecutive, as FunctionKey and NamedKey reach them by arithmetic.
enum class Named : std::uint8_t {
  Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, Begin, BackTab,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

struct ExtendedCodes {
  std::uint8_t plain, ctrl, alt;
};

// Indexed by Named up to BackTab. Shift leaves these keys as they are.
// Keypad 5 with Ctrl is the PC's 143; the PC has no Alt form of it.
constexpr ExtendedCodes kEditingKeyCodes[] = {
    {scan::kUp, scan::kCtrlUp, scan::kAltUp},
    {scan::kDown, scan::kCtrlDown, scan::kAltDown},
    {scan::kLeft, scan::kCtrlLeft, scan::kAltLeft},
    {scan::kRight, scan::kCtrlRight, scan::kAltRight},
    {scan::kHome, scan::kCtrlHome, scan::kAltHome},
    {scan::kEnd, scan::kCtrlEnd, scan::kAltEnd},
    {scan::kPgUp, scan::kCtrlPgUp, scan::kAltPgUp},
    {scan::kPgDn, scan::kCtrlPgDn, scan::kAltPgDn},
    {scan::kIns, scan::kCtrlIns, scan::kAltIns},
    {scan::kDel, scan::kCtrlDel, scan::kAltDel},
    {scan::kBegin, scan::kCtrlBegin, scan::kBegin},
    {scan::kBackTab, scan::kBackTab, scan::kBackTab},
};

KeyEvent CharacterKey(std::uint8_t character) {
  return KeyEvent{KeyEvent::Kind::Key, PcKey{character, 0}};
}
// A key without a character has character 0 and its code in the second field, the reverse of
// CharacterKey.
KeyEvent ExtendedKey(std::uint8_t scan) {
  return KeyEvent{KeyEvent::Kind::Key, PcKey{0, scan}};
}
KeyEvent RefusedKey() { return KeyEvent{KeyEvent::Kind::Refused, {}}; }
KeyEvent EscKey() { return CharacterKey(kEscByte); }

// Ctrl beats Alt beats Shift where the PC has no key for the combination.
std::uint8_t FunctionKeyScan(int index, int mods) {
  // The index counts from 0 at F1. The codes of F1 to F10 run on from one base, while F11 and F12
  // have a base of their own: Shift-F12 is index 11, so kShiftF11 + 1.
  if (index < 10) {
    const int base = (mods & kCtrl)    ? scan::kCtrlF1
                     : (mods & kAlt)   ? scan::kAltF1
                     : (mods & kShift) ? scan::kShiftF1
                                       : scan::kF1;
    return static_cast<std::uint8_t>(base + index);
  }
  const int base = (mods & kCtrl)    ? scan::kCtrlF11
                   : (mods & kAlt)   ? scan::kAltF11
                   : (mods & kShift) ? scan::kShiftF11
                                     : scan::kF11;
  return static_cast<std::uint8_t>(base + index - 10);
}

// Modifiers are a bit mask here, so several may be set at once. For the editing keys Ctrl is
// looked at before Alt, and Shift alone gives the plain code.
KeyEvent NamedKey(Named key, int mods) {
  const int index = static_cast<int>(key);
  const int first_function = static_cast<int>(Named::F1);
  if (index >= first_function) return ExtendedKey(FunctionKeyScan(index - first_function, mods));
  const ExtendedCodes& codes = kEditingKeyCodes[index];
  return ExtendedKey((mods & kCtrl) ? codes.ctrl : (mods & kAlt) ? codes.alt : codes.plain);
}

// Counts from 1 and checks nothing: a number outside 1 to 12 would give a value that is no
// function key.
Named FunctionKey(int number) {
  return static_cast<Named>(static_cast<int>(Named::F1) + number - 1);
}

// A byte typed on its own.
KeyEvent PlainByteKey(std::uint8_t byte) {
  // The zero byte must not go out as a character, since character 0 is the mark of an extended
  // key.
  if (byte == 0x00) return ExtendedKey(scan::kCtrl2);
  if (byte == kDelByte || byte == kBackspaceByte) return CharacterKey(kBackspaceByte);
  return CharacterKey(byte);
}

std::optional<std::uint8_t> AltLetterScan(std::uint8_t letter) {
  // Neighbouring letters in a keyboard row have neighbouring scan codes, so the position in the
  // row is the offset: 'd' is at 2 in the second row and gives kAltA + 2. Only lower case is
  // found, so AltKey converts first.
  constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  constexpr int kRowScans[] = {scan::kAltQ, scan::kAltA, scan::kAltZ};
  for (int row = 0; row < 3; ++row) {
    const std::size_t at = kRows[row].find(static_cast<char>(letter));
    if (at != std::string_view::npos) return static_cast<std::uint8_t>(kRowScans[row] + at);
  }
  return std::nullopt;
}

// Alt with an ASCII byte, as an Esc prefix gives it. Alt-P and Alt-S stand
// for keys that a terminal cannot send.
std::optional<KeyEvent> AltKey(std::uint8_t byte) {
  const std::uint8_t lower = (byte >= 'A' && byte <= 'Z') ? byte + ('a' - 'A') : byte;
  if (lower == 'p') return ExtendedKey(scan::kCtrlPrtSc);
  if (lower == 's') return KeyEvent{KeyEvent::Kind::Pause, {}};
  if (auto scan = AltLetterScan(lower)) return ExtendedKey(*scan);
  // The digits 1 to 9 run on from kAlt1, so '3' gives kAlt1 + 2. Zero needs its own case, because
  // the same sum would land one below kAlt1.
  if (byte >= '1' && byte <= '9') return ExtendedKey(static_cast<std::uint8_t>(scan::kAlt1 + byte - '1'));
  switch (byte) {
    case '0': return ExtendedKey(scan::kAlt0);
    case '-': return ExtendedKey(scan::kAltMinus);
    case '=': return ExtendedKey(scan::kAltEquals);
    case '\r': return ExtendedKey(scan::kAltEnter);
    case kDelByte:
    case kBackspaceByte: return ExtendedKey(scan::kAltBackspace);
    default: return std::nullopt;
  }
}

std::optional<KeyEvent> ByteKey(std::uint8_t byte, int mods) {
  // Ctrl and Shift are not looked at: ModifiedCharacter has already folded Ctrl into the byte, and
  // a shifted character arrives as its own code.
  if (mods & kAlt) return AltKey(byte);
  return PlainByteKey(byte);
}

// -1 for a parameter that cannot be a modifier.
int ModifiersFrom(int param) {
  // Takes in the -1 of an omitted parameter as well, which means no modifiers rather than an
  // error.
  if (param <= 1) return 0;
  if (param > 16) return -1;
  const int bits = param - 1;
  // For 6 the bits are 5, Shift with Ctrl. For 9 they are 8, Meta alone, which comes out as kAlt.
  return (bits & 7) | ((bits & 8) ? kAlt : 0);
}

// Final-byte keys take "1;m" or "m" for their modifiers.
int LetterKeyModifiers(std::span<const int> params) {
  if (params.empty()) return 0;
  if (params.size() == 1) return ModifiersFrom(params[0]);
  // The first parameter may be 1, 0 or omitted. "1;5" gives Ctrl, whereas "2;5" is refused as
  // something other than a key with modifiers.
  if (params.size() == 2 && params[0] <= 1) return ModifiersFrom(params[1]);
  return -1;
}

std::optional<Named> CursorLetter(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return Named::Up;
    case 'B': return Named::Down;
    case 'C': return Named::Right;
    case 'D': return Named::Left;
    case 'H': return Named::Home;
    case 'F': return Named::End;
    case 'E': return Named::Begin;
    case 'P': return Named::F1;
    case 'Q': return Named::F2;
    case 'R': return Named::F3;
    case 'S': return Named::F4;
    default: return std::nullopt;
  }
}

// rxvt's lower-case arrows: Shift after CSI, Ctrl after SS3.
std::optional<Named> RxvtArrow(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'a': return Named::Up;
    case 'b': return Named::Down;
    case 'c': return Named::Right;
    case 'd': return Named::Left;
    default: return std::nullopt;
  }
}

// implied_mods holds the modifiers that the number itself stands for, to be joined with those sent
// as a parameter.
struct VtKeyCode {
  Named key;
  int implied_mods;
};

// The number of CSI n ~. 25 to 34 are the VT220's F13 to F20, which the
// Linux console and rxvt send for Shift-F3 to Shift-F10.
std::optional<VtKeyCode> VtKey(int code) {
  switch (code) {
    case 1: case 7: return VtKeyCode{Named::Home, 0};
    case 2: return VtKeyCode{Named::Ins, 0};
    case 3: return VtKeyCode{Named::Del, 0};
    case 4: case 8: return VtKeyCode{Named::End, 0};
    case 5: return VtKeyCode{Named::PgUp, 0};
    case 6: return VtKeyCode{Named::PgDn, 0};
    // The numbering skips 16, 22, 27 and 30, so the amount subtracted grows by one after each gap:
    // 15 is F5, 17 is F6, 21 is F10 and 23 is F11. In the shifted range 26 is F4 and 28 is F5.
    case 11: case 12: case 13: case 14: case 15: return VtKeyCode{FunctionKey(code - 10), 0};
    case 17: case 18: case 19: case 20: case 21: return VtKeyCode{FunctionKey(code - 11), 0};
    case 23: case 24: return VtKeyCode{FunctionKey(code - 12), 0};
    case 25: case 26: return VtKeyCode{FunctionKey(code - 22), kShift};
    case 28: case 29: return VtKeyCode{FunctionKey(code - 23), kShift};
    case 31: case 32: case 33: case 34: return VtKeyCode{FunctionKey(code - 24), kShift};
    default: return std::nullopt;
  }
}

std::optional<std::uint8_t> ControlCharacter(int code) {
  if ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z')) {
    // Keeping the low five bits gives both cases the same control character: 'c' (0x63) and 'C'
    // (0x43) both become 0x03.
    return static_cast<std::uint8_t>(code & 0x1F);
  }
  switch (code) {
    case '@': case ' ': case '2': return 0x00;
    case '[': return 0x1B;
    case '\\': return 0x1C;
    case ']': return 0x1D;
    case '^': case '6': return 0x1E;
    case '_': case '-': return 0x1F;
    case '\r': return 0x0A;  // Ctrl-Enter
    default: return std::nullopt;
  }
}

bool IsUnicodeCharacter(int code) {
  const bool private_use = code >= 0xE000 && code <= 0xF8FF;
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  // The lower bound also turns away an omitted code, which arrives as -1.
  return code >= 0 && code <= 0x10FFFF && !private_use && !surrogate;
}

KeyEvent Cp437Key(std::optional<std::uint8_t> cp437) {
  // A character that code page 437 lacks is reported as refused instead of vanishing, so that the
  // receiver can tell that something was typed.
  return cp437 ? CharacterKey(*cp437) : RefusedKey();
}

KeyEvent UnicodeKey(std::uint32_t code) { return Cp437Key(text::Cp437FromUnicode(code)); }

// xterm's modifyOtherKeys (CSI 27;m;code ~ and CSI code;m u): a character
// with modifiers, folded into what the PC keyboard gives for it.
std::optional<KeyEvent> ModifiedCharacter(int code, int mods) {
  // A negative mods is how the callers pass on a modifier parameter that ModifiersFrom refused.
  if (mods < 0 || !IsUnicodeCharacter(code)) return std::nullopt;
  // Shift-Tab is a key of its own on the PC, as CSI Z gives it.
  if (code == '\t' && mods == kShift) return NamedKey(Named::BackTab, mods);
  if (mods & kCtrl) {
    if (code == kDelByte || code == kBackspaceByte) {
      if (mods & kAlt) return std::nullopt;
      // Built directly, as PlainByteKey would turn 0x7F into the ordinary Backspace.
      return CharacterKey(kDelByte);  // the PC's Ctrl-Backspace
    }
    const std::optional<std::uint8_t> control = ControlCharacter(code);
    if (!control) return std::nullopt;
    // Ctrl is spent here and the result goes on as if typed. CSI 27;5;99~ is 'c' with Ctrl and
    // ends as 0x03; Ctrl-Space becomes 0x00, which PlainByteKey turns into kCtrl2. With Alt as
    // well, Ctrl-M becomes 0x0D and so gives Alt-Enter.
    code = *control;
  }
  if (code < 0x80) return ByteKey(static_cast<std::uint8_t>(code), mods);
  if (mods & kAlt) return std::nullopt;
  return UnicodeKey(static_cast<std::uint32_t>(code));
}

std::optional<KeyEvent> TildeKey(std::span<const int> params, int mods) {
  // Must come before the general form, which takes at most two parameters. The modifier stands
  // before the character code here; in the CSI u form it is the other way round.
  if (params.size() == 3 && params[0] == 27) {
    const int extra = ModifiersFrom(params[1]);
    return ModifiedCharacter(params[2], extra < 0 ? -1 : extra | mods);
  }
  if (params.empty() || params.size() > 2) return std::nullopt;
  const std::optional<VtKeyCode> vt = VtKey(params[0]);
  const int given = params.size() == 2 ? ModifiersFrom(params[1]) : 0;
  if (!vt || given < 0) return std::nullopt;
  // Modifiers come from three places: the number itself, the second parameter and the Esc prefix.
  // CSI 25;5~ is F3 with Shift implied and Ctrl given, and FunctionKeyScan then lets Ctrl win.
  return NamedKey(vt->key, vt->implied_mods | given | mods);
}

// rxvt's CSI n ^ (Ctrl), CSI n $ (Shift), CSI n @ (Ctrl-Shift).
std::optional<KeyEvent> RxvtModifiedKey(std::span<const int> params, int mods) {
  if (params.size() != 1) return std::nullopt;
  const std::optional<VtKeyCode> vt = VtKey(params[0]);
  if (!vt) return std::nullopt;
  return NamedKey(vt->key, vt->implied_mods | mods);
}

// mods: what the Esc prefix added.
std::optional<KeyEvent> CsiKey(std::span<const int> params, std::uint8_t final_byte, int mods) {
  // The letters shared with SS3 are tried first, so the switch below sees only what CursorLetter
  // does not know.
  if (auto key = CursorLetter(final_byte)) {
    const int given = LetterKeyModifiers(params);
    if (given < 0) return std::nullopt;
    return NamedKey(*key, given | mods);
  }
  switch (final_byte) {
    // The Linux console sends this for keypad 5.
    case 'G': return params.empty() ? std::optional(NamedKey(Named::Begin, mods)) : std::nullopt;
    case 'Z': return NamedKey(Named::BackTab, mods);
    case 'a': case 'b': case 'c': case 'd':
      if (!params.empty()) return std::nullopt;
      // The case labels are exactly the letters RxvtArrow knows, so it returns a value. Shift is
      // not added, as it makes no difference to an arrow's code.
      return NamedKey(*RxvtArrow(final_byte), mods);
    case '~': return TildeKey(params, mods);
    case '^': return RxvtModifiedKey(params, kCtrl | mods);
    case '$': return RxvtModifiedKey(params, kShift | mods);
    case '@': return RxvtModifiedKey(params, kCtrl | kShift | mods);
    case 'u':
      if (params.empty() || params.size() > 2) return std::nullopt;
      // A refused modifier is -1, with every bit set, so joining mods to it leaves -1 for
      // ModifiedCharacter to reject.
      return ModifiedCharacter(params[0], (params.size() == 2 ? ModifiersFrom(params[1]) : 0) | mods);
    default: return std::nullopt;
  }
}

// The keypad in application mode: SS3 M is Enter, SS3 j..y the operators
// and digits.
std::optional<std::uint8_t> KeypadCharacter(std::uint8_t final_byte) {
  constexpr std::string_view kKeypad = "*+,-./0123456789";
  // The sixteen letters j to y match the sixteen characters of kKeypad by position: 'j' is '*',
  // 'm' is '-', 'p' is '0' and 'y' is '9'.
  if (final_byte >= 'j' && final_byte <= 'y') return static_cast<std::uint8_t>(kKeypad[final_byte - 'j']);
  switch (final_byte) {
    case 'M': return '\r';
    case 'I': return '\t';
    case 'X': return '=';
    default: return std::nullopt;
  }
}

std::optional<KeyEvent> Ss3Key(std::span<const int> params, std::uint8_t final_byte, int mods) {
  const int given = LetterKeyModifiers(params);
  if (given < 0) return std::nullopt;
  if (auto key = CursorLetter(final_byte)) return NamedKey(*key, given | mods);
  if (auto key = RxvtArrow(final_byte)) return NamedKey(*key, kCtrl | given | mods);
  // Only the Alt of the Esc prefix reaches a keypad character; modifiers given as a parameter are
  // checked above but have no effect on it.
  if (auto character = KeypadCharacter(final_byte)) return ByteKey(*character, mods);
  return std::nullopt;
}

}  // namespace

// Saves xterm's modes 1036 and 1039, then sets them, so that Meta and Alt arrive as an Esc prefix,
// the form AfterEscape decodes. The save must come first, as ReleaseSequence restores what was
// saved; sending this twice would save the modes already set.
std::string_view KeyDecoder::TakeSequence() { return "\x1b[?1036;1039s\x1b[?1036;1039h"; }

std::string_view KeyDecoder::ReleaseSequence() { return "\x1b[?1036;1039r"; }

// With a delay of 0, which a negative one becomes, the first Tick that is not negative ends a
// pending sequence.
KeyDecoder::KeyDecoder(const text::TerminalCharset& charset, int escape_delay_ms)
    : charset_(charset), escape_delay_ms_(std::max(escape_delay_ms, 0)) {}

// One byte may add no event, one or several, and they are appended in the order typed; out is
// never cleared here.
void KeyDecoder::Feed(std::uint8_t byte, std::vector<KeyEvent>& out) {
  switch (state_) {
    case State::Ground: Ground(byte, out); break;
    case State::Escape: AfterEscape(byte, out); break;
    case State::EscapeEscape: AfterEscapeEscape(byte, out); break;
    case State::Csi: InCsi(byte, out); break;
    case State::Ss3: InSs3(byte, out); break;
    case State::LinuxFunction: InLinuxFunction(byte, out); break;
    case State::MouseX10: InMouseX10(); break;
    case State::Utf8: InUtf8(byte, out); break;
  }
}

void KeyDecoder::Tick(int elapsed_ms, std::vector<KeyEvent>& out) {
  // Nothing is added up between calls, so elapsed_ms must be the whole wait, not the time since
  // the last Tick.
  if (state_ == State::Ground || elapsed_ms < escape_delay_ms_) return;
  Abandon(out);
}

bool KeyDecoder::Pending() const { return state_ != State::Ground; }

// Forgets a half-read sequence without an event, unlike Abandon, which reports what was typed.
void KeyDecoder::Reset() {
  state_ = State::Ground;
  sequence_ = {};
  mouse_bytes_left_ = 0;
  utf8_left_ = 0;
}

void KeyDecoder::Ground(std::uint8_t byte, std::vector<KeyEvent>& out) {
  if (byte == kEscByte) {
    state_ = State::Escape;
  } else if (byte < 0x80) {
    out.push_back(PlainByteKey(byte));
  } else if (charset_.utf8()) {
    StartUtf8(byte, false, out);
  } else {
    out.push_back(Cp437Key(charset_.Typed(byte)));
  }
}

void KeyDecoder::AfterEscape(std::uint8_t byte, std::vector<KeyEvent>& out) {
  // Set first, so that a byte which means nothing after Esc is dropped and leaves the decoder
  // idle. The branches that go on reading set their own state.
  state_ = State::Ground;
  if (byte == '[') {
    StartSequence(State::Csi, false);
  } else if (byte == 'O') {
    StartSequence(State::Ss3, false);
  } else if (byte == kEscByte) {
    state_ = State::EscapeEscape;
  } else if (byte == '\t') {
    out.push_back(NamedKey(Named::BackTab, 0));
  } else if (charset_.utf8() && byte >= 0x80) {
    // Read to its end although Alt with such a character is no key; otherwise its remaining bytes
    // would each be refused.
    StartUtf8(byte, true, out);
  } else if (auto key = AltKey(byte)) {
    out.push_back(*key);
  }
}

void KeyDecoder::AfterEscapeEscape(std::uint8_t byte, std::vector<KeyEvent>& out) {
  if (byte == '[') {
    // Esc Esc [ A is taken as Alt with the Up key.
    StartSequence(State::Csi, true);
  } else if (byte == 'O') {
    StartSequence(State::Ss3, true);
  } else {
    // The first Esc was a key of its own and the second is still open: Esc Esc x gives Esc, then
    // Alt-X. After a third Esc, one is reported and two stay pending.
    out.push_back(EscKey());
    AfterEscape(byte, out);
  }
}

void KeyDecoder::StartSequence(State state, bool alt_prefix) {
  state_ = state;
  sequence_ = Sequence{};
  sequence_.alt_prefix = alt_prefix;
}

// Digits and ';' build the parameters; the other parameter bytes (a private
// marker, ':' sub-parameters) make the sequence one that is no key.
void KeyDecoder::TakeParameterByte(std::uint8_t byte) {
  Sequence& s = sequence_;
  if (s.count == 0) {
    s.count = 1;
    // -1 marks a parameter without digits, as distinct from a typed 0. For ";5" the first byte
    // opens an empty parameter and then a second, which 5 fills, leaving -1 and 5.
    s.params[0] = -1;
  }
  if (byte >= '0' && byte <= '9') {
    int& param = s.params[s.count - 1];
    param = std::min(std::max(param, 0) * 10 + (byte - '0'), kLargestParam);
  } else if (byte == ';' && s.count < kMaxParams) {
    s.params[s.count++] = -1;
  } else {
    // Also reached by a ';' when kMaxParams are in use, so the array is not overrun.
    s.unusable = true;
  }
}

void KeyDecoder::InCsi(std::uint8_t byte, std::vector<KeyEvent>& out) {
  Sequence& s = sequence_;
  // An overlong sequence is still read up to its final byte, so that its tail does not show up as
  // typed characters.
  if (++s.length > kMaxSequenceLength) s.unusable = true;
  if (s.length == 1 && byte == '[') {
    // Must be tested ahead of the final bytes, as '[' lies in their range. The Linux console sends
    // CSI [ A to CSI [ E for F1 to F5.
    state_ = State::LinuxFunction;
  } else if (byte >= 0x30 && byte <= 0x3F) {
    if (s.intermediates > 0) s.unusable = true;
    if (!s.unusable) TakeParameterByte(byte);
  } else if (byte == '$' && s.intermediates == 0 && !s.unusable) {
    // By its range '$' is an intermediate byte, but rxvt ends shifted keys with it. In a sequence
    // already unusable it counts as intermediate: a mode report such as CSI ?1036;1$y then runs on
    // to its 'y' instead of leaving that letter behind as a key.
    FinishCsi(byte, out);
  } else if (byte >= 0x20 && byte <= 0x2F) {
    ++s.intermediates;
  } else if (byte == 'M' && s.length == 1) {
    state_ = State::MouseX10;
    // Three raw bytes follow, which may have values that look like keys or even Esc, so they are
    // counted instead of examined. With parameters before it, 'M' is an ordinary final byte.
    mouse_bytes_left_ = 3;
  } else if (byte >= 0x40 && byte <= 0x7E) {
    FinishCsi(byte, out);
  } else {
    // A control byte, Esc, DEL or a byte from 0x80 up cannot belong to the sequence, so it is
    // decoded afresh.
    Redo(byte, out);
  }
}

void KeyDecoder::InSs3(std::uint8_t byte, std::vector<KeyEvent>& out) {
  Sequence& s = sequence_;
  if ((byte >= '0' && byte <= '9') || byte == ';') {
    // Only parameter bytes are counted, so that a length of 0 tells Abandon that nothing followed
    // Esc O.
    if (++s.length > kMaxSequenceLength) s.unusable = true;
    if (!s.unusable) TakeParameterByte(byte);
  } else if (byte >= 0x40 && byte <= 0x7E) {
    FinishSs3(byte, out);
  } else {
    Redo(byte, out);
  }
}

void KeyDecoder::InLinuxFunction(std::uint8_t byte, std::vector<KeyEvent>& out) {
  if (byte >= 'A' && byte <= 'E') {
    state_ = State::Ground;
    out.push_back(NamedKey(FunctionKey(byte - 'A' + 1), sequence_.alt_prefix ? kAlt : 0));
  } else if (byte >= 0x40 && byte <= 0x7E) {
    // Another final byte ends the sequence with no key.
    state_ = State::Ground;
  } else {
    Redo(byte, out);
  }
}

void KeyDecoder::InMouseX10() {
  if (--mouse_bytes_left_ == 0) state_ = State::Ground;
}

void KeyDecoder::FinishCsi(std::uint8_t final_byte, std::vector<KeyEvent>& out) {
  // Comes before the checks, so that a sequence which is dropped also leaves the decoder idle.
  state_ = State::Ground;
  const Sequence& s = sequence_;
  if (s.unusable || s.intermediates > 0) return;
  const std::span<const int> params(s.params.data(), static_cast<std::size_t>(s.count));
  if (auto key = CsiKey(params, final_byte, s.alt_prefix ? kAlt : 0)) out.push_back(*key);
}

void KeyDecoder::FinishSs3(std::uint8_t final_byte, std::vector<KeyEvent>& out) {
  state_ = State::Ground;
  const Sequence& s = sequence_;
  if (s.unusable) return;
  const std::span<const int> params(s.params.data(), static_cast<std::size_t>(s.count));
  if (auto key = Ss3Key(params, final_byte, s.alt_prefix ? kAlt : 0)) out.push_back(*key);
}

// Ranges after the lead byte follow the UTF-8 definition, so overlong forms,
// surrogates and code points past U+10FFFF are ill-formed from the start.
void KeyDecoder::StartUtf8(std::uint8_t byte, bool after_escape, std::vector<KeyEvent>& out) {
  // These bounds hold for the next byte only. After 0xE0 the low bound rises to 0xA0, so E0 80 is
  // refused at its second byte; after 0xED the high bound falls to 0x9F, which keeps the
  // surrogates out.
  utf8_low_ = 0x80;
  utf8_high_ = 0xBF;
  if (byte >= 0xC2 && byte <= 0xDF) {
    utf8_left_ = 1;
    utf8_code_ = byte & 0x1F;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8_left_ = 2;
    utf8_code_ = byte & 0x0F;
    if (byte == 0xE0) utf8_low_ = 0xA0;
    if (byte == 0xED) utf8_high_ = 0x9F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8_left_ = 3;
    utf8_code_ = byte & 0x07;
    if (byte == 0xF0) utf8_low_ = 0x90;
    if (byte == 0xF4) utf8_high_ = 0x8F;
  } else {
    // A stray continuation byte, or a lead byte that is never valid, is refused alone; state_ is
    // already Ground, so the next byte starts anew.
    out.push_back(RefusedKey());
    return;
  }
  utf8_after_escape_ = after_escape;
  state_ = State::Utf8;
}

void KeyDecoder::InUtf8(std::uint8_t byte, std::vector<KeyEvent>& out) {
  if (byte < utf8_low_ || byte > utf8_high_) {
    // The byte may be good in itself: C3 41 gives one refusal for the C3 and then the key 'A'.
    Redo(byte, out);
    return;
  }
  // For E2 82 AC the code goes from 0x2 to 0x82 and then to 0x20AC.
  utf8_code_ = (utf8_code_ << 6) | (byte & 0x3F);
  // The narrower bounds apply to the first continuation byte alone, so the full range returns for
  // the rest.
  utf8_low_ = 0x80;
  utf8_high_ = 0xBF;
  if (--utf8_left_ > 0) return;
  state_ = State::Ground;
  if (!utf8_after_escape_) out.push_back(UnicodeKey(utf8_code_));  // Alt with it: no key
}

void KeyDecoder::Redo(std::uint8_t byte, std::vector<KeyEvent>& out) {
  // Must run before Ground, so that the events of the broken sequence precede the new byte's, and
  // so that Ground may set a new state.
  Abandon(out);
  Ground(byte, out);
}

void KeyDecoder::Abandon(std::vector<KeyEvent>& out) {
  const State was = state_;
  state_ = State::Ground;
  switch (was) {
    case State::Ground:
    case State::MouseX10:
      break;
    case State::Escape:
      out.push_back(EscKey());
      break;
    case State::EscapeEscape:
      // Two presses of Esc, as neither became a prefix.
      out.push_back(EscKey());
      out.push_back(EscKey());
      break;
    case State::Csi:
    case State::LinuxFunction:
      // The earlier of two Esc bytes is still reported as a key; the unfinished CSI itself gives
      // nothing.
      if (sequence_.alt_prefix) out.push_back(EscKey());
      break;
    case State::Ss3:
      if (sequence_.alt_prefix) out.push_back(EscKey());
      // Esc O with nothing after it was Alt-O all along. AltKey has a code for 'o', so the result
      // holds a value. Once parameter bytes have come, it was a real sequence and is dropped.
      if (sequence_.length == 0) out.push_back(*AltKey('o'));
      break;
    case State::Utf8:
      out.push_back(RefusedKey());
      break;
  }
}

}  // namespace labels::terminal
