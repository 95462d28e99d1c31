/*
 * Feeds terminal byte sequences to KeyDecoder and compares the key events that come out with those
 * of a PC keyboard: characters as code page 437 bytes, other keys as extended codes. Most tests
 * are tables run through ExpectDecodes, which hands each row's bytes to Decode. Those about time
 * drive a decoder by hand: Feed gives it a byte, Tick tells it how long the line has been quiet,
 * and Pending says whether it still holds bytes back. The last tests split a long input into
 * single bytes and feed random garbage, to check that arrival timing changes no key and that no
 * input leaves the decoder stuck.
 */
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "terminal/key_decoder_support.h"

namespace labels::terminal {
namespace {

using test::Ch;
using test::Decode;
using test::Ext;
using test::kEsc;
using test::Pause;
using test::Refused;

using namespace scan;

// One table row. The name goes into the failure trace, so it should tell rows of the same table
// apart.
struct Case {
  const char* name;
  // A std::string rather than a C string, so that a row can hold a zero byte: Ctrl-Space is
  // written std::string(1, '\0') because a plain literal would end at the zero and give an empty
  // row.
  std::string bytes;
  std::vector<KeyEvent> keys;
};

// Rows may end in the middle of a sequence. "\x1bO" expects Alt-O and "\xe2\x95" one Refused,
// which are known only once the wait has run out, so Decode's result has to include what the final
// time-out gives.
void ExpectDecodes(const std::vector<Case>& cases, const text::TerminalCharset& charset = text::TerminalCharset::Utf8()) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.bytes, charset), c.keys);
  }
}

// DEL and Ctrl-H both fold into character 8, so the program sees one Backspace whichever byte the
// terminal sends. The zero byte becomes an extended key instead of Ch(0).
TEST(KeyDecoder, SingleBytesAreTheirOwnKeys) {
  ExpectDecodes({
      {"letter", "a", {Ch('a')}},
      {"text", "Az 9~", {Ch('A'), Ch('z'), Ch(' '), Ch('9'), Ch('~')}},
      {"Ctrl-C is the break key's character", "\x03", {Ch(3)}},
      {"Tab", "\t", {Ch(9)}},
      {"Enter", "\r", {Ch(13)}},
      {"Ctrl-J", "\n", {Ch(10)}},
      {"Ctrl-A and Ctrl-Z", "\x01\x1a", {Ch(1), Ch(26)}},
      {"Ctrl-backslash to Ctrl-underscore", "\x1c\x1d\x1e\x1f", {Ch(28), Ch(29), Ch(30), Ch(31)}},
      {"Backspace as DEL", "\x7f", {Ch(8)}},
      {"Backspace as Ctrl-H", "\x08", {Ch(8)}},
      {"Ctrl-Space is Ctrl-2", std::string(1, '\0'), {Ext(kCtrl2)}},
  });
}

// Some literals are split, as in "\x1b" "e", because a hex escape takes every hex digit that
// follows: "\x1be" would be read as the single escape 1BE. Alt codes run along the keyboard rows,
// so kAltQ + 2 is Alt-E and kAltP - 1 is Alt-O. Alt with a key that has no code gives no event at
// all, and it must swallow the whole character: after ESC C3 A9 the next event is the x, not a
// stray continuation byte.
TEST(KeyDecoder, EscPrefixGivesAltKeys) {
  ExpectDecodes({
      {"Alt-Q..Alt-O row", "\x1bq\x1bw\x1b" "e\x1bo", {Ext(kAltQ), Ext(kAltQ + 1), Ext(kAltQ + 2), Ext(kAltP - 1)}},
      {"Alt-A..Alt-L row", "\x1b" "a\x1bL", {Ext(kAltA), Ext(kAltL)}},
      {"Alt-Z..Alt-M row", "\x1bZ\x1bm", {Ext(kAltZ), Ext(kAltM)}},
      {"upper case is the same key", "\x1bQ\x1bq", {Ext(kAltQ), Ext(kAltQ)}},
      {"Alt-1, Alt-9, Alt-0", "\x1b" "1\x1b" "9\x1b" "0", {Ext(kAlt1), Ext(kAlt1 + 8), Ext(kAlt0)}},
      {"Alt-minus, Alt-equals", "\x1b-\x1b=", {Ext(kAltMinus), Ext(kAltEquals)}},
      {"Alt-Enter", "\x1b\r", {Ext(kAltEnter)}},
      {"Alt-Backspace both forms", "\x1b\x7f\x1b\x08", {Ext(kAltBackspace), Ext(kAltBackspace)}},
      {"Alt-P stands for Ctrl-PrtSc", "\x1bp\x1bP", {Ext(kCtrlPrtSc), Ext(kCtrlPrtSc)}},
      {"Alt-S stands for the pause key", "\x1bs\x1bS", {Pause(), Pause()}},
      {"ESC Tab is the Linux console's Shift-Tab", "\x1b\t", {Ext(kBackTab)}},
      {"Alt with a key that has no Alt form", "\x1b!\x1b/\x1b\x01\x1b ", {}},
      {"Alt with a non-ASCII character", "\x1b\xc3\xa9x", {Ch('x')}},
      {"ESC O alone is Alt-O", "\x1bO", {Ext(kAltP - 1)}},
      {"ESC [ alone is Alt-[, which has no key", "\x1b[", {}},
  });
}

