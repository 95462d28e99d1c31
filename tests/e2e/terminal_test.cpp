// The program at a terminal: a pseudo-terminal whose screen libvterm keeps.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "e2e/harness.h"

namespace labels::e2e {
namespace {

// Runs the label program on a pseudo-terminal, types at it, and compares the screen, the printer
// file, the exit status and the terminal mode with what is expected. The fixture gives a test its
// own directory and a printer path in it, and Env() hands that path to the program. Screen and
// typing run at the same time, so a test waits for a prompt before it types and settles before it
// reads a cursor position. The signal tests reuse the fixture with a signal number as parameter;
// one test builds its terminal by hand.
class TerminalTest : public ::testing::Test {
 protected:
  Environment Env() const { return {{"LABELS_PRINTER", printer_}, {"ESCDELAY", "50"}}; }

  TempDir dir_;
  // Members are initialised in the order they are declared, so dir_ has to stay above this one,
  // which calls it.
  std::string printer_ = dir_.Printer();
};

TEST_F(TerminalTest, WholeDialogueShowsEachScreen) {
  PtySession pty(Env());
  ASSERT_TRUE(pty.WaitFor("How many blanks ?"));
  pty.Settle();
  EXPECT_EQ(pty.Row(1), "How many blanks ?");
  // Rows and columns count from 1: the question is 17 characters long, so the cursor waits in
  // column 18.
  EXPECT_EQ(pty.Cursor(), std::make_pair(1, 18));

  Answer(pty, "1\r", "Line 1: ");
  Answer(pty, "A\r", "Line 2: ");
  Answer(pty, "\r", "Line 3: ");
  Answer(pty, "BC\r", "Line 4: ");
  Answer(pty, "D\r", "Print this label (Y/N/X): ");
  pty.Settle();
  // Four rows of dialogue, two empty rows, the four label lines, an empty row and the question
  // make 12. Row() gives text without its trailing blanks, but the cursor still counts them: the
  // question has 25 characters and a space, which puts the cursor in column 27.
  const char* review[] = {"Line 1: A", "Line 2:", "Line 3: BC", "Line 4: D", "", "", "A", "",
                          "BC", "D", "", "Print this label (Y/N/X):"};
  for (int row = 1; row <= 12; ++row) EXPECT_EQ(pty.Row(row), review[row - 1]) << row;
  EXPECT_EQ(pty.Cursor(), std::make_pair(12, 27));

  Answer(pty, "y\r", "Print this label again (Y/N/X): ");
  pty.Settle();
  const char* again[] = {"A", "", "BC", "D", "", "Print this label again (Y/N/X):"};
  for (int row = 1; row <= 6; ++row) EXPECT_EQ(pty.Row(row), again[row - 1]) << row;
  EXPECT_EQ(pty.Cursor(), std::make_pair(6, 33));

  Answer(pty, "n\r", "Print another label (Y/N): ");
  EXPECT_EQ(pty.Row(7), "Print another label (Y/N):");
  pty.Send("n\r");
  const Exit exit = pty.WaitExit();
  EXPECT_FALSE(exit.signalled);
  EXPECT_EQ(exit.code, 0);
  EXPECT_TRUE(pty.ModeRestored());
  EXPECT_EQ(pty.Row(7), "Print another label (Y/N): n") << "the last screen stays";
  // A label is six lines on the printer. The one blank asked for is six bare line ends; then come
  // the four typed lines, the empty second one included, and two more line ends.
  EXPECT_EQ(ReadFile(printer_),
            "\r\n\r\n\r\n\r\n\r\n\r\nA\r\n\r\nBC\r\nD\r\n\r\n\r\n");
}

// Lines that end at the screen edge or fill several rows push the review
// past the last row; it scrolls, and the reprint screen starts from the top.
TEST_F(TerminalTest, LongLinesScrollTheReview) {
  const std::string x(72, 'x'), b(255, 'b'), c(255, 'c'), d(255, 'd');
  PtySession pty(Env());
  ASSERT_TRUE(pty.WaitFor("How many blanks ?"));
  Answer(pty, "0\r", "Line 1: ");
  Answer(pty, x + "\r", "Line 2: ");
  EXPECT_EQ(pty.Row(2), "") << "a reply that ends in column 80 leaves an empty row";
  Answer(pty, b + "\r", "Line 3: ");
  Answer(pty, c + "\r", "Line 4: ");
  Answer(pty, d + "\r", "Print this label (Y/N/X): ");
  pty.Settle();
  // 31 rows of dialogue: the first seven have scrolled away.
  const std::string review[] = {c.substr(0, 80), c.substr(0, 80), c.substr(0, 23),
                                "Line 4: " + d.substr(0, 72), d.substr(0, 80), d.substr(0, 80),
                                d.substr(0, 23), "", "", x,
                                b.substr(0, 80), b.substr(0, 80), b.substr(0, 80), b.substr(0, 15),
                                c.substr(0, 80), c.substr(0, 80), c.substr(0, 80), c.substr(0, 15),
                                d.substr(0, 80), d.substr(0, 80), d.substr(0, 80), d.substr(0, 15),
                                "", "Print this label (Y/N/X):"};
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(pty.Row(row), review[row - 1]) << row;
  EXPECT_EQ(pty.Row(25), "");
  EXPECT_EQ(pty.Cursor(), std::make_pair(24, 27));

  Answer(pty, "y\r", "Print this label again (Y/N/X): ");
  pty.Settle();
  EXPECT_EQ(pty.Row(1), x);
  EXPECT_EQ(pty.Row(2), b.substr(0, 80));
  EXPECT_EQ(pty.Row(13), d.substr(0, 15));
  EXPECT_EQ(pty.Row(14), "");
  EXPECT_EQ(pty.Row(15), "Print this label again (Y/N/X):");
  EXPECT_EQ(pty.Cursor(), std::make_pair(15, 33));
  pty.Send("x\r");
  EXPECT_EQ(pty.WaitExit().code, 0);
  // The printer gets long lines broken as on the screen, with a line end after each 80 characters:
  // 255 becomes 80, 80, 80 and 15.
  auto wrapped = [](const std::string& line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); i += 80) out += line.substr(i, 80) + "\r\n";
    return out;
  };
  EXPECT_EQ(ReadFile(printer_), x + "\r\n" + wrapped(b) + wrapped(c) + wrapped(d) + "\r\n\r\n");
}

