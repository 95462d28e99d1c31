// Keys at a terminal: the pause and the type-ahead while the program is
// busy, a paste far larger than the type-ahead, and characters in locales
// other than UTF-8.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <thread>

#include "e2e/harness.h"

namespace labels::e2e {
namespace {

constexpr std::string_view kAltS = "\x1bs";

// A printer that takes nothing until the test reads it: the program is
// busy printing for as long as the test likes.
class HeldPrinter {
 public:
  explicit HeldPrinter(const TempDir& dir) : path_(dir.File("printer.fifo")) {
    if (mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
    fd_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("open the FIFO");
  }
  ~HeldPrinter() { close(fd_); }
  HeldPrinter(const HeldPrinter&) = delete;
  HeldPrinter& operator=(const HeldPrinter&) = delete;

  const std::string& path() const { return path_; }
  // Reads what has come, the way a slow printer would.
  void TakeSome() {
    char bytes[65536];
    ssize_t got;
    while ((got = read(fd_, bytes, sizeof bytes)) > 0) taken.append(bytes, static_cast<std::size_t>(got));
  }

  std::string taken;

 private:
  std::string path_;
  int fd_ = -1;
};

Environment Env(const std::string& printer) { return {{"LABELS_PRINTER", printer}, {"ESCDELAY", "50"}}; }

// Until the text is shown, the printer taking its bytes meanwhile.
bool WaitPrinting(PtySession& pty, HeldPrinter& printer, const std::string& text) {
  for (int i = 0; i < 200; ++i) {
    printer.TakeSome();
    if (pty.WaitFor(text, 50)) return true;
  }
  return false;
}

// The lines left answered with the keys given, the label printed once.
void PrintTheLabel(PtySession& pty, const std::string& rest) {
  Answer(pty, rest, "Print this label (Y/N/X): ");
  pty.Send("y\r");
  ASSERT_TRUE(pty.WaitFor("Print this label again"));
}

// The run ends in order once its printer has read every byte: the test
// reads on until then.
Exit WaitExitTaking(PtySession& pty, HeldPrinter& printer) {
  for (int i = 0; i < 400; ++i) {
    printer.TakeSome();
    try {
      return pty.WaitExit(25);
    } catch (const std::runtime_error&) {
      // not yet
    }
  }
  return pty.WaitExit();
}

void EndAtThePrintQuestion(PtySession& pty, HeldPrinter& printer) {
  Answer(pty, "\r", "Line 3: ");
  Answer(pty, "\r", "Line 4: ");
  Answer(pty, "\r", "Print this label (Y/N/X): ");
  pty.Send("x\r");
  EXPECT_EQ(WaitExitTaking(pty, printer).code, 0);
  EXPECT_TRUE(pty.ModeRestored());
}

// Alt-S and 'a' typed while the blank feed runs: 'a' waits in the
// type-ahead and reaches the line; the pause starts at the wait after it,
// where 'b' ends it unseen.
TEST(KeysWhileBusy, APauseTypedDuringTheFeedStartsAfterTheKeysTypedAfterIt) {
  TempDir dir;
  HeldPrinter printer(dir);
  PtySession pty(Env(printer.path()));
  ASSERT_TRUE(pty.WaitFor("How many blanks ?"));
  pty.Send("20000\r");  // far more than the FIFO holds
  pty.Settle(300);
  pty.Send(std::string(kAltS));
  pty.Settle(100);
  pty.Send("a");
  pty.Settle(100);
  ASSERT_TRUE(WaitPrinting(pty, printer, "Line 1: a"));
  pty.Settle(300);
  pty.Send("b");
  pty.Settle(300);
  Answer(pty, "c\r", "Line 2: ");
  EXPECT_EQ(pty.Row(1), "Line 1: ac");
  EndAtThePrintQuestion(pty, printer);
}

// Alt-P typed after Alt-S while busy is a key of the type-ahead: its bell
// rings, the echo comes on at the wait, and then the pause takes a key.
TEST(KeysWhileBusy, AnEchoKeyTypedAfterThePauseKeyIsNotSwallowed) {
  TempDir dir;
  HeldPrinter printer(dir);
  PtySession pty(Env(printer.path()));
  ASSERT_TRUE(pty.WaitFor("How many blanks ?"));
  pty.Send("20000\r");
  pty.Settle(300);
  pty.Send(std::string(kAltS) + "\x1bp");
  pty.Settle(100);
  ASSERT_TRUE(WaitPrinting(pty, printer, "Line 1: "));
  pty.Settle(300);
  pty.Send("b");  // ends the pause
  pty.Settle(300);
  pty.Send("c\r");
  ASSERT_TRUE(WaitPrinting(pty, printer, "Line 2: "));
  printer.TakeSome();
  EXPECT_EQ(pty.Row(1), "Line 1: c");
  const std::string echoed = "c\r\nLine 2: ";
  ASSERT_GE(printer.taken.size(), echoed.size());
  EXPECT_EQ(printer.taken.substr(printer.taken.size() - echoed.size()), echoed) << "the echo is on";
  pty.Send("\r\r\r");
  ASSERT_TRUE(WaitPrinting(pty, printer, "Print this label"));
  pty.Send("x\r");
  EXPECT_EQ(WaitExitTaking(pty, printer).code, 0);
}

// Shift-Tab as xterm sends it plainly (CSI Z), with modifyOtherKeys
// (CSI 27;2;9 ~) and in the CSI u form: refused each time, never a Tab.
TEST(KeysTyped, ShiftTabIsRefusedInEveryForm) {
  TempDir dir;
  PtySession pty(Env(dir.Printer()));
  ASSERT_TRUE(pty.WaitFor("How many blanks ?"));
  Answer(pty, "0\r", "Line 1: ");
  const std::size_t before = pty.raw().size();
  Answer(pty, "\x1b[Z\x1b[27;2;9~\x1b[9;2uD\r", "Line 2: ");
  pty.Settle();  // the bells come after the screen that shows the prompt
  EXPECT_EQ(pty.Row(1), "Line 1: D");
  const std::string shown = pty.raw().substr(before);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\a'), 3);
  Answer(pty, "\r\r\r", "Print this label (Y/N/X): ");
  pty.Send("x\r");
  EXPECT_EQ(pty.WaitExit().code, 0);
}

TEST(KeysTyped, SmileyAndHouseAreTheBytesTheyShow) {
  TempDir dir;
  const std::string printer = dir.Printer();
  PtySession pty(Env(printer));
  ASSERT_TRUE(pty.WaitFor("How many blanks ?"));
  Answer(pty, "0\r", "Line 1: ");
  Answer(pty, "\u263a\u2302\u2665\r", "Line 2: ");  // the heart would be Ctrl-C: refused
  EXPECT_EQ(pty.Row(1), "Line 1: \u263a\u2302");
  PrintTheLabel(pty, "\r\r\r");
  EXPECT_EQ(ReadFile(printer).substr(0, 4), "\x01\x7f\r\n");
}

// Ten megabytes pasted at a prompt: the line takes its 255 characters, the
// rest rings the bell, and the type-ahead never holds more than its bound.
TEST(KeysTyped, AHugePasteNeedsNoMoreMemoryThanAShortOne) {
  TempDir dir;
  PtySession pty(Env(dir.Printer()));
  ASSERT_TRUE(pty.WaitFor("How many blanks ?"));
  Answer(pty, "0\r", "Line 1: ");
  const std::string paste(10 << 20, 'p');
  std::atomic<bool> sent = false;
  std::thread typist([&] {
    pty.Send(paste);
    sent = true;
  });
  while (!sent) pty.Settle(50);  // the program's output must not stall it
  typist.join();
  pty.Settle(500);
  const std::size_t last_row = 255 - 72 - 160;  // of the reply, in row 4
  for (int i = 0; i < 100 && pty.Row(4).size() < last_row; ++i) pty.Settle(100);
  EXPECT_EQ(pty.Row(1), "Line 1: " + std::string(72, 'p'));
  EXPECT_EQ(pty.Row(4), std::string(last_row, 'p'));
  Answer(pty, "\r", "Line 2: ");
  Answer(pty, "\r\r\r", "Print this label (Y/N/X): ");
  pty.Send("x\r");
  EXPECT_EQ(pty.WaitExit().code, 0);
  rusage children{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
  EXPECT_LT(children.ru_maxrss, 16 * 1024) << "KiB at the most";
}

bool HaveLocale(const char* name) {
  locale_t locale = newlocale(LC_CTYPE_MASK, name, nullptr);
  if (locale == nullptr) return false;
  freelocale(locale);
  return true;
}

// In a Latin-1 locale the terminal's bytes are Latin-1: typed é and ß go
// into the line as code page 437's bytes and are shown as Latin-1 again; a
// glyph Latin-1 lacks is shown as '?'.
TEST(KeysTyped, ALatin1LocaleTypesAndShowsItsOwnBytes) {
  constexpr const char* kLatin1 = "de_DE.ISO-8859-1";
  if (!HaveLocale(kLatin1)) GTEST_SKIP() << "no " << kLatin1 << " locale (localedef -i de_DE -f ISO-8859-1)";
  TempDir dir;
  const std::string printer = dir.Printer();
  Environment env = Env(printer);
  env["LC_ALL"] = kLatin1;
  PtySession pty(env);
  ASSERT_TRUE(pty.WaitFor("How many blanks ?"));
  Answer(pty, "0\r", "Line 1: ");
  const std::size_t before = pty.raw().size();
  pty.Send("\xe9\xdf\xa4x\r");  // the currency sign has no code page 437 byte
  ASSERT_TRUE(pty.WaitFor("Line 2: "));
  pty.Settle();  // the bell comes after the screen that shows the prompt
  EXPECT_NE(pty.raw().find("\xe9\xdfx", before), std::string::npos) << "shown as Latin-1";
  EXPECT_NE(pty.raw().find('\a', before), std::string::npos) << "the currency sign rings the bell";
  Answer(pty, "\x01\r", "Line 3: ");  // the smiley's byte: Latin-1 has no such glyph
  PrintTheLabel(pty, "\r\r");
  const std::string shown = pty.raw().substr(before);
  EXPECT_EQ(shown.find('\x01'), std::string::npos) << "no control byte from a reply";
  EXPECT_NE(shown.find('?'), std::string::npos) << "the smiley shown as '?'";
  EXPECT_EQ(ReadFile(printer).substr(0, 16), "\x82\xe1x\r\n\x01\r\n\r\n\r\n\r\n\r\n");
}

// In the C locale only ASCII can be typed: the two bytes of a UTF-8 é are
// refused, each with the bell.
TEST(KeysTyped, TheCLocaleRefusesHighBytes) {
  TempDir dir;
  const std::string printer = dir.Printer();
  Environment env = Env(printer);
  env["LC_ALL"] = "C";
  PtySession pty(env);
  ASSERT_TRUE(pty.WaitFor("How many blanks ?"));
  Answer(pty, "0\r", "Line 1: ");
  const std::size_t before = pty.raw().size();
  pty.Send("\xc3\xa9x\r");
  ASSERT_TRUE(pty.WaitFor("Line 2: "));
  pty.Settle();  // the bells come after the screen that shows the prompt
  EXPECT_EQ(pty.Row(1), "Line 1: x");
  const std::string shown = pty.raw().substr(before);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\a'), 2);
  for (char c : shown) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "only ASCII reaches the terminal";
}

}  // namespace
}  // namespace labels::e2e