// The modifier parameter is one more than a sum of bits: Shift 1, Alt 2, Ctrl 4, Meta 8. So 5 is
// Ctrl, 9 is Meta, and 8 is 1 + 7, all of Shift, Alt and Ctrl, which comes out as the Ctrl key
// alone. Shift changes the function keys but leaves arrows as they are. After ESC O the modifier
// may stand alone, as in "5P", or after a first parameter, as in "1;3Q".
TEST(KeyDecoder, XtermCursorAndFunctionKeys) {
  ExpectDecodes({
      {"CSI arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {Ext(kUp), Ext(kDown), Ext(kRight), Ext(kLeft)}},
      {"SS3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {Ext(kUp), Ext(kDown), Ext(kRight), Ext(kLeft)}},
      {"Home and End both forms", "\x1b[H\x1b[F\x1bOH\x1bOF", {Ext(kHome), Ext(kEnd), Ext(kHome), Ext(kEnd)}},
      {"SS3 F1..F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {Ext(kF1), Ext(kF1 + 1), Ext(kF1 + 2), Ext(kF1 + 3)}},
      {"Shift does nothing to an arrow", "\x1b[1;2A", {Ext(kUp)}},
      {"Ctrl-arrows", "\x1b[1;5A\x1b[1;5B\x1b[1;5C\x1b[1;5D",
       {Ext(kCtrlUp), Ext(kCtrlDown), Ext(kCtrlRight), Ext(kCtrlLeft)}},
      {"Alt-arrows", "\x1b[1;3A\x1b[1;3B\x1b[1;3C\x1b[1;3D",
       {Ext(kAltUp), Ext(kAltDown), Ext(kAltRight), Ext(kAltLeft)}},
      {"Meta counts as Alt", "\x1b[1;9A", {Ext(kAltUp)}},
      {"Ctrl wins over Alt and Shift", "\x1b[1;8D\x1b[1;6C", {Ext(kCtrlLeft), Ext(kCtrlRight)}},
      {"Ctrl- and Alt-Home/End", "\x1b[1;5H\x1b[1;5F\x1b[1;3H\x1b[1;3F",
       {Ext(kCtrlHome), Ext(kCtrlEnd), Ext(kAltHome), Ext(kAltEnd)}},
      {"modified F1..F4", "\x1b[1;2P\x1b[1;5Q\x1b[1;3R\x1b[1;6S",
       {Ext(kShiftF1), Ext(kCtrlF1 + 1), Ext(kAltF1 + 2), Ext(kCtrlF1 + 3)}},
      {"SS3 with a modifier", "\x1bO5P\x1bO1;3Q\x1bO2A", {Ext(kCtrlF1), Ext(kAltF1 + 1), Ext(kUp)}},
      {"keypad 5", "\x1b[E\x1bOE\x1b[G", {Ext(kBegin), Ext(kBegin), Ext(kBegin)}},
      {"Shift-Tab", "\x1b[Z", {Ext(kBackTab)}},
      {"keypad in application mode", "\x1bOM\x1bOj\x1bOk\x1bOm\x1bOn\x1bOo\x1bOp\x1bOy\x1bOX",
       {Ch(13), Ch('*'), Ch('+'), Ch('-'), Ch('.'), Ch('/'), Ch('0'), Ch('9'), Ch('=')}},
  });
}

// The numbers before the tilde have gaps, so they can't be turned into F-keys by one subtraction:
// 15 is F5 but 17 is F6, and 21 is F10 but 23 is F11. The shifted rxvt series starts at 25 for
// Shift-F3 and skips 27 and 30, so 28 is F5 and 31 is F7. The key codes have a gap too, which is
// why F11 and F12 have constants of their own and Shift-F11 is kShiftF12 - 1. A further ESC in
// front adds Alt to the whole sequence.
TEST(KeyDecoder, Vt220AndRxvtAndLinuxConsoleKeys) {
  ExpectDecodes({
      {"editing keys", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~",
       {Ext(kHome), Ext(kIns), Ext(kDel), Ext(kEnd), Ext(kPgUp), Ext(kPgDn), Ext(kHome), Ext(kEnd)}},
      {"F1..F5 by number", "\x1b[11~\x1b[15~", {Ext(kF1), Ext(kF1 + 4)}},
      {"F6..F10", "\x1b[17~\x1b[21~", {Ext(kF1 + 5), Ext(kF10)}},
      {"F11, F12", "\x1b[23~\x1b[24~", {Ext(kF11), Ext(kF12)}},
      {"xterm modifiers on tilde keys", "\x1b[3;5~\x1b[2;3~\x1b[5;5~\x1b[6;3~\x1b[3;2~",
       {Ext(kCtrlDel), Ext(kAltIns), Ext(kCtrlPgUp), Ext(kAltPgDn), Ext(kDel)}},
      {"modified F11, F12", "\x1b[23;2~\x1b[24;2~\x1b[24;5~\x1b[24;3~\x1b[15;2~",
       {Ext(kShiftF12 - 1), Ext(kShiftF12), Ext(kCtrlF12), Ext(kAltF12), Ext(kShiftF1 + 4)}},
      {"rxvt Ctrl: CSI n ^", "\x1b[7^\x1b[8^\x1b[2^\x1b[3^\x1b[5^\x1b[6^\x1b[11^",
       {Ext(kCtrlHome), Ext(kCtrlEnd), Ext(kCtrlIns), Ext(kCtrlDel), Ext(kCtrlPgUp), Ext(kCtrlPgDn),
        Ext(kCtrlF1)}},
      {"rxvt Shift: CSI n $", "\x1b[3$\x1b[13$\x1b[23$", {Ext(kDel), Ext(kShiftF1 + 2), Ext(kShiftF12 - 1)}},
      {"rxvt Ctrl-Shift: CSI n @", "\x1b[3@\x1b[12@", {Ext(kCtrlDel), Ext(kCtrlF1 + 1)}},
      {"rxvt shifted F-keys 25~..34~", "\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[34~",
       {Ext(kShiftF1 + 2), Ext(kShiftF1 + 3), Ext(kShiftF1 + 4), Ext(kShiftF1 + 5), Ext(kShiftF1 + 6),
        Ext(kShiftF1 + 9)}},
      {"rxvt Ctrl with a shifted F-key", "\x1b[25^", {Ext(kCtrlF1 + 2)}},
      {"rxvt Ctrl-arrows", "\x1bOa\x1bOb\x1bOc\x1bOd", {Ext(kCtrlUp), Ext(kCtrlDown), Ext(kCtrlRight), Ext(kCtrlLeft)}},
      {"rxvt Shift-arrows", "\x1b[a\x1b[b\x1b[c\x1b[d", {Ext(kUp), Ext(kDown), Ext(kRight), Ext(kLeft)}},
      {"rxvt Alt-arrows", "\x1b\x1b[A\x1b\x1b[D", {Ext(kAltUp), Ext(kAltLeft)}},
      {"rxvt Alt with tilde keys", "\x1b\x1b[5~\x1b\x1b[11~", {Ext(kAltPgUp), Ext(kAltF1)}},
      {"Alt before an SS3 key", "\x1b\x1bOB", {Ext(kAltDown)}},
      {"Linux console F1..F5", "\x1b[[A\x1b[[B\x1b[[E", {Ext(kF1), Ext(kF1 + 1), Ext(kF1 + 4)}},
      {"Linux console Alt-F1", "\x1b\x1b[[A", {Ext(kAltF1)}},
  });
}

// The same key may come as CSI 27;modifier;code~ or as CSI code;modifier u, and both must give
// what the plain byte would have given. Ctrl keeps the low five bits of a letter: 97 becomes 1 and
// 99 becomes 3. Modifier 4 is 1 + Shift + Alt, so 27;4;65 is Alt-A. A code that is a real
// character without a code page 437 byte, such as 8364, is Refused, while the private-use 57399
// gives no event, since no character was typed.
TEST(KeyDecoder, ModifyOtherKeysFormsFoldIntoPcKeys) {
  ExpectDecodes({
      {"Ctrl-letter", "\x1b[27;5;97~\x1b[99;5u", {Ch(1), Ch(3)}},
      {"Ctrl-Enter", "\x1b[27;5;13~", {Ch(10)}},
      {"Ctrl-Backspace is the PC's 127", "\x1b[27;5;127~", {Ch(127)}},
      {"Alt-letter", "\x1b[27;3;120~\x1b[112;3u", {Ext(kAltX), Ext(kCtrlPrtSc)}},
      {"Shift-character", "\x1b[27;2;65~", {Ch('A')}},
      {"Ctrl-Space", "\x1b[27;5;32~", {Ext(kCtrl2)}},
      {"Shift-Tab is the PC's own key, as CSI Z", "\x1b[27;2;9~\x1b[9;2u", {Ext(kBackTab), Ext(kBackTab)}},
      {"Shift leaves the other keys as they are", "\x1b[27;2;13~\x1b[27;2;127~\x1b[27;2;27~\x1b[32;2u",
       {Ch(13), Ch(8), kEsc, Ch(' ')}},
      {"Tab with Ctrl or Alt has no PC key", "\x1b[27;5;9~\x1b[27;6;9~\x1b[9;3u\x1b[27;4;9~", {}},
      {"Alt keeps its meaning in both forms", "\x1b[27;4;65~\x1b[115;3u\x1b[27;3;13~",
       {Ext(kAltA), Pause(), Ext(kAltEnter)}},
      {"non-ASCII character", "\x1b[233u\x1b[8364u", {Ch(0x82), Refused()}},
      {"Ctrl with a key that has no Ctrl form", "\x1b[27;5;49~", {}},
      {"private-use code (a functional key)", "\x1b[57399u", {}},
  });
}

// The x after each sequence is the real check: it shows that the decoder stopped at the right
// byte. Stop too early and leftover digits come out as typed text; stop too late and the x is
// lost. An X10 mouse report has no final byte to look for: exactly three raw bytes follow the M,
// and they count as data even when one of them is ESC or DEL. Parameters too long or too large to
// keep must still be read up to the final byte.
TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
  ExpectDecodes({
      {"SGR mouse report", "\x1b[<0;12;5M\x1b[<0;12;5m" "x", {Ch('x')}},
      {"X10 mouse report with raw bytes", "\x1b[M !!" "x", {Ch('x')}},
      {"X10 mouse report with control-looking bytes", "\x1b[M`\x1b\x7f" "x", {Ch('x')}},
      {"urxvt mouse report", "\x1b[32;10;20M" "x", {Ch('x')}},
      {"focus in and out", "\x1b[I\x1b[O" "x", {Ch('x')}},
      {"bracketed paste markers", "\x1b[200~ab\x1b[201~", {Ch('a'), Ch('b')}},
      {"device attributes reply", "\x1b[?62;22c" "x", {Ch('x')}},
      {"mode report with an intermediate", "\x1b[?2004;1$y" "x", {Ch('x')}},
      {"unknown tilde number", "\x1b[99~\x1b[9~\x1b[~" "x", {Ch('x')}},
      {"unknown final byte", "\x1b[5q\x1b[1;5z" "x", {Ch('x')}},
      {"sub-parameters", "\x1b[1:5A" "x", {Ch('x')}},
      {"too many parameters", "\x1b[1;2;3;4;5A\x1b[1;5;1A" "x", {Ch('x')}},
      {"modifier out of range", "\x1b[1;17A\x1b[1;99~" "x", {Ch('x')}},
      {"unknown SS3 final", "\x1bOz\x1bO~" "x", {Ch('x')}},
      {"unknown Linux console key", "\x1b[[Z" "x", {Ch('x')}},
      {"huge parameter", "\x1b[99999999999999999999~" "x", {Ch('x')}},
      {"over-long sequence up to its final byte",
       "\x1b[" + std::string(200, '1') + ";" + std::string(100, '2') + "A" "x", {Ch('x')}},
      {"over-long SS3", "\x1bO" + std::string(100, '5') + "A" "x", {Ch('x')}},
  });
}

// A control, an ESC or a high byte can't belong to a sequence, so it ends the sequence without a
// key and is then decoded for itself; losing it would lose a key press. ESC O is the exception,
// being a complete Alt-O as long as no parameter has followed: "\x1bO\r" gives two keys,
// "\x1bO5\r" just Enter. The last row is not an interruption: a digit after an intermediate spoils
// the sequence, which is still swallowed up to its A.
TEST(KeyDecoder, InterruptedSequencesAreDroppedAndTheInterruptionDecoded) {
  ExpectDecodes({
      {"Enter inside CSI", "\x1b[1;\rx", {Ch(13), Ch('x')}},
      {"ESC inside CSI starts afresh", "\x1b[1\x1b[A", {Ext(kUp)}},
      {"ESC inside SS3 starts afresh", "\x1bO5\x1bOB", {Ext(kDown)}},
      {"Backspace inside CSI", "\x1b[2\x7f", {Ch(8)}},
      {"a high byte inside CSI", "\x1b[2\xc3\xa9", {Ch(0x82)}},
      {"ESC O then a control is Alt-O and the control", "\x1bO\r", {Ext(kAltP - 1), Ch(13)}},
      {"ESC O with parameters then a control", "\x1bO5\r", {Ch(13)}},
      {"Linux console prefix cut off", "\x1b[[\r", {Ch(13)}},
      {"parameter after an intermediate", "\x1b[ 1Ax", {Ch('x')}},
  });
}

// After ESC ESC the decoder can't yet know whether the first is a key press or an Alt prefix, so
// it has to hold both. A letter, a third ESC or the time-out settles it as Esc, and the rest is
// then decoded as if it stood alone: "\x1b\x1b[" gives just one Esc because ESC [ by itself has no
// key. A sequence that completes uses up the prefix, even when it is unknown and gives nothing.
TEST(KeyDecoder, EscEscIsEscUnlessASequenceFollows) {
  ExpectDecodes({
      {"two lone ESCs", "\x1b\x1b", {kEsc, kEsc}},
      {"three lone ESCs", "\x1b\x1b\x1b", {kEsc, kEsc, kEsc}},
      {"Esc then Alt-letter", "\x1b\x1b" "a", {kEsc, Ext(kAltA)}},
      {"Esc then Alt-S", "\x1b\x1bs", {kEsc, Pause()}},
      {"Esc then an Alt-prefixed sequence", "\x1b\x1b\x1b[A", {kEsc, Ext(kAltUp)}},
      {"Alt prefix whose CSI never finishes is an Esc", "\x1b\x1b[", {kEsc}},
      {"Alt prefix whose CSI is cut off is an Esc", "\x1b\x1b[1\r", {kEsc, Ch(13)}},
      {"ESC ESC O timing out is Esc and Alt-O", "\x1b\x1bO", {kEsc, Ext(kAltP - 1)}},
      {"Alt prefix before an unknown sequence: nothing", "\x1b\x1b[99~x", {Ch('x')}},
  });
}

// Code page 437 also has pictures at the control positions, and those bytes already mean keys. The
// smiley is let through as byte 1, but the heart is byte 3, the break key's character, so a pasted
// heart would act as Ctrl-C and is refused instead.
TEST(KeyDecoder, Utf8CharactersBecomeCodePage437) {
  ExpectDecodes({
      {"two-byte", "\xc3\xa9\xc3\xbc", {Ch(0x82), Ch(0x81)}},
      {"three-byte box drawing", "\xe2\x95\x94", {Ch(0xC9)}},
      {"no code page 437 byte", "\xe2\x82\xac", {Refused()}},
      {"smiley and house are bytes 1 and 127", "\xe2\x98\xba\xe2\x8c\x82", {Ch(1), Ch(127)}},
      {"the heart would be Ctrl-C", "\xe2\x99\xa5", {Refused()}},
      {"four-byte", "\xf0\x9f\x98\x80", {Refused()}},
      {"C1 control as UTF-8", "\xc2\x9b", {Refused()}},
      {"mixed with ASCII", "a\xc3\xa9z", {Ch('a'), Ch(0x82), Ch('z')}},
  });
}

// One Refused event wherever a UTF-8 decoder would put U+FFFD; the byte that
// broke a character is decoded afresh.
TEST(KeyDecoder, MalformedUtf8IsRefusedNeverGarbage) {
  // The counts follow from where a character first becomes impossible. E0 must be followed by
  // A0..BF, so in E0 80 AF the 80 already breaks it, and 80 and AF are then strays: three events.
  // ED A0 and F4 90 fail at the second byte in the same way. E2 95 is a valid beginning, so both
  // bytes together make one event.
  ExpectDecodes({
      {"stray continuation bytes", "\x80\xbf" "a", {Refused(), Refused(), Ch('a')}},
      {"overlong two-byte", "\xc0\xaf", {Refused(), Refused()}},
      {"overlong three-byte", "\xe0\x80\xaf", {Refused(), Refused(), Refused()}},
      {"surrogate", "\xed\xa0\x80", {Refused(), Refused(), Refused()}},
      {"past U+10FFFF", "\xf4\x90\x80\x80", {Refused(), Refused(), Refused(), Refused()}},
      {"invalid lead bytes", "\xf5\xff", {Refused(), Refused()}},
      {"truncated by ASCII", "\xe2\x95" "a", {Refused(), Ch('a')}},
      {"truncated by a new lead byte", "\xe2\xc3\xa9", {Refused(), Ch(0x82)}},
      {"truncated by ESC", "\xc3\x1b[A", {Refused(), Ext(kUp)}},
      {"truncated by the time-out", "\xe2\x95", {Refused()}},
  });
}

// Outside UTF-8 a high byte is the character of the terminal's codeset.
TEST(KeyDecoder, WithoutUtf8HighBytesAreTheCodesetsCharacters) {
  // 9B and 8F are the one-byte forms of CSI and SS3. Taking them as such would swallow the letters
  // after them, so the A and B must come out as characters. C3 A9 is two Latin-1 characters here,
  // neither of them in code page 437, hence two refusals where UTF-8 gives one key.
  ExpectDecodes(
      {
          {"Latin-1 letters", "\xe9\xdf\xff", {Ch(0x82), Ch(0xE1), Ch(0x98)}},
          {"no code page 437 byte", "\xa4\xbe", {Refused(), Refused()}},
          {"8-bit CSI and SS3 start nothing", "\x9b" "A\x8f" "B", {Refused(), Ch('A'), Refused(), Ch('B')}},
          {"what would be UTF-8", "\xc3\xa9", {Refused(), Refused()}},
          {"Alt with a high byte", "\x1b\xe9x", {Ch('x')}},
          {"sequences still work", "\x1b[A", {Ext(kUp)}},
      },
      text::TerminalCharset::ForCodeset("ISO-8859-1"));
  // No conversion takes place here, so even 9B, refused under Latin-1, is an ordinary character.
  ExpectDecodes(
      {
          {"code page 437 bytes as they are", "\x82\xe9\xff\x9b", {Ch(0x82), Ch(0xE9), Ch(0xFF), Ch(0x9B)}},
      },
      text::TerminalCharset::ForCodeset("IBM437"));
  // This is the name the C library gives the codeset of the plain C locale.
  ExpectDecodes(
      {
          {"ASCII alone refuses every high byte", "\xe9\x82" "a", {Refused(), Refused(), Ch('a')}},
      },
      text::TerminalCharset::ForCodeset("ANSI_X3.4-1968"));
}

// The delay is reached at exactly 100: Tick(99) leaves the ESC pending, Tick(100) turns it into a
// key. That key must come once, however many Ticks follow.
TEST(KeyDecoder, LoneEscWaitsForTheEscDelay) {
  KeyDecoder decoder(text::TerminalCharset::Utf8());
  std::vector<KeyEvent> out;
  decoder.Feed(0x1b, out);
  EXPECT_TRUE(decoder.Pending());
  decoder.Tick(99, out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(decoder.Pending());
  decoder.Tick(100, out);
  EXPECT_EQ(out, std::vector<KeyEvent>{kEsc});
  EXPECT_FALSE(decoder.Pending());
  decoder.Tick(100, out);
  decoder.Tick(5000, out);
  EXPECT_EQ(out, std::vector<KeyEvent>{kEsc}) << "a Tick with nothing pending gives nothing";
}

// Ten Ticks of 30 would add up to 300, far past the delay of 50, yet no key may come. A caller
// that polls often must pass the whole time since the last byte, not the time since its last Tick.
TEST(KeyDecoder, TickTakesTheTimeSinceTheLastFeedNotASum) {
  KeyDecoder decoder(text::TerminalCharset::Utf8(), 50);
  std::vector<KeyEvent> out;
  decoder.Feed(0x1b, out);
  for (int i = 0; i < 10; ++i) decoder.Tick(30, out);
  EXPECT_TRUE(out.empty());
  decoder.Tick(50, out);
  EXPECT_EQ(out, std::vector<KeyEvent>{kEsc});
}

// Each byte starts the wait again. The sequence takes 180 in all, more than the delay of 100, but
// neither gap reaches it.
TEST(KeyDecoder, BytesWithinTheDelayKeepASequenceTogether) {
  KeyDecoder decoder(text::TerminalCharset::Utf8());
  std::vector<KeyEvent> out;
  decoder.Feed(0x1b, out);
  decoder.Tick(90, out);
  decoder.Feed('[', out);
  decoder.Tick(90, out);
  decoder.Feed('A', out);
  EXPECT_EQ(out, std::vector<KeyEvent>{Ext(kUp)});
  EXPECT_FALSE(decoder.Pending());
}

// Unlike a lone ESC or ESC O, these beginnings have no meaning as keys, so the time-out discards
// them. The A fed afterwards would complete the first two as an arrow if anything were left over,
// and must come out as a letter.
TEST(KeyDecoder, SequencesCutByTheTimeOutAreDropped) {
  for (std::string_view bytes : {"\x1b[", "\x1b[1;5", "\x1b[[", "\x1bO5", "\x1b[M!"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(bytes)));
    KeyDecoder decoder(text::TerminalCharset::Utf8());
    std::vector<KeyEvent> out;
    test::FeedBytes(decoder, bytes, out);
    EXPECT_TRUE(decoder.Pending());
    decoder.Tick(100, out);
    EXPECT_FALSE(decoder.Pending());
    test::FeedBytes(decoder, "A", out);
    EXPECT_EQ(out, std::vector<KeyEvent>{Ch('A')});
  }
}

// Checks both sides of a delay other than the default, 24 and 25, and then that the default is
// 100.
TEST(KeyDecoder, EscDelayIsTheConstructorArgument) {
  KeyDecoder decoder(text::TerminalCharset::Ascii(), 25);
  EXPECT_EQ(decoder.escape_delay_ms(), 25);
  std::vector<KeyEvent> out;
  decoder.Feed(0x1b, out);
  decoder.Tick(24, out);
  EXPECT_TRUE(out.empty());
  decoder.Tick(25, out);
  EXPECT_EQ(out, std::vector<KeyEvent>{kEsc});
  EXPECT_EQ(KeyDecoder(text::TerminalCharset::Utf8()).escape_delay_ms(), 100);
}

// Had the beginning survived, "5A" would complete it to ESC [ 1;5A, which is Ctrl-Up. As two plain
// characters it shows that both the state and the collected parameter are gone.
TEST(KeyDecoder, ResetForgetsAPartialSequence) {
  KeyDecoder decoder(text::TerminalCharset::Utf8());
  std::vector<KeyEvent> out;
  test::FeedBytes(decoder, "\x1b[1;", out);
  decoder.Reset();
  EXPECT_FALSE(decoder.Pending());
  test::FeedBytes(decoder, "5A", out);
  EXPECT_EQ(out, (std::vector<KeyEvent>{Ch('5'), Ch('A')}));
}

// The program asks for no cursor position report, yet a terminal may send
// one: from row 1 it cannot be told from a modified F3.
TEST(KeyDecoder, CursorReportsAreNotKeys) {
  // A report is CSI row;column R, and a modified F3 is CSI 1;modifier R. Hence the first parameter
  // decides: 12;40 is dropped, while 1;2 has to be taken as Shift-F3 and 1;5 as Ctrl-F3.
  ExpectDecodes({
      {"report from a row below the first", "\x1b[12;40R" "x", {Ch('x')}},
      {"report from the last row", "\x1b[255;254R\x1b\x1b[2;1R" "x", {Ch('x')}},
      {"from row 1 it is a modified F3", "\x1b[1;2R\x1b[1;5R", {Ext(kShiftF1 + 2), Ext(kCtrlF1 + 2)}},
  });
}

// Keys typed together must not depend on how the bytes arrive: one call,
// byte by byte, or with Ticks short of the delay in between.
TEST(KeyDecoder, SplittingTheBytesChangesNothing) {
  // Holds one or more of nearly every kind of input above, run together without pauses, so that
  // each sequence must also end cleanly where the next begins.
  const std::string typed =
      "ab\x1b[A\x1b[1;5C\x1bOP\x1b[[B\x1b[3~\x1b\x1b[D\x1bx\xc3\xa9\x1b[<0;1;1M\x1b[M !!\x1b[Z\r"
      "\x1b[25^\x1bO5Q\x1b[27;5;97~\x1b\x1b" "a\xe2\x95\x94\x80q";
  const std::vector<KeyEvent> whole = Decode(typed);
  // Without this, a decoder that gave nothing either way would pass the comparison.
  ASSERT_FALSE(whole.empty());

  KeyDecoder decoder(text::TerminalCharset::Utf8());
  std::vector<KeyEvent> split;
  for (char c : typed) {
    // The longest silence that must not count as a time-out, one short of the default delay. The
    // Tick(0) after the byte covers a caller that polls at once.
    decoder.Tick(99, split);
    decoder.Feed(static_cast<std::uint8_t>(c), split);
    decoder.Tick(0, split);
  }
  decoder.Tick(100, split);
  EXPECT_EQ(split, whole);
}

// Garbage from a fixed seed, biased towards the bytes sequences are made of.
std::string RandomBytes(std::mt19937& random, int length) {
  // Repeating ESC, [, O and ; three times makes each of them three times as likely as the other
  // characters, so that many sequences get started and some get far.
  static const std::string kInteresting = "\x1b\x1b\x1b[[[OOO;;;0123456789~^$@ABCDEFGHMPQRSZabcdu<?:\r\x7f";
  std::uniform_int_distribution<int> pick(0, 3);
  std::uniform_int_distribution<int> any(0, 255);
  std::uniform_int_distribution<std::size_t> interesting(0, kInteresting.size() - 1);
  std::string bytes;
  for (int i = 0; i < length; ++i) {
    // About one byte in four is any value from 0 to 255, which brings in zeros and high bytes; the
    // others come from the list.
    bytes += pick(random) == 0 ? static_cast<char>(any(random)) : kInteresting[interesting(random)];
  }
  return bytes;
}

// Checks rules that hold for any input, since the right keys for garbage can't be listed. A byte
// gives at most one event on average, so there are never more events than bytes fed, and when
// Pending is false a Tick adds nothing. The generator's seed is fixed so that a failure comes back
// on the next run, but the distributions may give other values with another standard library; the
// garbage is therefore printed in the trace.
TEST(KeyDecoder, GarbageNeverOutrunsItsBytesAndDecodingRecovers) {
  std::mt19937 random(20240601);
  // Reaches past the default delay of 100, so some waits cut a sequence short and others let it go
  // on.
  std::uniform_int_distribution<int> tick(0, 150);
  for (int round = 0; round < 2000; ++round) {
    const text::TerminalCharset charset = round % 2 == 0 ? text::TerminalCharset::Utf8() : text::TerminalCharset::Ascii();
    const std::string garbage = RandomBytes(random, 1 + round % 60);
    SCOPED_TRACE(::testing::PrintToString(garbage));
    KeyDecoder decoder(charset);
    std::vector<KeyEvent> out;
    std::size_t fed = 0;
    for (char c : garbage) {
      decoder.Feed(static_cast<std::uint8_t>(c), out);
      ++fed;
      ASSERT_LE(out.size(), fed) << "a key for a byte not yet consumed";
      if (!decoder.Pending()) {
        const std::size_t before = out.size();
        decoder.Tick(1000, out);
        ASSERT_EQ(out.size(), before) << "nothing pending, yet the time-out gave a key";
      }
      decoder.Tick(tick(random), out);
      ASSERT_LE(out.size(), fed);
    }
    // One full delay must settle whatever is left, however the garbage ended. After that, ordinary
    // typing has to decode as if nothing had come before.
    decoder.Tick(100, out);
    ASSERT_FALSE(decoder.Pending());
    out.clear();
    test::FeedBytes(decoder, "ok\r", out);
    ASSERT_EQ(out, (std::vector<KeyEvent>{Ch('o'), Ch('k'), Ch(13)}));
  }
}

}  // namespace
}  // namespace labels::terminal
