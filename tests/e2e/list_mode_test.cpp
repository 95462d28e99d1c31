// The command line and the list mode, run as a user or a script would.

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <algorithm>
#include <csignal>
#include <future>
#include <sstream>

#include "e2e/harness.h"
#include "e2e/list_commands.h"
#include "fakes/loopback_listener.h"
#include "fakes/private_cupsd.h"

namespace labels::e2e {
namespace {

// Runs the built program as a child process and judges it from outside: by its exit status, what
// it writes to standard output and standard error, and the bytes that reach the printer, which may
// be a plain file, a FIFO, a loopback socket or a CUPS queue. Expected printer bytes come from
// Stream or LabelBytes, or from a run of the same list into a capture file. The fault tests read
// the continuation command out of the error line with ContinuationOf and SkipOf, run the list
// again from that label, and require that the two outputs join to the fault-free stream. The
// spooler tests are built with LABELS_WITH_CUPS and skip themselves where no private scheduler can
// run.
TEST(CommandLine, HelpVersionAndBadOptions) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string output_start;
    std::string error;
  };
  const std::string try_help = "Try 'labels --help' for more information.\n";
  const Case cases[] = {
      {{"--help"}, 0, "Usage: labels [OPTION]...\n", ""},
      {{"-h"}, 0, "Usage: labels [OPTION]...\n", ""},
      {{"--version"}, 0, "labels " LABELS_VERSION "\n", ""},
      {{"-V"}, 0, "labels " LABELS_VERSION "\n", ""},
      {{"--x"}, 2, "", "labels: unrecognized option '--x'\n" + try_help},
      {{"-q"}, 2, "", "labels: invalid option -- 'q'\n" + try_help},
      {{"--list"}, 2, "", "labels: option '--list' requires an argument\n" + try_help},
      {{"ok.csv"}, 2, "",
       "labels: unexpected argument 'ok.csv' (to print the list in it: labels --list ok.csv)\n" +
           try_help},
      {{"--preview"}, 2, "", "labels: --preview needs --list FILE or --align\n" + try_help},
      {{"--list", kLists + "/addresses.txt", "--copies", "none"}, 2, "",
       "labels: invalid number for --copies: 'none'\n" + try_help},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string printer = dir.Printer();
    // The third member is standard input. Replies are waiting there, so a run that went on to the
    // dialogue despite its options would have answers to read, and the label "x" could turn up in
    // the printer file checked below.
    const RedirectedRun run = RunCommand({c.arguments, printer, "0\rx\r"});
    EXPECT_EQ(run.exit.code, c.status) << c.arguments[0];
    EXPECT_TRUE(run.output.starts_with(c.output_start)) << run.output;
    // Any string starts with the empty string, so the check above proves nothing for the refused
    // options. They need this exact comparison.
    if (c.output_start.empty()) {
      EXPECT_EQ(run.output, "");
    }
    EXPECT_EQ(run.error, c.error);
    EXPECT_EQ(ReadFile(printer), "") << c.arguments[0];
  }
}

TEST(CommandLine, OptionsLeaveTheTerminalAlone) {
  for (const char* option : {"--help", "--bogus"}) {
    TempDir dir;
    PtySession pty({{"LABELS_PRINTER", dir.Printer()}}, 25, 80, std::nullopt, std::nullopt,
                   {option});
    const Exit exit = pty.WaitExit();
    pty.Settle(50);
    // The std::string on the right makes this a comparison of text; two const char pointers would
    // be compared by address.
    EXPECT_EQ(exit.code, option == std::string("--help") ? 0 : 2);
    EXPECT_EQ(pty.raw().find('\x1b'), std::string::npos) << option;
    EXPECT_TRUE(pty.ModeRestored());
  }
}

TEST(ListMode, CsvWithQuotesLineEndsAndAByteOrderMark) {
  TempDir dir;
  const std::string printer = dir.Printer();
  const RedirectedRun run =
      RunCommand({{"--list", kLists + "/addresses.csv", "--csv", "--header"}, printer});
  EXPECT_EQ(run.exit.code, 0) << run.error;
  // The expected bytes are code page 437, for instance 0x82 for é and 0xE1 for ß. "Stra\xE1" and
  // "e 5" are separate literals because a hex escape takes as many hex digits as follow it, and
  // the e would become part of the number. Missing fields are empty lines, so a label here has
  // four entries.
  EXPECT_EQ(ReadFile(printer), Stream({
                                   {"Smith, John", "12 \"Old\" Road", "London", "SW1A 1AA"},
                                   {"Jos\x82 M\x81ller", "Stra\xE1" "e 5", "M\x81nchen", ""},
                                   {"Caf\x82 \xAB Price", "\x9C 3", "", ""},
                               }));
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.error, "3 labels printed to " + printer + "\n");
}