TEST_F(TerminalTest, BreakKeyShowsBreakAndWaitsForAKey) {
  PtySession pty(Env());
  ASSERT_TRUE(pty.WaitFor("How many blanks ?"));
  // Ctrl-C arrives as a typed character here, not as SIGINT: the run ends with code 0, where the
  // signal itself would give 130.
  Answer(pty, "12\x03", "Hit any key to return to system");
  EXPECT_EQ(pty.Row(1), "How many blanks ?12*Break*");
  EXPECT_EQ(pty.Row(2), "Hit any key to return to system");
  const Exit exit = PressKeyToEnd(pty, "k");
  EXPECT_EQ(exit.code, 0);
  EXPECT_TRUE(pty.ModeRestored());
}

TEST_F(TerminalTest, PrinterErrorIsReportedOnTheScreen) {
  PtySession pty({{"LABELS_PRINTER", dir_.File("missing")}});
  ASSERT_TRUE(pty.WaitFor("How many blanks ?"));
  Answer(pty, "1\r", "Hit any key to return to system");
  EXPECT_EQ(pty.Row(3), ReportRow("Device unavailable", workflow::Statement::kFeedBlankLine));
  EXPECT_EQ(PressKeyToEnd(pty).code, 68);
  EXPECT_TRUE(pty.ModeRestored());
  // This line appears under the dialogue only once the program has ended, so it is read after
  // PressKeyToEnd.
  EXPECT_TRUE(pty.Row(6).starts_with("labels: printer " + dir_.File("missing") +
                                     ": No such file or directory"))
      << "below the report and the key prompt: " << pty.Row(6);
}

