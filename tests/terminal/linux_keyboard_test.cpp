/*
 * Checks the keyboard port against real descriptors: bytes go in at one end of a pty or pipe, and
 * the keys from Wait and Poll are compared with what the decoder makes of the same bytes. Wait may
 * block and may come back without a key, while Poll has to answer at once. The two share one
 * type-ahead queue, so the tests mix them to check order, discarding and the bound. Signals and a
 * hang-up are raised too, and have to surface as an empty result or as an EndSignal exception.
 */
#include "terminal/linux_keyboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "terminal/key_decoder_support.h"
#include "terminal/linux_terminal.h"
#include "support/terminal_fixture.h"

namespace labels::terminal {
namespace {

using test::Ch;
using test::Decode;
using testing::Pty;
using testing::SignalSender;

constexpr int kShortEscapeDelayMs = 20;

// A pty in raw mode with the keyboard on its terminal side.
struct KeyboardAtPty {
  KeyboardAtPty() : mode(pty.terminal.get()), keyboard(pty.terminal.get(), text::TerminalCharset::Utf8(), kShortEscapeDelayMs, signals) {
    if (!mode.Take()) throw std::runtime_error("raw mode");
  }

  // Wait may return without a key, so the loop counts keys and not calls. It has no time limit:
  // asking for more keys than the bytes make blocks the test.
  std::vector<KeyEvent> WaitFor(std::size_t count) {
    std::vector<KeyEvent> keys;
    while (keys.size() < count) {
      if (std::optional<KeyEvent> key = keyboard.Wait()) keys.push_back(*key);
    }
    return keys;
  }