TEST(ListMode, TextWithBlankOnlySeparatorsFromAFileOrStandardInput) {
  // The third label keeps its two leading and two trailing blanks: text lines reach the printer
  // untrimmed.
  const std::string expected = Stream({
      {"ACME Widgets Ltd", "12 High Street", "Springfield", ""},
      {"Jos\x82 M\x81ller", "Stra\xE1" "e 5", "", ""},
      {"  Caf\x82, \xAB price  ", "\x9C 3", "", ""},
  });
  const std::string file = kLists + "/addresses.txt";
  // The second command names "-" as its file and gets the same contents on standard input, so one
  // expected stream serves both ways in.
  for (const Command& command :
       {Command{{"--list", file}}, Command{{"--list", "-"}, "", ReadFile(file)}}) {
    TempDir dir;
    // The table entry is const and has no printer yet; the copy takes one from this round's own
    // directory.
    Command run_it = command;
    run_it.printer = dir.Printer();
    const RedirectedRun run = RunCommand(run_it);
    EXPECT_EQ(run.exit.code, 0) << run.error;
    EXPECT_EQ(ReadFile(run_it.printer), expected) << command.arguments[1];
  }
}

TEST(ListMode, RefusalsPrintNothingAndNameTheLine) {
  struct Case {
    const char* name;
    std::string contents;  // written to list.txt, unless file is given
    std::vector<std::string> options;
    std::string line_and_reason;
    // Refused contents end with 65, which most cases leave as the default. The two files that
    // cannot be read set 66.
    int status = 65;
    std::string file = {};
  };
  std::string kana_on_17;
  for (int i = 0; i < 16; ++i) kana_on_17 += "Name " + std::to_string(i) + ",Street\r\n";
  kana_on_17 += "Tokyo,\"あ\"\r\n";
  const Case cases[] = {
      {"line break in a field", "", {"--csv", "--header"},
       ":2:21: line break inside a quoted field; a label line cannot hold one", 65,
       kLists + "/line_break.csv"},
      {"no code page 437 character", kana_on_17, {"--csv"},
       ":17:8: 'あ' has no code page 437 character\n"
       "labels: --replace prints each character the printer lacks as its nearest form"},
      {"not UTF-8", "one\n\nJos\xE9\n", {}, ":3:4: byte 0xE9 is not valid UTF-8"},
      {"control character", "a\n\nb\x1b[2Jc\n", {}, ":3:2: control character U+001B cannot be printed on a label"},
      {"five lines", "1\n2\n3\n4\n5\n", {}, ":5: a label has at most 4 lines (an empty line ends a label)"},
      {"five fields", "a,b\n1,2,3,4,5\n", {"--csv"},
       ":2: record has 5 fields; a label has at most 4 lines\nlabels: --line puts the columns named "
       "on each line of the label, from records of any number of columns"},
      {"too long", "ok\n" + std::string(256, 'x') + "\n", {},
       ":2: line has 256 characters; the label is 80 columns wide"},
      {"one column too wide", "ok\n" + std::string(81, 'x') + "\n", {},
       ":2: line has 81 characters; the label is 80 columns wide"},
      {"missing file", "", {}, ": No such file or directory", 66, "/nonexistent/list.txt"},
      {"directory", "", {}, ": Is a directory", 66, kLists},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string printer = dir.Printer();
    // A case with its own file is run on that path untouched; otherwise the contents go into a
    // fresh list.txt. The path is part of the expected message, so it has to be settled first.
    const std::string file = c.file.empty() ? dir.File("list.txt") : c.file;
    if (c.file.empty()) WriteFile(file, c.contents);
    std::vector<std::string> arguments{"--list", file};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const RedirectedRun run = RunCommand({arguments, printer});
    EXPECT_EQ(run.exit.code, c.status) << c.name;
    // The whole of standard error is compared. A case that expects a second line therefore carries
    // the newline and the "labels: " prefix of that line in its own reason.
    EXPECT_EQ(run.error, "labels: " + file + c.line_and_reason + "\n") << c.name;
    EXPECT_EQ(run.output, "") << c.name;
    // The faulty line often comes after good labels, as in the kana case with sixteen before it.
    // An empty printer shows that the list is checked to its end before the first label is sent.
    EXPECT_EQ(ReadFile(printer), "") << c.name;
  }
}