TEST_F(TerminalTest, RejectedReplyIsAnsweredAndAskedAgain) {
  PtySession pty(Env());
  ASSERT_TRUE(pty.WaitFor("How many blanks ?"));
  Answer(pty, "1E39\r", "Redo from start");
  pty.Settle();
  EXPECT_EQ(pty.Row(1), "How many blanks ?1E39");
  EXPECT_EQ(pty.Row(2), "");
  // 1E39 is written as a number but is too large, so "Overflow" stands above the request to type
  // it again.
  EXPECT_EQ(pty.Row(3), "Overflow");
  EXPECT_EQ(pty.Row(4), "Redo from start");
  EXPECT_EQ(pty.Row(5), "How many blanks ?");
  EXPECT_EQ(pty.Cursor(), std::make_pair(5, 18));
}

TEST_F(TerminalTest, EditingKeysFromRealTerminalSequences) {
  PtySession pty(Env());
  ASSERT_TRUE(pty.WaitFor("How many blanks ?"));
  Answer(pty, "0\r", "Line 1: ");
  // Type "world", Home, Ins, "hello ", End, Left, Left, Del, Ctrl-Left, F1.
  pty.Send("world\x1b[H\x1b[2~hello \x1b[F\x1b[D\x1b[D\x1b[3~\x1b[1;5D\x1bOP");
  pty.Settle();
  // "hello " goes in before "world"; two steps left from the end reach the "l", which Del removes.
  // Ctrl-Left then goes to the start of "word", 6 characters into the reply, so the cursor is in
  // column 8 + 6 + 1 = 15. F1 leaves the text as it is.
  EXPECT_EQ(pty.Row(1), "Line 1: hello word");
  EXPECT_EQ(pty.Cursor(), std::make_pair(1, 15));
  // Esc erases the line; after the Esc delay more typing goes on.
  pty.Send("\x1b");
  // Key sequences begin with Esc too, so a lone Esc is acted on only after the ESCDELAY set in
  // Env() has passed. The next bytes are held back until the line is seen empty, or they could be
  // taken for the rest of a sequence.
  for (int i = 0; i < 500 && pty.Row(1) != "Line 1:"; ++i) pty.Settle(20);
  EXPECT_EQ(pty.Row(1), "Line 1:");
  pty.Send("\xc3\xa9t\xc3\xa9\r");  // UTF-8 e-acute becomes its code page 437 byte
  ASSERT_TRUE(pty.WaitFor("Line 2: "));
  EXPECT_EQ(pty.Row(1), "Line 1: \u00e9t\u00e9");
  Answer(pty, "\r\r\r", "Print this label (Y/N/X): ");
  pty.Send("y\r");
  ASSERT_TRUE(pty.WaitFor("Print this label again"));
  // No blanks were asked for, so the label starts at the first byte: three characters, one byte
  // each, and the line end make 5.
  EXPECT_EQ(ReadFile(printer_).substr(0, 5), "\x82t\x82\r\n");
}

TEST_F(TerminalTest, FunctionKeyRowComesAndGoesWithCtrlT) {
  PtySession pty(Env());
  ASSERT_TRUE(pty.WaitFor("How many blanks ?"));
  pty.Send("\x14");
  // "10" is the last label in the row, so the row is complete once it shows. The labels stand 8
  // columns apart, which puts "10" at column 73.
  ASSERT_TRUE(pty.WaitFor("10"));
  EXPECT_EQ(pty.Row(25), "1       2       3       4       5       6       7       8       9       10");
  pty.Send("\x14");
  pty.Settle();
  EXPECT_EQ(pty.Row(25), "");
}

// Every signal whose default action ends the process. Those sent from
// outside end the run in order (128+n); the faults put the terminal back
// and still end the process with their own signal; SIGPIPE and SIGXFSZ
// are ignored, so that a write fails instead. SIGKILL cannot be handled,
// and the C library keeps the signals below SIGRTMIN for itself.
enum class Reaction { EndsTheRun, Faults, Ignored };