  // Members are built in this order and destroyed in reverse. The pty comes first because mode and
  // keyboard use its descriptor, and signals comes before the keyboard that is given it.
  Pty pty;
  TerminalMode mode;
  system::LinuxSignals signals{system::HandlerRecord(), [] {}};
  LinuxKeyboard keyboard;
};

// The port must hand up exactly what the decoder alone makes of the bytes.
TEST(LinuxKeyboard, TypedBytesArriveAsDecodedKeys) {
  const std::pair<const char*, std::string_view> cases[] = {
      {"letter", "a"},
      {"Ctrl-C, the break key", "\x03"},
      {"Ctrl-S, Ctrl-Q, Ctrl-Z", "\x13\x11\x1a"},
      {"Enter as CR", "\r"},
      {"up arrow, CSI form", "\x1b[A"},
      {"F1, SS3 form", "\x1bOP"},
      {"Ctrl-right, modifier form", "\x1b[1;5C"},
      {"UTF-8 e acute", "\xc3\xa9"},
      {"lone Esc, after the delay", "\x1b"},
  };
  for (const auto& [name, bytes] : cases) {
    // A new pty for each case keeps a half-read sequence or a leftover key out of the next one.
    KeyboardAtPty at;
    const std::vector<KeyEvent> expected = Decode(bytes);
    ASSERT_FALSE(expected.empty()) << name;
    at.pty.Type(bytes);
    EXPECT_EQ(at.WaitFor(expected.size()), expected) << name;
    EXPECT_EQ(at.keyboard.Poll(), std::nullopt) << name << ": nothing more";
  }
}

TEST(LinuxKeyboard, ControlKeysAreTheirCodes) {
  KeyboardAtPty at;
  at.pty.Type("\x03\x13\x11\x1a");
  const std::vector<KeyEvent> keys = at.WaitFor(4);
  const std::uint8_t codes[] = {3, 0x13, 0x11, 0x1a};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(keys[i].kind, KeyEvent::Kind::Key);
    EXPECT_EQ(keys[i].key.character, codes[i]);
  }
}

TEST(LinuxKeyboard, AnEscThatStartsASequenceIsNoEscKey) {
  KeyboardAtPty at;
  at.pty.Type("\x1b[B");
  EXPECT_EQ(at.WaitFor(1), Decode("\x1b[B"));
  EXPECT_NE(Decode("\x1b[B").front().key.character, 0x1b);
}

TEST(LinuxKeyboard, TypeAheadKeepsItsOrderAcrossPollAndWait) {
  KeyboardAtPty at;
  at.pty.Type("xyz");
  // Poll does not wait for input, so the bytes must have reached the terminal side before the
  // first call.
  at.pty.AwaitTyped();
  EXPECT_EQ(at.keyboard.Poll(), Ch('x'));
  EXPECT_EQ(at.WaitFor(2), (std::vector{Ch('y'), Ch('z')}));
}

TEST(LinuxKeyboard, PollNeverWaits) {
  KeyboardAtPty at;
  EXPECT_EQ(at.keyboard.Poll(), std::nullopt);
  at.pty.Type("\x1b");  // a lone Esc is not a key before its delay
  at.pty.AwaitTyped();
  EXPECT_EQ(at.keyboard.Poll(), std::nullopt);
}

TEST(LinuxKeyboard, DiscardDropsTheQueueTheTerminalsBytesAndAPartialSequence) {
  KeyboardAtPty at;
  at.pty.Type("ab");
  at.pty.AwaitTyped();
  EXPECT_EQ(at.keyboard.Poll(), Ch('a'));  // 'b' now waits in the queue
  at.pty.Type("cd\x1b[");
  at.pty.AwaitTyped();
  at.keyboard.Discard();
  EXPECT_EQ(at.keyboard.Poll(), std::nullopt);

  at.pty.Type("A");  // would be the end of the up arrow
  EXPECT_EQ(at.WaitFor(1), (std::vector{Ch('A')}));
}

TEST(LinuxKeyboard, AResizeDuringAWaitReturnsNothing) {
  KeyboardAtPty at;
  // Starts out holding a key, so the empty result checked at the end can only come from Wait.
  std::optional<KeyEvent> got = Ch('?');
  {
    // The flag is declared before the sender whose lambda reads it, so it outlives the sender.
    std::atomic<bool> returned{false};
    SignalSender sender(SIGWINCH, [&] { return returned.load(); }, [&] { at.pty.Type("!"); });
    got = at.keyboard.Wait();
    returned = true;
  }
  EXPECT_EQ(got, std::nullopt);
}

TEST(LinuxKeyboard, AnEndingSignalDuringAWaitEndsTheRun) {
  KeyboardAtPty at;
  std::atomic<bool> returned{false};
  SignalSender sender(SIGTERM, [&] { return returned.load(); }, [&] { at.pty.Type("!"); });
  try {
    at.keyboard.Wait();
    ADD_FAILURE() << "the wait went on";
  } catch (const system::EndSignal& end) {
    EXPECT_EQ(end.number, SIGTERM);
  }
  // Reached both after the exception and after a wait that returned, so the sender's condition
  // turns true either way.
  returned = true;
}

TEST(LinuxKeyboard, AHungUpTerminalEndsTheRunAsSighup) {
  // A hang-up must be noticed by the blocking call and by the non-blocking one, each on its own
  // pty.
  for (bool waiting : {true, false}) {
    KeyboardAtPty at;
    at.pty.HangUp();
    try {
      if (waiting) at.keyboard.Wait();
      else at.keyboard.Poll();
      ADD_FAILURE() << "no end; waiting " << waiting;
    } catch (const system::EndSignal& end) {
      EXPECT_EQ(end.number, SIGHUP);
    }
  }
}

// A paste far larger than the type-ahead keeps its first keys; the rest
// are one refused key, and then the port takes keys again.
TEST(LinuxKeyboard, TheTypeAheadIsBounded) {
  testing::Pipe pipe;
  system::LinuxSignals signals{system::HandlerRecord(), [] {}};
  LinuxKeyboard keyboard(pipe.reader.get(), text::TerminalCharset::Utf8(), kShortEscapeDelayMs, signals);
  const std::size_t kept = LinuxKeyboard::kTypeAheadKeys;
  // The 'b' is the last key that fits: kept - 1 times 'a' and one 'b' fill the queue, and the 3 *
  // kept times 'c' after them are over the bound. They come out as a single refusal, not one for
  // each byte.
  pipe.Put(std::string(kept - 1, 'a') + "b" + std::string(3 * kept, 'c'));
  for (std::size_t i = 0; i + 1 < kept; ++i) ASSERT_EQ(keyboard.Poll(), Ch('a')) << i;
  EXPECT_EQ(keyboard.Poll(), Ch('b'));
  EXPECT_EQ(keyboard.Poll(), test::Refused());
  EXPECT_EQ(keyboard.Poll(), std::nullopt);
  pipe.Put("d");
  EXPECT_EQ(keyboard.Poll(), Ch('d'));
}

}  // namespace
}  // namespace labels::terminal