TEST(ListMode, TheSameBytesAsTheDialogueForTheSameLabels) {
  const std::vector<Lines> labels{
      {"ACME Widgets Ltd", "", "Unit 7, Dock Road", "Springfield"},
      {std::string(79, 'w'), "Caf\x82 \xAB", "", ""},
      {"M\x81ller", "\x9C 3", "x", "y"},
  };
  // Two blanks; each label printed, printed again, not a third time.
  std::string replies = "2\r";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // The four lines are answered one by one, empty ones with a bare carriage return. Then y
    // prints, y prints again and n declines a third copy; the last reply says whether another
    // label follows. This matches --copies 2 in the list run.
    for (const std::string& line : labels[i]) replies += line + "\r";
    replies += "y\ry\rn\r";
    replies += i + 1 < labels.size() ? "y\r" : "n\r";
  }
  // The same labels as UTF-8 CSV. The first quotes a field for its comma, and the second leaves
  // out its two empty trailing fields, which must come out as the empty lines the dialogue was
  // given.
  const std::string list = "ACME Widgets Ltd,,\"Unit 7, Dock Road\",Springfield\n" +
                           std::string(79, 'w') + ",Café ½\nMüller,£ 3,x,y\n";

  TempDir dir;
  const std::string dialogue_printer = dir.Printer("dialogue.prn");
  const RedirectedRun dialogue = RunRedirected(replies, {{"LABELS_PRINTER", dialogue_printer}});
  ASSERT_EQ(dialogue.exit.code, 0) << dialogue.error;

  WriteFile(dir.File("list.csv"), list);
  const std::string list_printer = dir.Printer("list.prn");
  const RedirectedRun run = RunCommand(
      {{"--list", dir.File("list.csv"), "--csv", "--blanks", "2", "--copies", "2"}, list_printer});
  ASSERT_EQ(run.exit.code, 0) << run.error;
  EXPECT_EQ(ReadFile(list_printer), ReadFile(dialogue_printer));
  // Equal files could still be equally wrong, so the start is checked on its own: two blank
  // labels, then the first name.
  EXPECT_TRUE(ReadFile(list_printer).starts_with(kBlankLabel + kBlankLabel + "ACME"));
}

// Twenty labels of different lengths, and their fault-free stream.
struct NumberedList {
  std::string text;
  std::vector<Lines> labels;
  NumberedList() {
    for (int i = 1; i <= 20; ++i) {
      // Label i carries i asterisks, so the labels differ in length and a wrong label count cannot
      // pass by landing on a regular offset.
      const Lines lines{"Name " + std::to_string(i), std::string(static_cast<std::size_t>(i), '*'),
                        "Town", ""};
      labels.push_back(lines);
      text += lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n\n";
    }
  }
  // Byte offset just past the first k labels in the fault-free stream. k may be at most 20, the
  // number of labels.
  std::size_t EndOf(std::uint64_t k) const {
    return Stream({labels.begin(), labels.begin() + static_cast<std::ptrdiff_t>(k)}).size();
  }
};

TEST(ListMode, AFaultAtLabelKAndTheSkipRunCompleteTheStream) {
  const NumberedList list;
  const std::string whole = Stream(list.labels);
  // The limit is the largest size the printer file may reach, so it sets the byte at which writing
  // fails. The last value withholds a single byte: label 20 is then incomplete, and the hint must
  // say 19.
  for (rlim_t limit : {rlim_t{25}, rlim_t{26}, rlim_t{300}, rlim_t{512}, rlim_t{whole.size() - 1}}) {
    TempDir dir;
    WriteFile(dir.File("list.txt"), list.text);
    const std::string printer = dir.Printer();
    const RedirectedRun broken = RunCommand({{"--list", dir.File("list.txt")}, printer, "", limit});
    EXPECT_EQ(broken.exit.code, 57) << broken.error;
    const std::string printed = ReadFile(printer);
    // The bytes up to the limit are on the printer, even where they end inside a label. That
    // partial label is the one the message says may be cut short.
    EXPECT_EQ(printed, whole.substr(0, limit));
    const std::vector<std::string> rest = ContinuationOf(broken.error);
    // SkipOf needs a command to read, so the test stops here if the message held none.
    ASSERT_FALSE(rest.empty()) << broken.error;
    const std::uint64_t k = SkipOf(rest);
    // The full message is rebuilt from k. With k at 0 the command has no --skip, since the
    // continuation is then the whole list.
    EXPECT_EQ(broken.error,
              "labels: printer " + printer + ": Device I/O error: File too large after " + std::to_string(k) +
                  " of 20 labels; label " + std::to_string(k + 1) +
                  " may be cut short. Go on with: LABELS_PRINTER=" + printer + " labels --list " +
                  dir.File("list.txt") +
                  (k > 0 ? " --skip " + std::to_string(k) : "") + "\n");
    // These two bounds leave one possible k: the number of labels that arrived whole. A smaller k
    // would repeat a finished label, and a larger one would lose the label that was cut.
    EXPECT_LE(list.EndOf(k), printed.size());
    EXPECT_LT(printed.size(), list.EndOf(k + 1));

    const std::string next = dir.Printer("next.prn");
    const RedirectedRun go_on = RunCommand({rest, next});
    EXPECT_EQ(go_on.exit.code, 0) << go_on.error;
    // The continuation prints the cut label again in full, so the joined stream takes the first
    // run only up to the end of label k and leaves its partial bytes out.
    EXPECT_EQ(whole.substr(0, list.EndOf(k)) + ReadFile(next), whole) << limit;
  }
}