// Whatever is not listed here counts as ending the run, the real-time signals included. The answer
// decides which exit status PutsTheTerminalBack expects.
Reaction ReactionTo(int number) {
  for (int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS}) {
    if (number == fault) return Reaction::Faults;
  }
  if (number == SIGPIPE || number == SIGXFSZ) return Reaction::Ignored;
  return Reaction::EndsTheRun;
}

std::vector<int> SignalsThatEndAProcess() {
  std::vector<int> all;
  for (int number = 1; number <= SIGRTMAX; ++number) {
    // By default the first four are ignored or, for SIGCONT, resume the process, and the other
    // four stop it; none of them ends it.
    const bool not_ending = number == SIGCHLD || number == SIGCONT || number == SIGURG ||
                            number == SIGWINCH || number == SIGSTOP || number == SIGTSTP ||
                            number == SIGTTIN || number == SIGTTOU;
    // With glibc on x86-64 Linux, SIGSYS is 31 and SIGRTMIN is 34, so this leaves out 32 and 33
    // besides SIGKILL. Of 64 numbers, 64 - 8 - 3 = 53 remain.
    const bool unhandled = number == SIGKILL || (number > SIGSYS && number < SIGRTMIN);
    if (!not_ending && !unhandled) all.push_back(number);
  }
  return all;
}

class EndingSignalTest : public TerminalTest, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignalTest, PutsTheTerminalBack) {
  const int number = GetParam();
  // Several of these signals dump core by default. The limit is inherited by child processes, so
  // it must be set before the session starts.
  const rlimit no_core{0, 0};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
  PtySession pty(Env());
  ASSERT_TRUE(pty.WaitFor("How many blanks ?"));
  Answer(pty, "1\r", "Line 1: ");
  pty.Signal(number);
  Exit exit;
  switch (ReactionTo(number)) {
    case Reaction::EndsTheRun:
      exit = pty.WaitExit();
      EXPECT_FALSE(exit.signalled);
      // For example, SIGTERM is 15 and gives 143.
      EXPECT_EQ(exit.code, 128 + number);
      break;
    case Reaction::Faults:
      exit = pty.WaitExit();
      EXPECT_TRUE(exit.signalled);
      // When the process was ended by a signal, code holds the signal's number, not an exit
      // status.
      EXPECT_EQ(exit.code, number);
      break;
    case Reaction::Ignored:
      // An ignored signal leaves nothing to see, so the test shows that the dialogue still goes on
      // and then ends it with Ctrl-C.
      Answer(pty, "A\r", "Line 2: ");
      pty.Send("\x03");
      ASSERT_TRUE(pty.WaitFor("Hit any key"));
      exit = PressKeyToEnd(pty);
      EXPECT_EQ(exit.code, 0);
      break;
  }
  EXPECT_TRUE(pty.ModeRestored());
  EXPECT_EQ(ReadFile(printer_), kBlankLabel);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest, ::testing::ValuesIn(SignalsThatEndAProcess()),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // sigabbrev_np gives "TERM" for SIGTERM and null for real-time signals,
                           // which are named by their distance from SIGRTMIN instead: 36 becomes
                           // SIGRTMIN2 where SIGRTMIN is 34. Test names must be unique within the
                           // suite.
                           const char* name = sigabbrev_np(info.param);
                           if (name != nullptr) return "SIG" + std::string(name);
                           return "SIGRTMIN" + std::to_string(info.param - SIGRTMIN);
                         });

TEST_F(TerminalTest, StopPutsTheTerminalBackAndContinueTakesItAgain) {
  PtySession pty(Env());
  ASSERT_TRUE(pty.WaitFor("How many blanks ?"));
  // No Return yet: the stop comes in the middle of a reply, and the "3" typed after the continue
  // must complete it to 123.
  pty.Send("12");
  pty.Settle();
  pty.Signal(SIGTSTP);
  for (int i = 0; i < 100 && !pty.ModeRestored(); ++i) pty.Settle(20);
  EXPECT_TRUE(pty.ModeRestored()) << "stopped with the terminal as it was";
  pty.Signal(SIGCONT);
  EXPECT_TRUE(pty.WaitTaken()) << "raw again after continue";
  pty.Settle();
  EXPECT_EQ(pty.Row(1), "How many blanks ?12") << "drawn again";
  Answer(pty, "3\r", "Line 1: ");
  // A blank label is six line ends of two bytes, so 123 of them make 1476 bytes. Had the "12" been
  // lost, there would be only 3.
  EXPECT_EQ(ReadFile(printer_).size(), 123u * 12u);
  pty.Send("\x03");
  ASSERT_TRUE(pty.WaitFor("Hit any key"));
  EXPECT_EQ(PressKeyToEnd(pty, "x").code, 0);
  EXPECT_TRUE(pty.ModeRestored());
}

