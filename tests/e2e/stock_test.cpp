// The list mode on the stock as it is: the printer's code page, the
// labels' size and place across the stock, alignment, serial printers.

#include <algorithm>

#include "e2e/harness.h"
#include "e2e/list_commands.h"
#include "fakes/private_cupsd.h"

namespace labels::e2e {
namespace {

// Runs the labels command once or more per test and compares its exit status, its messages and the
// bytes in a capture file or on a pseudo-terminal with text written out by hand. A test writes a
// list into its own TempDir or takes one from kLists, builds the arguments, passes them to
// RunCommand and then reads the printer back. Expected layouts are put together with Padded and
// PrinterLines, and EndOfRows finds row boundaries in a finished stream. SerialLine takes the
// capture file's place for serial printers, and a private CUPS scheduler supplies the queues for
// the printer listing.
const std::string kEuropean = kLists + "/european.txt";

// Pads with spaces up to the column but never cuts: the max keeps a text that is already longer
// whole. Padded("Ann", 40) + "Bob" puts Bob right after 40 columns. The size is counted in bytes,
// so the text has to be ASCII.
std::string Padded(std::string text, std::size_t column) {
  text.resize(std::max(text.size(), column), ' ');
  return text;
}

// Printer lines, each ended CR LF.
std::string PrinterLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// One layout to print. The lines hold an entry for each printer line, the empty ones at the foot
// of a label too, so two rows at a pitch of six need twelve entries.
struct StockCase {
  const char* name;
  std::string list;
  std::vector<std::string> options;
  std::vector<std::string> lines;  // what the printer gets
};

// Labels side by side, filled left to right and row by row; the last row
// may be short; a label's lines end where its text does.
TEST(Stock, RowsAsTheyArePrinted) {
  // Three labels of two, one and three lines. The uneven heights matter: where Bob has no second
  // line, the gap before C Road must still span his place.
  const std::string three = "Ann\nA Street\n\nBob\n\nCid\nC Road\nC Town\n";
  // Without --width the places are 40 columns for two across and 26 for three, as 80 shared out in
  // whole columns gives. In the margin case A Street is padded to 52, its own 26 and Bob's 26, and
  // the margin of 2 comes before that. Lines without text stay empty, without even the margin.
  const StockCase cases[] = {
      {"two across, the last row short", three, {"--across", "2"},
       {Padded("Ann", 40) + "Bob", "A Street", "", "", "", "", "Cid", "C Road", "C Town", "", "", ""}},
      {"three across with a margin", three + "\nDee\n", {"--across", "3", "--margin", "2"},
       {"  " + Padded("Ann", 26) + Padded("Bob", 26) + "Cid", "  " + Padded("A Street", 52) + "C Road",
        "  " + std::string(52, ' ') + "C Town", "", "", "", "  Dee", "", "", "", "", ""}},
      {"three across of a given width", three, {"--across", "3", "--width", "12"},
       {Padded("Ann", 12) + Padded("Bob", 12) + "Cid", Padded("A Street", 24) + "C Road",
        std::string(24, ' ') + "C Town", "", "", ""}},
      {"a margin, one across", "Ann\n", {"--margin", "4"}, {"    Ann", "", "", "", "", ""}},
      {"nine-line pitch", "1\n2\n3\n4\n5\n6\n7\n\nBob\n", {"--pitch", "9"},
       {"1", "2", "3", "4", "5", "6", "7", "", "", "Bob", "", "", "", "", "", "", "", ""}},
      {"blank labels take places too", "Ann\n\nBob\n", {"--across", "2", "--blanks", "1"},
       {Padded("", 40) + "Ann", "", "", "", "", "", "Bob", "", "", "", "", ""}},
      {"copies side by side", "Ann\n", {"--across", "3", "--copies", "3"},
       {Padded("Ann", 26) + Padded("Ann", 26) + "Ann", "", "", "", "", ""}},
      {"a line that fills the label", std::string(80, 'w') + "\n", {}, {std::string(80, 'w'), "", "", "", "", ""}},
  };
  for (const StockCase& c : cases) {
    TempDir dir;
    WriteFile(dir.File("list.txt"), c.list);
    const std::string printer = dir.Printer();
    std::vector<std::string> arguments{"--list", dir.File("list.txt")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const RedirectedRun run = RunCommand({arguments, printer});
    EXPECT_EQ(run.exit.code, 0) << c.name << ": " << run.error;
    // The whole stream is compared, so a missing or extra empty line at the end fails too; it
    // would shift every label printed after it on real stock.
    EXPECT_EQ(ReadFile(printer), PrinterLines(c.lines)) << c.name;
  }
}

TEST(Stock, WhatALabelCannotHoldIsRefusedBeforeAnythingIsPrinted) {
  struct Case {
    std::string list;
    std::vector<std::string> options;
    // Starts right after the file name, because the path of the temporary directory differs from
    // run to run.
    std::string line_and_reason;
  };
  // In the width cases a good label comes first, so a program that checked each label only as it
  // printed it would leave "ok" at the printer. Its line and the empty one put the long line at 3.
  // The text limit is two lines less than the pitch: 4 at a pitch of 6, 7 at 9, and the line
  // reported is the first one over it.
  const Case cases[] = {
      {"ok\n\n" + std::string(27, 'x') + "\n", {"--across", "3"}, ":3: line has 27 characters; the label is 26 columns wide"},
      {"ok\n\n" + std::string(27, 'x') + "\n", {"--width", "26"}, ":3: line has 27 characters; the label is 26 columns wide"},
      {"1\n2\n3\n4\n5\n", {"--pitch", "6"}, ":5: a label has at most 4 lines (an empty line ends a label)"},
      {"1\n2\n3\n4\n5\n6\n7\n8\n", {"--pitch", "9"}, ":8: a label has at most 7 lines (an empty line ends a label)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string file = dir.File("list.txt");
    WriteFile(file, c.list);
    const std::string printer = dir.Printer();
    std::vector<std::string> arguments{"--list", file};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const RedirectedRun run = RunCommand({arguments, printer});
    EXPECT_EQ(run.exit.code, 65) << c.line_and_reason;
    EXPECT_EQ(run.error, "labels: " + file + c.line_and_reason + "\n");
    EXPECT_EQ(ReadFile(printer), "");
  }
}

TEST(Stock, AStockWiderThanAPrinterLineIsAUsageError) {
  TempDir dir;
  const RedirectedRun run = RunCommand(
      {{"--list", kLists + "/addresses.txt", "--across", "4", "--width", "60", "--margin", "20"}, dir.Printer()});
  // The columns are 20 + 4 × 60 = 260. The options are at fault here and not the list, hence
  // status 2 where a bad list gives 65.
  EXPECT_EQ(run.exit.code, 2);
  EXPECT_EQ(run.error,
            "labels: --margin 20 and --across 4 of --width 60 make 260 columns; a printer line holds at most "
            "255\nTry 'labels --help' for more information.\n");
}

// Where each row of a stream ends: after its pitch of lines.
std::size_t EndOfRows(const std::string& stream, std::size_t rows, std::size_t pitch) {
  // Steps over one CR LF per printer line, so the result is the offset of the next row's first
  // byte, and 0 for no rows. The stream must hold at least rows × pitch line ends, or the search
  // finds nothing to step over.
  std::size_t at = 0;
  for (std::size_t line = 0; line < rows * pitch; ++line) at = stream.find("\r\n", at) + 2;
  return at;
}

// A fault in the middle of a row: the hint starts again at that row's
// first label, and what it prints completes the stream byte for byte.
TEST(Stock, AFaultInARowAndTheSkipRunCompleteTheStream) {
  std::string list;
  // Label i carries i stars, so no two labels are alike and a label lost, repeated or put in the
  // wrong place changes the bytes. The longest, 20 stars, still fits the 26 columns of three
  // across.
  for (int i = 1; i <= 20; ++i) list += "Name " + std::to_string(i) + "\n" + std::string(static_cast<std::size_t>(i), '*') + "\n\n";
  const std::vector<std::string> stock{"--across", "3", "--pitch", "9"};
  TempDir whole_dir;
  WriteFile(whole_dir.File("list.txt"), list);
  std::vector<std::string> arguments{"--list", whole_dir.File("list.txt")};
  arguments.insert(arguments.end(), stock.begin(), stock.end());
  const std::string whole_printer = whole_dir.Printer();
  const RedirectedRun fine = RunCommand({arguments, whole_printer});
  ASSERT_EQ(fine.exit.code, 0) << fine.error;
  const std::string whole = ReadFile(whole_printer);
  // Twenty labels at three across make seven rows, the last with only labels 19 and 20.
  ASSERT_EQ(whole.size(), EndOfRows(whole, 7, 9));

  const std::size_t second_row = EndOfRows(whole, 1, 9);
  // The number of bytes the printer takes before it fails: 20 bytes into the second row, one byte
  // short of the end of the fourth, and one byte short of the whole stream. The rows complete by
  // then are 1, 3 and 6, so the hints should skip 3, 9 and 18 labels.
  for (rlim_t limit : {rlim_t{second_row + 20}, rlim_t{EndOfRows(whole, 4, 9) - 1}, rlim_t{whole.size() - 1}}) {
    TempDir dir;
    WriteFile(dir.File("list.txt"), list);
    const std::string printer = dir.Printer();
    std::vector<std::string> broken_arguments{"--list", dir.File("list.txt")};
    broken_arguments.insert(broken_arguments.end(), stock.begin(), stock.end());
    const RedirectedRun broken = RunCommand({broken_arguments, printer, "", limit});
    EXPECT_EQ(broken.exit.code, 57) << broken.error;
    const std::vector<std::string> rest = ContinuationOf(broken.error);
    // Fatal, since the skip count is read from these arguments next and they are run again below.
    ASSERT_FALSE(rest.empty()) << broken.error;
    const std::uint64_t k = SkipOf(rest);
    EXPECT_EQ(k % 3, 0u) << "a row's first label: " << broken.error;
    // In the short last row k is 18 and k + 3 would be 21, past the end of the list, so the
    // message names label 20 instead.
    const std::string last = k + 3 <= 20 ? std::to_string(k + 3) : "20";
    EXPECT_NE(broken.error.find("after " + std::to_string(k) + " of 20 labels; the row of labels " +
                                std::to_string(k + 1) + " to " + last + " may be cut short."),
              std::string::npos)
        << broken.error;
    // The end of the last complete row. The limit must lie at or after it and before the end of
    // the next row: a smaller k would print a complete row twice, a larger one would leave the
    // broken row out.
    const std::size_t kept = EndOfRows(whole, k / 3, 9);
    EXPECT_LE(kept, limit);
    EXPECT_GT(EndOfRows(whole, k / 3 + 1, 9), limit);

    const std::string next = dir.Printer("next.prn");
    const RedirectedRun go_on = RunCommand({rest, next});
    EXPECT_EQ(go_on.exit.code, 0) << go_on.error;
    // The part of the broken row that did reach the first file is dropped, because the second run
    // prints that row again from its first label.
    EXPECT_EQ(ReadFile(printer).substr(0, kept) + ReadFile(next), whole) << limit;
  }
}

TEST(Stock, ThePreviewDrawsTheRows) {
  TempDir dir;
  WriteFile(dir.File("list.txt"), "Ann\n\nBob\n\nCid\n");
  const RedirectedRun run =
      RunCommand({{"--list", dir.File("list.txt"), "--across", "2", "--pitch", "3", "--preview"}, dir.Printer()});
  EXPECT_EQ(run.exit.code, 0) << run.error;
  std::string rule;
  // The rule character takes several bytes in UTF-8, so the string is built by appending and not
  // with a fill character.
  for (int i = 0; i < 80; ++i) rule += "─";
  // The rule stands only between rows, not after the last, and preview lines end in LF alone.
  EXPECT_EQ(run.output, Padded("Ann", 40) + "Bob\n\n\n" + rule + "\nCid\n\n\n");
  EXPECT_EQ(ReadFile(dir.Printer()), "");
}

TEST(CodePages, EachTableGetsItsOwnBytes) {
  struct Case {
    std::string code_page;
    std::string last_line;  // "Price 5 €"
  };
  // A hex escape goes on for as long as hex digits follow, so the literals are split before
  // "benhavn" and "alves"; joined, the b or the a would be read as part of the byte.
  const std::vector<Lines> first_two{
      {"S\x9Bren \x92r\x9B", "\x9Dstergade 5", "2100 K\x9B" "benhavn \x9D", ""},
      {"Jo\xC6o Gon\x87" "alves", "Rua S\xC6o Tom\x82 3", "", ""},
  };
  for (const std::string code_page : {"850", "858"}) {
    TempDir dir;
    const std::string printer = dir.Printer();
    const RedirectedRun run = RunCommand({{"--list", kEuropean, "--codepage", code_page}, printer});
    // Code page 858 is 850 with the euro sign in place of one character, so the same list fails
    // with one and prints with the other. The column counts characters: in "Price 5 €" the euro
    // sign is the ninth.
    if (code_page == "850") {
      EXPECT_EQ(run.exit.code, 65);
      EXPECT_EQ(run.error, "labels: " + kEuropean + ":9:9: '€' has no code page 850 character\n"
                           "labels: --replace prints each character the printer lacks as its nearest form\n");
      EXPECT_EQ(ReadFile(printer), "");
      continue;
    }
    EXPECT_EQ(run.exit.code, 0) << run.error;
    std::vector<Lines> labels = first_two;
    labels.push_back({"\xE8\xA2runn \xEDr", "Price 5 \xD5", "", ""});
    EXPECT_EQ(ReadFile(printer), Stream(labels));
  }
}

// What a table lacks is replaced by its nearest form in that table, not
// in 437's.
TEST(CodePages, ReplacementWorksWithEachTable) {
  TempDir dir;
  const std::string printer = dir.Printer();
  const RedirectedRun run =
      RunCommand({{"--list", kEuropean, "--codepage", "850", "--replace"}, printer});
  EXPECT_EQ(run.exit.code, 0) << run.error;
  // The Icelandic letters keep their 850 bytes and only the euro sign becomes EUR. The count below
  // is of characters replaced, so it is 1 although three letters are printed for it.
  EXPECT_NE(ReadFile(printer).find("\xE8\xA2runn \xEDr\r\nPrice 5 EUR\r\n"), std::string::npos);
  EXPECT_NE(run.error.find("1 character replaced"), std::string::npos) << run.error;
}

TEST(CodePages, CodePage437RefusesWhatItLacksAndThePreviewShowsEachTable) {
  TempDir dir;
  const RedirectedRun refused = RunCommand({{"--list", kEuropean}, dir.Printer()});
  EXPECT_EQ(refused.exit.code, 65);
  EXPECT_TRUE(refused.error.starts_with("labels: " + kEuropean + ":1:2: 'ø' has no code page 437 character\n"))
      << refused.error;
  // The refusal does not end at the first bad character: one from the last label is reported in
  // the same run.
  EXPECT_NE(refused.error.find(":9:9: '€' has no code page 437 character\n"), std::string::npos) << refused.error;

  const RedirectedRun preview = RunCommand({{"--list", kEuropean, "--codepage", "858", "--preview"}, dir.Printer()});
  EXPECT_EQ(preview.exit.code, 0) << preview.error;
  // The preview is UTF-8 text whatever the code page, so it is compared with the letters
  // themselves and not with printer bytes.
  EXPECT_NE(preview.output.find("Søren Ærø\nØstergade 5\n2100 København Ø\n"), std::string::npos) << preview.output;
  EXPECT_NE(preview.output.find("Þórunn Ýr\nPrice 5 €\n"), std::string::npos) << preview.output;
}

// One row of test labels: each label's first and last column on its first
// line, its text lines numbered; the preview shows the same instead.
TEST(Alignment, ARowOfTestLabelsShowsTheEdges) {
  TempDir dir;
  const std::string printer = dir.Printer();
  const RedirectedRun run = RunCommand({{"--align", "--across", "2", "--width", "10", "--margin", "1"}, printer});
  EXPECT_EQ(run.exit.code, 0) << run.error;
  // A width of 10 is the digit, eight dashes and the bar, and the margin of 1 moves the whole row.
  // The numbers stop at 4, the text lines a pitch of 6 allows; the pitch of 4 below allows 2.
  EXPECT_EQ(ReadFile(printer), PrinterLines({" 1--------|1--------|", " 2         2", " 3         3",
                                             " 4         4", "", ""}));
  EXPECT_EQ(run.error, "2 labels printed to " + printer + "\n");

  const RedirectedRun preview = RunCommand({{"--align", "--pitch", "4", "--preview"}, printer});
  EXPECT_EQ(preview.exit.code, 0) << preview.error;
  EXPECT_EQ(preview.output, "1" + std::string(78, '-') + "|\n2\n\n\n");
}

// The scheduler's queues with their state and the default marked, beside
// whatever this machine has attached; and the printer a run would use.
TEST(Printers, TheQueuesOfAPrivateSchedulerAndThePrinterInUse) {
  if (const std::optional<std::string> why = fakes::PrivateCupsd::WhyNot()) {
    GTEST_SKIP() << "no private CUPS scheduler: " << *why;
  }
  fakes::PrivateCupsd cupsd({"Labels", "Office"});
  ASSERT_EQ(cupsd.Admin({"lpadmin", "-d", "Labels"}), 0);
  // Stopping a queue and refusing its jobs are separate states in CUPS, and the listing must show
  // both.
  ASSERT_EQ(cupsd.Admin({"cupsdisable", "Office"}), 0);
  ASSERT_EQ(cupsd.Admin({"cupsreject", "Office"}), 0);
  // HOME points into the scheduler's own directory because CUPS also reads a user's settings from
  // there, and those could name another default queue.
  const Environment scheduler{{"CUPS_SERVER", cupsd.Socket()}, {"HOME", cupsd.root()}};

  const RedirectedRun run = RunCommand({{"--printers"}, "cups:Labels", "", std::nullopt, scheduler});
  EXPECT_EQ(run.exit.code, 0) << run.error;
  EXPECT_EQ(run.error, "");
  // Finds the output line that starts with the value, whether it is the first line or a later one.
  // The space after the value keeps a longer name with the same start from matching. A missing
  // line gives an empty string, which fails the ends_with checks.
  const auto line_of = [&](const std::string& value) {
    const std::size_t at = run.output.find("\n" + value + " ");
    if (at == std::string::npos && !run.output.starts_with(value + " ")) return std::string();
    const std::size_t start = at == std::string::npos ? 0 : at + 1;
    return run.output.substr(start, run.output.find('\n', start) - start);
  };
  EXPECT_TRUE(line_of("cups:Labels").ends_with("  CUPS queue, idle, the default")) << run.output;
  EXPECT_TRUE(line_of("cups:Office").ends_with("  CUPS queue, stopped, not accepting jobs, paused")) << run.output;
  EXPECT_TRUE(run.output.ends_with("A run now prints to cups:Labels (LABELS_PRINTER).\n")) << run.output;
}

TEST(Printers, TheDefaultWhenLabelsPrinterIsNotSet) {
  Environment no_scheduler{{"CUPS_SERVER", "/nonexistent/cups.sock"}};
  const RedirectedRun run = RunCommand({{"--printers"}, "", "", std::nullopt, no_scheduler});
  // The machine running the test may have printers attached, so either status is allowed here; the
  // last check ties status 1 to the message that none was found.
  EXPECT_TRUE(run.exit.code == 0 || run.exit.code == 1) << run.exit.code;
  EXPECT_TRUE(run.output.ends_with("A run now prints to /dev/lp0 (the default; LABELS_PRINTER is not set).\n"))
      << run.output;
  EXPECT_EQ(run.exit.code == 1, run.output.starts_with("No printer found.\n")) << run.output;
}

// A pseudo-terminal whose slave stands for a serial printer's line.
class SerialLine {
 public:
  SerialLine() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    char name[128];
    // The order is fixed: the slave can be opened only after grantpt and unlockpt. O_NOCTTY keeps
    // the line from becoming the test's controlling terminal, where a hang-up would signal the
    // test.
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    path_ = name;
    // Held open, so that the line keeps its settings between the runs.
    line_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~SerialLine() {
    close(line_);
    close(master_);
  }
  const std::string& path() const { return path_; }
  // Terminal settings belong to the line and not to a descriptor, so a change the program makes
  // through the path is seen here.
  speed_t Speed() const {
    termios settings{};
    tcgetattr(line_, &settings);
    return cfgetospeed(&settings);
  }
  // What reached the line, waiting up to a second for the first byte.
  std::string Received() const {
    std::string bytes;
    pollfd request{master_, POLLIN, 0};
    char buffer[4096];
    // After the first read the wait drops to 100 ms, so a pause that long ends the collection. An
    // idle line costs the full second and gives an empty string. The bytes are taken off the line,
    // so a second call returns only what came later.
    for (int wait = 1000; poll(&request, 1, wait) > 0; wait = 100) {
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
  }

 private:
  int master_;
  int line_ = -1;
  std::string path_;
};

TEST(SerialPrinters, ABadSettingIsRefusedBeforeAnythingIsTouched) {
  SerialLine line;
  const speed_t before = line.Speed();
  const RedirectedRun run =
      RunCommand({{"--list", kLists + "/addresses.txt"}, "serial:" + line.path() + "?baud=9601+flow=soft"});
  EXPECT_EQ(run.exit.code, 2);
  EXPECT_EQ(run.error, "labels: LABELS_PRINTER: baud '9601' is not a standard rate such as 9600\n");
  // The flow setting in the same address is valid; the unchanged speed and the silent line show
  // that the settings are checked before the line is used.
  EXPECT_EQ(line.Speed(), before);
  EXPECT_EQ(line.Received(), "");
}

TEST(SerialPrinters, AListReachesTheLineAtItsSpeedAndTheLineIsPutBack) {
  SerialLine line;
  const speed_t before = line.Speed();
  // If the line already ran at 4800, finding the old speed after the run would not show that
  // anything was put back.
  ASSERT_NE(before, static_cast<speed_t>(B4800));
  const std::string printer = "serial:" + line.path() + "?baud=4800+bits=8+parity=none+flow=soft";
  const RedirectedRun run = RunCommand({{"--list", kLists + "/addresses.txt"}, printer});
  EXPECT_EQ(run.exit.code, 0) << run.error;
  EXPECT_EQ(run.error, "3 labels printed to " + printer + "\n");
  // A new pseudo-terminal on Linux turns LF into CR LF on output, which would make each line end
  // CR CR LF. The bytes match only if the program switches that off while it prints.
  EXPECT_EQ(line.Received(), Stream({
                                 {"ACME Widgets Ltd", "12 High Street", "Springfield", ""},
                                 {"Jos\x82 M\x81ller", "Stra\xE1" "e 5", "", ""},
                                 {"  Caf\x82, \xAB price  ", "\x9C 3", "", ""},
                             }));
  EXPECT_EQ(line.Speed(), before);
}

}  // namespace
}  // namespace labels::e2e