// The printer is a FIFO that the test reads; the signal comes once the
// program is blocked on it with labels still to print.
TEST(ListMode, ASignalStopsTheRunWithTheSameHint) {
  for (int number : {SIGINT, SIGTERM}) {
    TempDir dir;
    std::string text;
    std::string whole;
    for (int i = 1; i <= 5000; ++i) {
      const Lines lines{"Label " + std::to_string(i), "Street", "Town", ""};
      text += lines[0] + "\nStreet\nTown\n\n";
      whole += LabelBytes(lines);
    }
    WriteFile(dir.File("list.txt"), text);
    const std::string fifo = dir.File("printer.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A non-blocking open for reading succeeds on a FIFO that has no writer yet. A blocking one
    // would wait here for the program, which is started further down.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int error = open(dir.File("stderr").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const pid_t child = fork();
    if (child == 0) {
      // dup2 leaves descriptor 2 without the close-on-exec flag, so it survives into the program
      // while the original descriptor closes there.
      dup2(error, 2);
      ExecProgram({{"LABELS_PRINTER", fifo}}, {"--list", dir.File("list.txt")});
    }
    close(error);
    // A first read, then none until the pipe is full and the program
    // waits for room; then the signal, and the rest drained.
    std::string got;
    char buffer[4096];
    // Returns what read returned, so that the drain loop can tell the end of the stream (0) from
    // data. A negative result, such as no data at the moment, adds nothing to got.
    const auto take = [&] {
      const ssize_t n = read(reader, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
      return n;
    };
    pollfd ready{reader, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 10000), 1);
    take();
    // Time for the program to refill the pipe and block in a write, so that the signal meets it
    // with labels left to print.
    usleep(300000);
    kill(child, number);
    // The count of idle polls is not reset by data, so the loop gives up after about ten seconds
    // of silence in total (1000 polls of 10 ms) if the program does not close the FIFO.
    for (int idle = 0; idle < 1000;) {
      pollfd more{reader, POLLIN, 0};
      if (poll(&more, 1, 10) <= 0) {
        ++idle;
        continue;
      }
      if (take() == 0) break;  // the program closed the printer
    }
    close(reader);
    const Exit exit = WaitProcess(child);
    // The shell's convention for a signal: 130 for SIGINT, 143 for SIGTERM.
    EXPECT_EQ(exit.code, 128 + number);
    const std::string message = ReadFile(dir.File("stderr"));
    EXPECT_TRUE(message.starts_with(std::string("labels: stopped by ") +
                                    (number == SIGINT ? "SIGINT" : "SIGTERM") + " after "))
        << message;
    EXPECT_EQ(got, whole.substr(0, got.size()));
    const std::uint64_t k = SkipOf(ContinuationOf(message));
    ASSERT_GT(k, 0u) << message;
    // Less than the whole stream proves that the signal cut the run short; a run that had finished
    // first would make the other checks meaningless.
    EXPECT_LT(got.size(), whole.size());
    // Labels the FIFO's reader had not read when the run stopped may be
    // named as missing; the hint never counts one that did not arrive.
    EXPECT_NE(message.find(" of 5000 labels; label " + std::to_string(k + 1) + " may be cut short"),
              std::string::npos)
        << message;
    // The labels counted in the hint must lie within the bytes read. More may have arrived than it
    // counts, so this is a lower bound and not an equality.
    EXPECT_GE(got.size(), EndOfLabel(whole, k)) << message;
  }
}

TEST(ListMode, ProgressOnATerminalThenTheClosingLine) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "Some Name\nSome Street\nSome Town\n\n";
  WriteFile(dir.File("list.txt"), text);
  const std::string printer = dir.Printer();
  PtySession pty({{"LABELS_PRINTER", printer}}, 25, 80, std::nullopt, std::nullopt,
                 {"--list", dir.File("list.txt")});
  const Exit exit = pty.WaitExit();
  pty.Settle(50);
  EXPECT_EQ(exit.code, 0);
  const std::string& shown = pty.raw();
  EXPECT_TRUE(shown.starts_with("\rlabel 1 of 3000")) << shown;
  // The progress line is covered with blanks before the closing line.
  const std::string closing = "3000 labels printed to " + printer + "\r\n";
  ASSERT_TRUE(shown.ends_with(closing)) << shown;
  const std::string before = shown.substr(0, shown.size() - closing.size());
  // The text before the closing line ends in carriage return, blanks, carriage return. Starting
  // the search at size - 2 passes over the final one and finds the one before the blanks; the
  // blanks number size - erase - 2, the two returns not counted.
  const std::size_t erase = before.rfind('\r', before.size() - 2);
  EXPECT_EQ(before.substr(erase), "\r" + std::string(before.size() - erase - 2, ' ') + "\r");
  // The blanks must cover at least the 15 characters of the first progress line, or remains of it
  // would show beside a shorter closing line.
  EXPECT_GE(before.size() - erase - 2, std::string("label 1 of 3000").size());
  EXPECT_EQ(shown.find('\x1b'), std::string::npos);
  EXPECT_TRUE(pty.ModeRestored());
  EXPECT_EQ(ReadFile(printer).size(), 3000 * LabelBytes({"Some Name", "Some Street", "Some Town", ""}).size());
}