TEST_F(TerminalTest, RedirectedOutputKeepsTheEchoOnTheTerminal) {
  const std::string transcript = dir_.File("transcript");
  PtySession pty(Env(), 25, 80, transcript);
  ASSERT_TRUE(pty.WaitTaken());  // keys typed before the terminal is raw arrive cooked
  pty.Send("0\rA\rB\rC\rD\rx\r");
  const Exit exit = pty.WaitExit();
  EXPECT_EQ(exit.code, 0);
  EXPECT_TRUE(pty.ModeRestored());
  // The file holds plain text with the replies written after their prompts, and no cursor
  // movements. The rows left empty in the review on the screen are lines with one space here.
  EXPECT_EQ(ReadFile(transcript),
            "How many blanks ?0\r\nLine 1: A\r\nLine 2: B\r\nLine 3: C\r\nLine 4: D\r\n"
            " \r\n \r\nA\r\nB\r\nC\r\nD\r\n \r\nPrint this label (Y/N/X): x\r\n");
  // None of the prompts has a capital A, so this one comes from the reply.
  EXPECT_NE(pty.ScreenText().find("A"), std::string::npos) << "typing was shown";
}

// No controlling terminal, and the keyboard's terminal open for reading
// only, as in "setsid labels < /dev/pts/N > file": the echo still needs a
// way to that terminal.
TEST_F(TerminalTest, RedirectedOutputWithoutControllingTerminalStillEchoes) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string slave_path = ttyname(slave);
  termios before{};
  tcgetattr(slave, &before);
  const std::string transcript = dir_.File("transcript");
  const pid_t child = fork();
  if (child == 0) {
    // A new session starts without a controlling terminal, and O_NOCTTY keeps the open below from
    // making this one so.
    setsid();
    const int keys = open(slave_path.c_str(), O_RDONLY | O_NOCTTY);
    const int out = open(transcript.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit leaves the forked copy of the test program without running its exit handlers; the code
    // 126 then fails the check for 0.
    if (keys < 0 || out < 0 || dup2(keys, 0) < 0 || dup2(out, 1) < 0) _exit(126);
    close(master);
    close(slave);
    ExecProgram(Env());
  }
  // The first bytes on the terminal come once it is raw.
  std::string shown;
  char buffer[4096];
  // Waits at most 100 times 100 ms. Keys sent too early would be echoed by the terminal itself,
  // and the check for "A" would pass without the program having shown anything.
  for (int i = 0; i < 100 && shown.empty(); ++i) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 100) > 0) {
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got > 0) shown.append(buffer, static_cast<std::size_t>(got));
    }
  }
  const std::string keys = "0\rA\rB\rC\rD\rx\r";
  ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  const Exit exit = WaitProcess(child);
  // The program has ended, so a poll that does not wait is enough to collect what is left.
  for (pollfd ready{master, POLLIN, 0}; poll(&ready, 1, 0) > 0;) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(got));
  }
  termios after{};
  // The test has kept its own slave descriptor open, so the mode can still be read after the
  // program is gone.
  tcgetattr(slave, &after);
  close(master);
  close(slave);
  EXPECT_FALSE(exit.signalled);
  EXPECT_EQ(exit.code, 0);
  EXPECT_EQ(ReadFile(transcript),
            "How many blanks ?0\r\nLine 1: A\r\nLine 2: B\r\nLine 3: C\r\nLine 4: D\r\n"
            " \r\n \r\nA\r\nB\r\nC\r\nD\r\n \r\nPrint this label (Y/N/X): x\r\n");
  EXPECT_NE(shown.find('A'), std::string::npos) << "typing was shown";
  EXPECT_TRUE(testing::SameTerminalMode(after, before));
}

