/*
 * Checks how the terminal is taken and given back, how its size is chosen and how the locale's
 * charset is found. The mode tests compare the termios settings and the bytes sent before Take,
 * while held and after Restore, since both halves have to be undone together. The size tests feed
 * a reported size and environment hints and expect one clamped result. The locale tests change
 * LC_ALL for a moment and check that the program's own locale stays as it was.
 */
#include "terminal/linux_terminal.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <clocale>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "terminal/key_decoder.h"
#include "terminal/renderer.h"
#include "support/terminal_fixture.h"

namespace labels::terminal {
namespace {

using testing::Pipe;
using testing::Pty;
using testing::SameTerminalMode;

TEST(TerminalMode, TakesRawModeSoThatNoKeyIsSwallowed) {
  Pty pty;
  TerminalMode mode(pty.terminal.get());
  ASSERT_TRUE(mode.Take());
  const termios raw = pty.Settings();
  // With ISIG set Ctrl-C would raise a signal, with IXON Ctrl-S would stop output, with ICRNL
  // Enter would arrive as a line feed, and with ICANON nothing would arrive before a line end.
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  // One byte is enough for read to return, and no timer runs.
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);

  // Ctrl-C, Ctrl-S, Ctrl-Q, Ctrl-Z, Ctrl-\, Ctrl-V, Ctrl-O, Ctrl-D and CR
  // arrive unchanged, and none is echoed.
  const std::string keys = "\x03\x13\x11\x1a\x1c\x16\x0f\x04\r";
  pty.Type(keys);
  pty.AwaitTyped();
  char got[64];
  const ssize_t count = read(pty.terminal.get(), got, sizeof got);
  // A failed read gives -1, which becomes an empty string here and so fails the comparison instead
  // of giving a huge length.
  EXPECT_EQ(std::string(got, count > 0 ? static_cast<std::size_t>(count) : 0), keys);
  // Comparing the whole output also proves that nothing was echoed: an echoed key would stand
  // beside the two take sequences.
  EXPECT_EQ(pty.ReadShown(50), std::string(KeyDecoder::TakeSequence()) + std::string(Renderer::TakeSequence()));
}

TEST(TerminalMode, RestoreGivesBackTheSettingsFoundOnce) {
  Pty pty;
  const termios found = pty.Settings();
  TerminalMode mode(pty.terminal.get());
  ASSERT_TRUE(mode.Take());
  EXPECT_FALSE(SameTerminalMode(pty.Settings(), found));
  // Empties the output of the take sequences, so that the next read sees the restore's bytes
  // alone.
  pty.ReadShown(50);

  mode.Restore();
  EXPECT_TRUE(SameTerminalMode(pty.Settings(), found));
  // Released in the reverse order of taking: the renderer first, then the decoder.
  EXPECT_EQ(pty.ReadShown(50), std::string(Renderer::ReleaseSequence()) + std::string(KeyDecoder::ReleaseSequence()));

  mode.Restore();
  EXPECT_TRUE(SameTerminalMode(pty.Settings(), found));
  EXPECT_EQ(pty.ReadShown(50), "") << "a second restore sends nothing";
}

TEST(TerminalMode, TakingAgainWhileHeldKeepsTheFirstSettings) {
  Pty pty;
  const termios found = pty.Settings();
  TerminalMode mode(pty.terminal.get());
  ASSERT_TRUE(mode.Take());
  const termios raw = pty.Settings();

  // What a shell does to the terminal while the process is stopped.
  ASSERT_EQ(tcsetattr(pty.terminal.get(), TCSANOW, &found), 0);
  // The second Take has to set raw mode again although the mode is already held.
  ASSERT_TRUE(mode.Take());
  EXPECT_TRUE(SameTerminalMode(pty.Settings(), raw));

  mode.Restore();
  EXPECT_TRUE(SameTerminalMode(pty.Settings(), found));
}

TEST(TerminalMode, TakingAfterRestoreSavesTheSettingsFoundThen) {
  Pty pty;
  TerminalMode mode(pty.terminal.get());
  ASSERT_TRUE(mode.Take());
  mode.Restore();
  termios changed = pty.Settings();
  changed.c_lflag &= ~ECHOK;  // the user ran stty while the process was stopped
  ASSERT_EQ(tcsetattr(pty.terminal.get(), TCSANOW, &changed), 0);

  // Restore ended the first hold, so this Take must save what it finds now and not reuse what the
  // first one saved.
  ASSERT_TRUE(mode.Take());
  mode.Restore();
  EXPECT_TRUE(SameTerminalMode(pty.Settings(), changed));
}

TEST(TerminalMode, DestructionRestores) {
  Pty pty;
  const termios found = pty.Settings();
  {
    TerminalMode mode(pty.terminal.get());
    ASSERT_TRUE(mode.Take());
  }
  EXPECT_TRUE(SameTerminalMode(pty.Settings(), found));
}

TEST(TerminalMode, SomethingThatIsNoTerminalIsNotTaken) {
  Pipe ends;
  TerminalMode mode(ends.writer.get());
  EXPECT_FALSE(mode.Take());
  EXPECT_FALSE(mode.held());
  mode.Restore();
  // Dropping the write end lets read report end of file. With it open, read would block on the
  // empty pipe; had Take or Restore written a byte, read would return 1.
  ends.writer = system::FileDescriptor();
  char byte;
  EXPECT_EQ(read(ends.reader.get(), &byte, 1), 0) << "nothing was written to it";
}

TEST(TerminalIdentity, PtyIsATerminalAndAPipeIsNot) {
  Pty pty;
  Pipe ends;
  EXPECT_TRUE(IsTerminal(pty.terminal.get()));
  EXPECT_FALSE(IsTerminal(ends.reader.get()));
  EXPECT_FALSE(IsTerminal(-1));
}

// Rows and columns fall back separately. In "one of each" no rows are reported, so "30" is used,
// while the reported 90 columns win over "10".
struct SizeCase {
  const char* name;
  unsigned short rows, columns;  // what the terminal reports; 0 for nothing
  const char* lines;
  const char* columns_variable;
  TerminalSize expected;
};

TEST(TerminalSizeTest, ReportedThenEnvironmentThenDefaultWithinLimits) {
  const SizeCase cases[] = {
      {"reported", 30, 100, "50", "60", {30, 100}},
      {"ordinary screen", 25, 80, nullptr, nullptr, {25, 80}},
      {"nothing reported: environment", 0, 0, "40", "132", {40, 132}},
      {"nothing at all: 80x25", 0, 0, nullptr, nullptr, {25, 80}},
      {"bad environment: 80x25", 0, 0, "many", "-3", {25, 80}},
      {"zero in the environment", 0, 0, "0", "0", {25, 80}},
      {"tiny", 1, 1, nullptr, nullptr, {2, 2}},
      {"huge", 300, 300, nullptr, nullptr, {255, 254}},
      {"huge environment", 0, 0, "99999999999", "1000", {255, 254}},
      {"one of each", 0, 90, "30", "10", {30, 90}},
  };
  for (const SizeCase& c : cases) {
    Pty pty;
    winsize size{};
    size.ws_row = c.rows;
    size.ws_col = c.columns;
    ASSERT_EQ(ioctl(pty.terminal.get(), TIOCSWINSZ, &size), 0);
    // A null in the table means that the variable gives nothing and becomes an empty hint. A
    // number too large, such as "99999999999", still counts as a number and is cut to the limit of
    // 255 rows, while "many", "-3" and "0" fall through to the default.
    const SizeHints hints{.lines = c.lines ? c.lines : "", .columns = c.columns_variable ? c.columns_variable : ""};
    EXPECT_EQ(ReadTerminalSize(pty.terminal.get(), hints), c.expected) << c.name;
  }
}

TEST(TerminalSizeTest, NoTerminalUsesTheEnvironment) {
  EXPECT_EQ(ReadTerminalSize(-1, SizeHints{.lines = "43", .columns = "100"}), (TerminalSize{43, 100}));
}

// Sets LC_ALL for one test and puts the old value back.
class ScopedLcAll {
 public:
  explicit ScopedLcAll(const char* value) {
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    if (const char* old = std::getenv("LC_ALL")) old_ = old;
    setenv("LC_ALL", value, 1);
  }
  ~ScopedLcAll() {
    // An LC_ALL that was unset before has to be unset again; setting it to an empty string would
    // leave a variable that was not there.
    if (old_) setenv("LC_ALL", old_->c_str(), 1);
    else unsetenv("LC_ALL");
  }

 private:
  std::optional<std::string> old_;
};

TEST(Locale, TheCharsetIsAskedWithoutChangingTheProgramsLocale) {
  // Copied into a string, since a later setlocale call may overwrite the text the pointer leads
  // to.
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  {
    ScopedLcAll locale("C.UTF-8");
    EXPECT_TRUE(LocaleCharset().utf8());
  }
  {
    ScopedLcAll locale("C");
    const text::TerminalCharset charset = LocaleCharset();
    EXPECT_FALSE(charset.utf8());
    EXPECT_EQ(charset.Typed(0xE9), std::nullopt);
    EXPECT_EQ(charset.Glyph(0x82), "?");
  }
  EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before);
}

}  // namespace
}  // namespace labels::terminal