TEST(ListMode, PreviewShowsTheStockAndLeavesThePrinterAlone) {
  TempDir dir;
  const std::string printer = dir.File("never-made.prn");  // opening it would fail
  const RedirectedRun run =
      RunCommand({{"--list", kLists + "/addresses.csv", "--csv", "--header", "--preview"}, printer});
  EXPECT_EQ(run.exit.code, 0) << run.error;
  EXPECT_EQ(run.error, "");
  std::string rule;
  // The rule character takes several bytes in UTF-8, so it is appended 80 times as a string; a
  // std::string fill takes a single char.
  for (int i = 0; i < 80; ++i) rule += "─";
  // The preview is UTF-8, not the printer's code page. A label takes six rows: its four lines,
  // empty ones included, and two more. The second label has three lines of text and so is followed
  // by three empty rows, the third has two and is followed by four. The rule stands between labels
  // and not after the last.
  EXPECT_EQ(run.output, "Smith, John\n12 \"Old\" Road\nLondon\nSW1A 1AA\n\n\n" + rule +
                            "\nJosé Müller\nStraße 5\nMünchen\n\n\n\n" + rule +
                            "\nCafé ½ Price\n£ 3\n\n\n\n\n");
  EXPECT_FALSE(std::filesystem::exists(printer));
}

