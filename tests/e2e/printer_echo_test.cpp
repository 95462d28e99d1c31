// The paper copy of the dialogue, switched with Alt-P at a real terminal.

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace labels::e2e {
namespace {

TEST(PrinterEchoTerminal, AltPAtAPromptCopiesTheRestOfTheDialogue) {
  TempDir dir;
  const std::string printer = dir.Printer();
  PtySession pty({{"LABELS_PRINTER", printer}, {"ESCDELAY", "50"}});
  ASSERT_TRUE(pty.WaitFor("How many blanks ?"));
  Answer(pty, "0\r", "Line 1: ");

  const std::size_t before = pty.raw().size();
  pty.Send("\x1bp");
  // The key rings the bell; the switch is made at the wait that follows,
  // so the reply must not arrive before the program is back waiting.
  for (int i = 0; i < 50 && pty.raw().find('\a', before) == std::string::npos; ++i) pty.Settle(100);
  ASSERT_NE(pty.raw().find('\a', before), std::string::npos) << "the key rings the bell";
  pty.Settle(300);

  Answer(pty, "A\r", "Line 2: ");
  Answer(pty, "\r", "Line 3: ");
  Answer(pty, "BC\x1b[D\r", "Line 4: ");  // Enter with the cursor on the C
  Answer(pty, "D\r", "Print this label (Y/N/X): ");
  Answer(pty, "y\r", "Print this label again (Y/N/X): ");
  pty.Send("x\r");
  const Exit exit = pty.WaitExit();
  EXPECT_EQ(exit.code, 0);
  EXPECT_TRUE(pty.ModeRestored());
  EXPECT_EQ(pty.Row(6), "Print this label again (Y/N/X): x");

  EXPECT_EQ(ReadFile(printer),
            "A\r\n"
            "Line 2: \r\n"
            "Line 3: BC\r\n"
            "Line 4: D\r\n"
            " \r\n \r\nA\r\n\r\nBC\r\nD\r\n \r\n"
            "Print this label (Y/N/X): y\r\n"
            "A\r\n\r\nBC\r\nD\r\n\r\n\r\n"
            "A\r\n\r\nBC\r\nD\r\n \r\n"
            "Print this label again (Y/N/X): x\r\n");
}

}  // namespace
}  // namespace labels::e2e