// The window changes size while a long reply is typed: the label keeps
// the size it started with, shown clipped to the window, and takes the
// window's at the next clear of the screen. Nothing typed is lost.
TEST_F(TerminalTest, AWindowThatChangesSizeLosesNothingTyped) {
  const std::string reply = "The quick brown fox jumps over the lazy dog; pack my box with jugs.!!!";
  ASSERT_EQ(reply.size(), 70u);
  PtySession pty(Env());
  ASSERT_TRUE(pty.WaitFor("How many blanks ?"));
  Answer(pty, "0\r", "Line 1: ");
  // Waits for the last ten of the 60 characters, so the whole part is on the screen before the
  // size changes.
  Answer(pty, reply.substr(0, 60), reply.substr(50, 10));

  pty.Resize(25, 40);
  pty.Settle();
  EXPECT_EQ(pty.Row(1), ("Line 1: " + reply).substr(0, 40));
  EXPECT_FALSE(pty.CursorVisible()) << "its place, column 69, is past the window";
  // These five are typed while the cursor is out of sight. They must be kept without spilling into
  // row 2, and show once the window is wide again: 8 + 65 = 73 characters, cursor in column 74.
  pty.Send(reply.substr(60, 5));
  pty.Settle();
  EXPECT_EQ(pty.Row(1), ("Line 1: " + reply).substr(0, 40));
  EXPECT_EQ(pty.Row(2), "");

  pty.Resize(30, 100);
  pty.Settle();
  EXPECT_EQ(pty.Row(1), "Line 1: " + reply.substr(0, 65));
  EXPECT_TRUE(pty.CursorVisible());
  EXPECT_EQ(pty.Cursor(), std::make_pair(1, 74));

  pty.Resize(25, 5);
  pty.Settle();
  EXPECT_EQ(pty.Row(1), "Line") << "the prompt cut at the window's edge";
  pty.Resize(20, 40);
  // Sent without settling after the resize, so typing and the change of size may overlap.
  pty.Send(reply.substr(65) + "\rb\rc\rd\r");
  ASSERT_TRUE(pty.WaitFor("Print this label (Y/N/X):")) << pty.ScreenText();
  Answer(pty, "y\r", "Print this label again (Y/N/X):");
  // The label shown again after printing is at the window's size now.
  EXPECT_EQ(pty.FullRow(1), reply.substr(0, 40));
  // The first 40 characters end with the space after "lazy", which Row() would drop, hence
  // FullRow() for row 1. The other 30 wrap to row 2.
  EXPECT_EQ(pty.Row(2), reply.substr(40));
  pty.Send("x\r");
  const Exit exit = pty.WaitExit();
  EXPECT_FALSE(exit.signalled);
  EXPECT_EQ(exit.code, 0);
  // At 70 characters the line stays whole on the printer, though the 40-column window showed it in
  // two rows.
  EXPECT_EQ(ReadFile(printer_), reply + "\r\nb\r\nc\r\nd\r\n\r\n\r\n");
  EXPECT_TRUE(pty.ModeRestored());
}

TEST_F(TerminalTest, SmallTerminalWrapsAndScrolls) {
  PtySession pty(Env(), 6, 20);
  ASSERT_TRUE(pty.WaitFor("How many blanks ?"));
  Answer(pty, "x\r", "Redo from start");
  Answer(pty, "y\r", "Redo from start");
  pty.Settle();
  // Five text rows: the oldest lines have scrolled away; the last row is kept.
  EXPECT_EQ(pty.Row(5), "How many blanks ?");
  EXPECT_EQ(pty.Row(6), "");
  EXPECT_EQ(pty.Cursor(), std::make_pair(5, 18));
}

}  // namespace
}  // namespace labels::e2e