// Standard output is the preview's product: a full disk is a failure, a
// reader that left ends the run as SIGPIPE would, without a line.
TEST(ListMode, APreviewThatCannotBeWrittenIsNoSuccess) {
  struct Case {
    const char* name;
    int status;
    std::string error;
  };
  const Case cases[] = {
      {"/dev/full", 74, "labels: standard output: No space left on device\n"},
      {"a pipe without reader", 128 + SIGPIPE, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    int output = -1;
    if (std::string_view(c.name) == "/dev/full") {
      output = open(c.name, O_WRONLY | O_CLOEXEC);
    } else {
      int ends[2];
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
      // With the read end closed before the program starts, its first write to the pipe already
      // finds no reader, so the outcome does not depend on timing.
      close(ends[0]);
      output = ends[1];
    }
    ASSERT_GE(output, 0);
    const int error = open(dir.File("stderr").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const pid_t child = fork();
    if (child == 0) {
      dup2(output, 1);
      dup2(error, 2);
      ExecProgram({{"LABELS_PRINTER", dir.File("never-made.prn")}},
                  {"--list", kLists + "/addresses.txt", "--preview"});
    }
    close(output);
    close(error);
    const Exit exit = WaitProcess(child);
    EXPECT_EQ(exit.code, c.status) << c.name;
    EXPECT_EQ(ReadFile(dir.File("stderr")), c.error) << c.name;
  }
}

// "3 labels printed" only once the print server has taken every byte and
// closed; one that stays open past the limit is left without an error.
TEST(ListMode, APrintServerThatLosesTheEndIsNoSuccess) {
  struct Case {
    const char* name;
    std::size_t taken;
    bool stays_open;
    int status;
  };
  constexpr std::size_t kEverything = fakes::BackgroundServer::kEverything;
  const Case cases[] = {
      {"takes everything", kEverything, false, 0},
      {"closes having taken nothing", 0, false, 57},
      {"closes having taken 10 bytes", 10, false, 57},
      {"stays open past the limit", kEverything, true, 0},
  };
  const std::vector<std::string> list{"--list", kLists + "/addresses.txt"};
  TempDir dir;
  const std::string capture = dir.Printer();
  // A run into a plain file gives the stream the server should receive, so the socket cases
  // compare transports and not label layout.
  ASSERT_EQ(RunCommand({list, capture}).exit.code, 0);
  const std::string stream = ReadFile(capture);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::LoopbackListener listener(fakes::Loopback::V4);
    fakes::BackgroundServer server(listener, c.taken, c.stays_open);
    // The short limit keeps the case where the server stays open from holding up the test. That
    // server has taken every byte, so passing the limit still counts as success.
    const RedirectedRun run = RunCommand(
        {list, listener.Uri(), "", std::nullopt, {{"LABELS_PRINTER_TIMEOUT", "0.3"}}});
    EXPECT_EQ(run.exit.code, c.status) << run.error;
    // substr cuts its count at the end of the string, so one expression covers both partial and
    // complete takers.
    EXPECT_EQ(server.Received(), stream.substr(0, c.taken));
    if (c.status == 0) {
      EXPECT_EQ(run.error, "3 labels printed to " + listener.Uri() + "\n");
      continue;
    }
    // With or without the system's word for the reset, as it came.
    EXPECT_TRUE(run.error.starts_with("labels: printer " + listener.Uri() +
                                      ": Device I/O error: the server closed before taking "
                                      "every byte"))
        << run.error;
    // Nothing the server read whole can be vouched for: the hint starts
    // again from the first label.
    EXPECT_TRUE(run.error.ends_with(" after 0 of 3 labels; label 1 may be cut short and the ones "
                                    "after it up to label 3 missing. Go on with: LABELS_PRINTER=" +
                                    listener.Uri() + " labels --list " + kLists + "/addresses.txt\n"))
        << run.error;
  }
}

#ifdef LABELS_WITH_CUPS
TEST(ListModeSpooler, ACupsQueueGetsTheWholeListAsOneJob) {
  if (const std::optional<std::string> why = fakes::PrivateCupsd::WhyNot()) {
    GTEST_SKIP() << "no private CUPS scheduler: " << *why;
  }
  fakes::PrivateCupsd cupsd({"Labels", "Rejecting"});
  // The queue exists but refuses jobs, so the second run meets a refusal and not an unknown
  // printer.
  cupsd.Admin({"cupsreject", "Rejecting"});
  TempDir dir;
  const std::string capture = dir.Printer();
  const std::vector<std::string> list{"--list", kLists + "/addresses.txt", "--blanks", "1"};
  ASSERT_EQ(RunCommand({list, capture}).exit.code, 0);
  // CUPS_SERVER sends the client library to the private scheduler's socket, and HOME keeps it away
  // from the settings in the user's own .cups directory.
  const Environment scheduler{{"CUPS_SERVER", cupsd.Socket()}, {"HOME", cupsd.root()}};

  const RedirectedRun run = RunCommand({list, "cups:Labels", "", std::nullopt, scheduler});
  EXPECT_EQ(run.exit.code, 0) << run.error;
  EXPECT_EQ(run.error, "1 blank label and 3 labels printed to cups:Labels\n");
  // The scheduler handles the job on its own after accepting it, so the captured output may come
  // later than the program's exit and has to be waited for.
  EXPECT_TRUE(cupsd.WaitCaptured("Labels", ReadFile(capture))) << cupsd.Captured("Labels");
  EXPECT_EQ(cupsd.Jobs("Labels"), 1u);

  // The one job fails: none of the list is printed, so it starts again.
  const RedirectedRun refused = RunCommand({list, "cups:Rejecting", "", std::nullopt, scheduler});
  EXPECT_EQ(refused.exit.code, 24) << refused.error;
  EXPECT_TRUE(refused.error.starts_with("labels: printer cups:Rejecting: Device timeout"))
      << refused.error;
  EXPECT_TRUE(refused.error.ends_with("; nothing of the list was printed; start again with: "
                                      "LABELS_PRINTER=cups:Rejecting labels --list " + kLists + "/addresses.txt --blanks 1\n"))
      << refused.error;
  EXPECT_EQ(cupsd.Jobs("Rejecting"), 0u);
}

// A list of far more printer bytes than the printer holds in memory.
TEST(ListModeSpooler, AVeryLongListIsStillOneJob) {
  if (const std::optional<std::string> why = fakes::PrivateCupsd::WhyNot()) {
    GTEST_SKIP() << "no private CUPS scheduler: " << *why;
  }
  fakes::PrivateCupsd cupsd({"Labels"});
  TempDir dir;
  std::string labels;
  for (int i = 0; i < 60000; ++i) {
    labels += "Customer " + std::to_string(i) + "\n1 Long Road\nTown\nPost code\n\n";
  }
  WriteFile(dir.File("list.txt"), labels);
  const std::string capture = dir.Printer();
  const std::vector<std::string> list{"--list", dir.File("list.txt")};
  ASSERT_EQ(RunCommand({list, capture}).exit.code, 0);
  // Makes sure the list is large enough for the test to mean something: 2u << 20 is 2 MiB, or
  // 2,097,152 bytes.
  ASSERT_GT(ReadFile(capture).size(), 2u << 20);

  const RedirectedRun run = RunCommand(
      {list, "cups:Labels", "", std::nullopt, {{"CUPS_SERVER", cupsd.Socket()}, {"HOME", cupsd.root()}}});
  EXPECT_EQ(run.exit.code, 0) << run.error;
  // A failure reports the captured size and not the contents, which run to megabytes.
  EXPECT_TRUE(cupsd.WaitCaptured("Labels", ReadFile(capture))) << cupsd.Captured("Labels").size();
  EXPECT_EQ(cupsd.Jobs("Labels"), 1u);
}
#endif

}  // namespace
// ------------------------------------------------ what the printer really got

