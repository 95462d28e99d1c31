// Messages in the user's words: what is wrong with a printer name, a
// printer that is the run's own output, a --skip that leaves nothing.

#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "e2e/list_spawn.h"
#include "fakes/loopback_listener.h"

namespace labels::e2e {
namespace {

// Runs the program on a list of labels, without a dialogue, and compares its exit code and the
// exact words of its error message. Code 68 goes with a printer that cannot be used, code 2 with a
// --skip that leaves no label. The tests share the list addresses.txt in this directory, which
// holds 3 labels, so the numbers in the --skip test depend on it.
const std::string kLists = LABELS_LISTS;

// The printer and the transcript would overwrite each other in one file:
// refused before a byte is written, by whatever name the file is given.
TEST(UserWords, APrinterThatIsTheRunsOwnOutputIsRefused) {
  TempDir dir;
  const std::string out = dir.File("out.txt");
  const struct {
    const char* what;
    std::string printer;
    bool to_error;  // the same file is standard error, not output
    std::string stream;
  } cases[] = {
      {"by its path", out, false, "standard output"},
      {"as /dev/stdout", "/dev/stdout", false, "standard output"},
      {"as /proc/self/fd/1", "/proc/self/fd/1", false, "standard output"},
      {"as /dev/fd/2", "/dev/fd/2", true, "standard error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // O_TRUNC empties the file for each case, so text from the case before cannot be mistaken for
    // this one's. O_CLOEXEC keeps this extra descriptor from staying open in the program.
    const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    const pid_t child = StartList({{"--list", kLists + "/addresses.txt"},
                                   {{"LABELS_PRINTER", c.printer}},
                                   c.to_error ? -1 : file,
                                   c.to_error ? file : -1});
    close(file);
    const Exit exit = WaitProcess(child);
    EXPECT_EQ(exit.code, 68);
    const std::string said = ReadFile(out);
    const std::string line = "labels: printer " + c.printer +
                             ": Device unavailable: the same file as this run's " + c.stream + "\n";
    // As standard error the file holds the message and nothing else; as standard output it must
    // stay empty.
    EXPECT_EQ(said, c.to_error ? line : "") << "no printer byte in the file";
  }
}

TEST(UserWords, ASocketAddressThatDoesNotParseSaysWhichPartIsWrong) {
  const struct {
    std::string printer;
    std::string reason;
  } cases[] = {
      {"socket://127.0.0.1:99999", "port 99999 is not 1–65535"},
      {"socket://127.0.0.1:abc", "port abc is not 1–65535"},
      {"socket://::1", "IPv6 addresses go in brackets: socket://[::1]"},
      {"socket://", "no host: socket://HOST[:PORT]"},
  };
  for (const auto& c : cases) {
    const RedirectedRun run =
        RunList({{"--list", kLists + "/addresses.txt"}, {{"LABELS_PRINTER", c.printer}}});
    EXPECT_EQ(run.exit.code, 68) << c.printer;
    EXPECT_EQ(run.error,
              "labels: printer " + c.printer + ": Device unavailable: " + c.reason + "\n");
  }
}

TEST(UserWords, ARefusedConnectionSaysNothingListens) {
  const std::string printer = fakes::UnusedLoopbackPrinter();
  const RedirectedRun run =
      RunList({{"--list", kLists + "/addresses.txt"}, {{"LABELS_PRINTER", printer}}});
  EXPECT_EQ(run.exit.code, 68);
  EXPECT_EQ(run.error, "labels: printer " + printer +
                           ": Device unavailable: connection refused: nothing listens on port " +
                           printer.substr(printer.rfind(':') + 1) + "\n");
}

TEST(UserWords, ASkipAtOrPastTheEndSaysSo) {
  TempDir dir;
  const std::string printer = dir.Printer();
  // 3 is the boundary: skipping all 3 labels is refused just like skipping more.
  for (const char* skip : {"3", "4", "100"}) {
    const RedirectedRun run = RunList({{"--list", kLists + "/addresses.txt", "--skip", skip},
                                       {{"LABELS_PRINTER", printer}}});
    EXPECT_EQ(run.exit.code, 2) << skip;
    EXPECT_EQ(run.error, "labels: --skip " + std::string(skip) +
                             ": the list has only 3 labels; nothing is left to print\n");
  }
  // Checked after all three refused runs, since they share one printer file.
  EXPECT_EQ(ReadFile(printer), "");
  // The limit counts labels with their copies: 2 copies of 3 make 6, so skipping 5 leaves one to
  // print. Measured against the bare list, 5 would have been refused.
  const RedirectedRun copies = RunList(
      {{"--list", kLists + "/addresses.txt", "--copies", "2", "--skip", "5"},
       {{"LABELS_PRINTER", printer}}});
  EXPECT_EQ(copies.exit.code, 0) << copies.error;
}

}  // namespace
}  // namespace labels::e2e