// A list whose printer takes part of it and goes away, or stops: the hint
// never counts a label that did not arrive whole, and what arrived joined
// to the continuation run is the fault-free stream, byte for byte (it may
// repeat a label, never lack one).
class LostBytes : public ::testing::Test {
 protected:
  static constexpr int kLabels = 6000;  // about 180 KB, more than a pipe holds

  // Writes the list and builds its fault-free stream side by side from the same lines; the two
  // must change together, since the checks take offsets in whole_ as label ends.
  void SetUp() override {
    std::string text;
    for (int i = 1; i <= kLabels; ++i) {
      text += "Label " + std::to_string(i) + "\nStreet\nTown\n\n";
      whole_ += LabelBytes({"Label " + std::to_string(i), "Street", "Town", ""});
    }
    WriteFile(list_, text);
  }

  // The run's line on standard error, what arrived, and its status.
  void ExpectContinuationCompletes(const RedirectedRun& run, const std::string& arrived) {
    SCOPED_TRACE(run.error);
    // Bytes that differ from the stream's start would make label offsets in it meaningless, so
    // this is settled before k is used.
    ASSERT_EQ(arrived, whole_.substr(0, arrived.size())) << "what arrived is the stream's start";
    const std::uint64_t k = SkipOf(ContinuationOf(run.error));
    ASSERT_NE(run.error.find(" labels --list " + list_), std::string::npos);
    ASSERT_LE(EndOfLabel(whole_, k), arrived.size()) << "the hint counts only labels that arrived";
    std::vector<std::string> rest{"--list", list_};
    // The rerun is built from k alone. Other options in the hint, such as --stream, are not
    // carried over, as the labels' bytes are expected to be the same without them.
    if (k > 0) rest.insert(rest.end(), {"--skip", std::to_string(k)});
    const std::string capture = dir_.Printer();
    ASSERT_EQ(RunCommand({rest, capture}).exit.code, 0);
    // EXPECT_TRUE on the comparison keeps a failure from printing two strings of about 180 KB.
    EXPECT_TRUE(whole_.substr(0, EndOfLabel(whole_, k)) + ReadFile(capture) == whole_)
        << "the continuation joined to what arrived is the whole stream";
  }

  // The run into a FIFO whose reader waits for the pipe to fill, reads
  // 100,000 bytes and a few, and leaves; the run and what it read.
  std::pair<RedirectedRun, std::string> RunToAFifoReaderThatLeaves(std::vector<std::string> arguments) {
    const std::string fifo = dir_.File("printer.fifo");
    // GoogleTest's ASSERT macros need a function that returns void; this one returns a pair, so
    // setup failures are thrown.
    if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader < 0) throw std::runtime_error("open the FIFO");
    // The program blocks on the full FIFO until someone reads, so it runs on another thread while
    // this one plays the reader. The lambda holds references to arguments and fifo, which stay
    // alive until get() below has waited for it.
    std::future<RedirectedRun> running =
        std::async(std::launch::async, [&] { return RunCommand({arguments, fifo}); });
    usleep(300000);  // the pipe fills and the program waits for room
    std::string arrived;
    char buffer[1000];
    while (arrived.size() < 100000) {
      pollfd ready{reader, POLLIN, 0};
      if (poll(&ready, 1, 5000) <= 0) break;
      // The cap keeps the total at 100,007 bytes or less: with 99,500 read it asks for at most 507
      // more, with 99,000 read for a full 1000.
      const ssize_t n = read(reader, buffer, std::min<std::size_t>(sizeof buffer, 100000 - arrived.size() + 7));
      if (n <= 0) break;
      arrived.append(buffer, static_cast<std::size_t>(n));
    }
    // Closing the last read end discards what is still in the pipe, and the program's next write
    // fails. Bytes it had written successfully are lost this way, and the hint must not count
    // them.
    close(reader);
    return {running.get(), arrived};
  }

  // dir_ must stay declared before list_, whose initializer uses it; members are initialized in
  // the order of their declaration.
  TempDir dir_;
  std::string list_ = dir_.File("list.txt");
  std::string whole_;
};

TEST_F(LostBytes, AServerThatReadsSomeAndGoesAway) {
  struct Case {
    const char* name;
    std::size_t taken;
    int pause_ms;  // between reads of 512 bytes: a slow server
  };
  const Case cases[] = {
      {"reads 25600 bytes and closes", 25600, 0},
      {"reads slowly, then resets", 20000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A small receive buffer limits how much the kernel accepts on the server's behalf, so a good
    // part of the list is still unsent when the server goes away.
    fakes::LoopbackListener listener(fakes::Loopback::V4, /*receive_buffer=*/4096);
    std::future<std::string> received = std::async(std::launch::async, [&] {
      std::string bytes;
      while (bytes.size() < c.taken) {
        // The request shrinks at the end so that the server takes no more than c.taken bytes:
        // 20000 is 39 full reads of 512 and one of 32. An empty result ends the loop early.
        const std::string got = listener.Read(std::min<std::size_t>(512, c.taken - bytes.size()), 5000);
        if (got.empty()) break;
        bytes += got;
        if (c.pause_ms > 0) usleep(static_cast<useconds_t>(c.pause_ms) * 1000);
      }
      listener.CloseConnection();  // bytes unread: a reset
      return bytes;
    });
    const RedirectedRun run = RunCommand({{"--list", list_}, listener.Uri()});
    // The server thread refers to listener and c, so it is joined inside the round, and the bytes
    // it read become the record of what arrived.
    const std::string arrived = received.get();
    EXPECT_EQ(run.exit.code, 57) << run.error;
    EXPECT_TRUE(run.error.starts_with("labels: printer " + listener.Uri() +
                                      ": Device I/O error: the server closed before taking every byte"))
        << run.error;
    ExpectContinuationCompletes(run, arrived);
  }
}

// The printer's not-ready limit is the printer's: a server that accepts
// and never reads is a Device timeout, however much the kernel queued.
TEST_F(LostBytes, AServerThatNeverReadsIsADeviceTimeout) {
  fakes::LoopbackListener listener(fakes::Loopback::V4, /*receive_buffer=*/4096);
  // Nothing reads from the listener while the program runs. It can hand over no more than the
  // socket buffers hold, then waits for room until its limit of 0.3 passes.
  const RedirectedRun run =
      RunCommand({{"--list", list_}, listener.Uri(), "", std::nullopt, {{"LABELS_PRINTER_TIMEOUT", "0.3"}}});
  EXPECT_EQ(run.exit.code, 24) << run.error;
  EXPECT_TRUE(run.error.starts_with("labels: printer " + listener.Uri() + ": Device timeout"))
      << run.error;
  // What it acknowledged it holds; it reads it only now.
  ExpectContinuationCompletes(run, listener.Read(std::string::npos, 300));
}

// The reader of a FIFO reads once the pipe has filled, then leaves in the
// middle of a label: what it had not read is not printed.
TEST_F(LostBytes, AFifoReaderThatLeavesInsideALabel) {
  const auto [run, arrived] = RunToAFifoReaderThatLeaves({"--list", list_});
  EXPECT_EQ(run.exit.code, 57) << run.error;
  EXPECT_NE(run.error.find(": Device I/O error: reader left after "), std::string::npos) << run.error;
  // Part of the list must be missing for the continuation to have work; a reader that got
  // everything would not test the hint.
  EXPECT_LT(arrived.size(), whole_.size());
  ExpectContinuationCompletes(run, arrived);
}

// A stream flushes each label, yet a reader that leaves still takes the
// pipe's unread bytes with it: the hint counts only what it read.
TEST_F(LostBytes, AStreamToAFifoReaderThatLeaves) {
  const auto [run, arrived] = RunToAFifoReaderThatLeaves({"--list", list_, "--stream"});
  EXPECT_EQ(run.exit.code, 57) << run.error;
  // The hint must repeat --stream, so that the pasted command goes on in the mode of the run that
  // stopped.
  EXPECT_NE(run.error.find(" --stream"), std::string::npos) << run.error;
  EXPECT_LT(arrived.size(), whole_.size());
  ExpectContinuationCompletes(run, arrived);
}

}  // namespace labels::e2e
