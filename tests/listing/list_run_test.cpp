/*
 * Runs PrintList, StreamList and PreviewList against in-memory printers and sinks and compares
 * exact bytes, exit statuses and messages. ListRun drives a list whose length is known, while
 * StreamRun hands labels over one at a time. Both hold the request, the fake printer and the sink,
 * so a test sets up the fault it wants before calling Go and inspects the members afterwards. The
 * expected streams come from BlankLabelBytes and LabelBytes, which build label bytes without the
 * code under test. Most fault tests then rest on byte offsets into such a stream, so the lengths
 * of the sample labels matter to them.
 */
#include "listing/list_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

#include "fakes/fake_parts.h"
#include "system/signals.h"

namespace labels::listing {
namespace {

using devices::DeviceStatus;

constexpr std::string_view kEmptyLine = "\r\n";

// Labels held in memory.
class Labels : public LabelSource {
 public:
  Labels(std::vector<ListLabel> labels) : labels_(std::move(labels)) {}  // NOLINT: as a list
  std::uint64_t size() const override { return labels_.size(); }
  void ForEach(const std::function<void(const ListLabel&)>& take) const override {
    for (const ListLabel& label : labels_) take(label);
  }

 private:
  std::vector<ListLabel> labels_;
};

// Text is appended, so text_ holds all the messages of a run in the order they were written, and a
// comparison with it also catches a surplus message.
struct RecordingSink : TextSink {
  void Write(std::string_view text) override { text_ += text; }
  std::string text_;
};

// A blank label is six empty lines of two bytes, 12 bytes in all. Fault offsets further down, such
// as 12 + 5, are counted from this size.
std::string BlankLabelBytes() {
  std::string out;
  for (int i = 0; i < 6; ++i) out += kEmptyLine;
  return out;
}

// The label's own lines are followed by two empty ones, so a label of four lines takes up six, as
// many as a blank one. The first sample label comes to 10 + 12 + 13 + 7 + 4 = 46 bytes.
std::string LabelBytes(const ListLabel& label) {
  std::string out;
  for (const std::string& line : label.lines) out += line + "\r\n";
  return out + "\r\n\r\n";
}

// These labels print as 46, 16 and 14 bytes. The fault and signal offsets in the tests below are
// chosen for these lengths, so changing a text here can move a fault into another label and change
// the expected hints.
const std::vector<ListLabel> kLabels{
    {{"ACME Ltd", "12 High St", "Springfield", "40213"}},
    {{"Jos\x82", "", "", ""}},
    {{"B", "C", "", ""}},
};

// One run of PrintList with all it touches. Faults are set on printer between construction and Go,
// because Go prints the whole list at once.
struct ListRun {
  options::ListRequest request;
  fakes::FakePrinter printer;
  RecordingSink messages;
  // Stays -1 until Go has returned a status, so a run that never took place cannot pass for a
  // successful one.
  int status = -1;

  explicit ListRun(options::ListRequest r) : request(std::move(r)) {}
  void Go(const std::vector<ListLabel>& labels = kLabels) {
    ListRunParts parts{request, "/dev/usb/lp9", printer, messages};
    status = PrintList(parts, Labels(labels));
  }
};

// Leaving blanks empty means that no blank labels were asked for. The skip value counts printed
// copies, not entries of the list.
options::ListRequest Request(std::optional<std::uint32_t> blanks = {}, std::uint32_t copies = 1,
                    std::uint64_t skip = 0) {
  options::ListRequest request;
  request.file = "addresses.txt";
  request.blanks = blanks;
  request.copies = copies;
  request.skip = skip;
  return request;
}

TEST(PrintList, EachLabelAsTheDialoguePrintsIt) {
  struct Case {
    const char* name;
    options::ListRequest request;
    std::string bytes;
    std::string closing;
  };
  const std::string a = LabelBytes(kLabels[0]), b = LabelBytes(kLabels[1]),
                    c = LabelBytes(kLabels[2]), blank = BlankLabelBytes();
  // The sample stream with two copies is a a b b c c, so skipping 3 leaves b c c. Blank labels are
  // not part of that count: with one blank and a skip of 2 the blank is still fed, and then only c
  // follows.
  const Case cases[] = {
      {"plain", Request(), a + b + c, "3 labels printed to /dev/usb/lp9\n"},
      {"blanks first", Request(2), blank + blank + a + b + c,
       "2 blank labels and 3 labels printed to /dev/usb/lp9\n"},
      {"copies in a row", Request({}, 2), a + a + b + b + c + c, "6 labels printed to /dev/usb/lp9\n"},
      {"skip counts copies", Request({}, 2, 3), b + c + c, "3 labels printed to /dev/usb/lp9\n"},
      {"skip with blanks", Request(1, 1, 2), blank + c,
       "1 blank label and 1 label printed to /dev/usb/lp9\n"},
      {"skip past the end", Request({}, 1, 9), "", "0 labels printed to /dev/usb/lp9\n"},
  };
  for (const Case& test : cases) {
    ListRun run(test.request);
    run.Go();
    EXPECT_EQ(run.status, 0) << test.name;
    EXPECT_EQ(run.printer.bytes, test.bytes) << test.name;
    EXPECT_EQ(run.messages.text_, test.closing) << test.name;
    // A run that has nothing to print is expected to leave the printer without a single close,
    // while a run that printed something closes it exactly once.
    EXPECT_EQ(run.printer.closes, test.bytes.empty() ? 0 : 1) << test.name;
  }
}

// The list's lines were checked against the label's width when it was
// read: a line that fills the width adds no empty line, as the dialogue's
// wrap after 80 would.
TEST(PrintList, LinesAreNeverWrappedOntoTheNextLabel) {
  ListRun run(Request());
  run.Go({{{std::string(80, 'x'), std::string(80, 'y'), "", ""}}});
  // Six line breaks in all: one after each full line, two for the empty lines and two for the
  // feed. A wrap after column 80 would add more and push the next label off its place.
  EXPECT_EQ(run.printer.bytes, std::string(80, 'x') + "\r\n" + std::string(80, 'y') +
                                   "\r\n\r\n\r\n\r\n\r\n");
}

// The end of label k in the fault-free stream of a run.
std::size_t EndOfLabel(const options::ListRequest& request, std::uint64_t k) {
  ListRun run(request);
  run.request.skip = 0;
  run.Go();
  // Blanks come first at 12 bytes each, then the copies of each label in a row. With two copies, n
  // = 1 and 2 map to the first label and n = 3 to the second, so label 3 ends at 46 + 46 + 16 =
  // 108.
  std::size_t end = run.request.blanks.value_or(0) * BlankLabelBytes().size();
  for (std::uint64_t n = 1; n <= k; ++n) end += LabelBytes(kLabels[(n - 1) / request.copies]).size();
  return end;
}

TEST(PrintList, AFaultTellsHowToGoOnAndTheRestCompletesTheStream) {
  // The fault-free run supplies the reference stream of 152 bytes that the broken run and its
  // continuation must add up to.
  ListRun whole(Request({}, 2));
  whole.Go();
  const std::string full = whole.printer.bytes;
  // Offsets 1, 40 and 41 lie in the first copy, which ends at 46, so nothing is done yet. Offset
  // 60 lies in the second copy, giving one done, and the last byte, 151, leaves five done and the
  // sixth cut.
  for (std::size_t fault_at : {std::size_t{0}, std::size_t{1}, std::size_t{40}, std::size_t{41},
                               std::size_t{60}, full.size() - 1}) {
    ListRun broken(Request({}, 2));
    broken.printer.fail_at = fault_at;
    broken.printer.fail_status = DeviceStatus::OutOfPaper;
    broken.Go();
    EXPECT_EQ(broken.status, 27);
    EXPECT_EQ(broken.printer.closes, 1);
    EXPECT_EQ(broken.printer.bytes, full.substr(0, fault_at));
    const std::string& message = broken.messages.text_;
    // With no byte printed there is no label to call cut and nothing to continue, so the message
    // is the bare fault without a hint.
    if (fault_at == 0) {
      EXPECT_EQ(message, "labels: printer /dev/usb/lp9: Out of paper\n");
      continue;
    }
    const std::size_t hint = message.rfind("--skip ");
    std::uint64_t done = 0;
    // The number starts 7 characters on, after "--skip ". When the hint has no such option, done
    // stays 0, which is the case for a fault in the first label.
    if (hint != std::string::npos) done = std::stoull(message.substr(hint + 7));
    const std::string expected = "labels: printer /dev/usb/lp9: Out of paper after " +
                                 std::to_string(done) + " of 6 labels; label " +
                                 std::to_string(done + 1) +
                                 " may be cut short. Go on with: LABELS_PRINTER=/dev/usb/lp9 labels --list addresses.txt "
                                 "--copies 2" +
                                 (done > 0 ? " --skip " + std::to_string(done) : "") + "\n";
    EXPECT_EQ(message, expected) << fault_at;
    // Every label before the cut one is whole, and the cut one is not.
    const std::size_t whole_labels = EndOfLabel(Request({}, 2), done);
    EXPECT_LE(whole_labels, fault_at);
    EXPECT_LT(fault_at, EndOfLabel(Request({}, 2), done + 1));

    // Follows the hint: a new run that skips the finished labels must produce exactly the
    // remainder of the stream. The cut label is printed again from its start, so only the whole
    // labels of the broken run are joined to it.
    ListRun rest(Request({}, 2, done));
    rest.Go();
    EXPECT_EQ(rest.status, 0);
    EXPECT_EQ(full.substr(0, whole_labels) + rest.printer.bytes, full) << fault_at;
  }
}

// With labels side by side the hint goes on from the first row not wholly
// printed, here one that starts in the blank feed.
TEST(PrintList, AFaultInARowGoesOnFromTheRowsFirstPlace) {
  options::ListRequest request = Request(2);
  request.stock.across = 3;
  ListRun broken(request);
  // The first row is the two blanks and label 1, each of its lines up to
  // label 1's text in the third place.
  const std::size_t first_row = (52 + 8 + 2) + (52 + 10 + 2) + (52 + 11 + 2) + (52 + 5 + 2) + 2 + 2;
  // The first row is 62 + 64 + 67 + 59 + 4 = 256 bytes, so the printer fails three bytes into the
  // second row, the one with labels 2 and 3. Only label 1 counts as done, and since both blanks
  // are out too, the hint drops --blanks and says --skip 1.
  broken.printer.fail_at = first_row + 3;
  broken.Go();
  EXPECT_EQ(broken.status, 57);
  EXPECT_EQ(broken.printer.bytes.substr(0, 52), std::string(52, ' '));
  EXPECT_EQ(broken.messages.text_,
            "labels: printer /dev/usb/lp9: Device I/O error: paper out after 1 of 3 labels; the row of labels 2 "
            "to 3 may be cut short. Go on with: LABELS_PRINTER=/dev/usb/lp9 labels --list addresses.txt --skip 1 --across 3\n");

  ListRun in_the_feed(request);
  // Here the first row itself is cut. None of its places counts as printed, so the hint keeps both
  // blanks and has no --skip.
  in_the_feed.printer.fail_at = 3;
  in_the_feed.Go();
  EXPECT_EQ(in_the_feed.messages.text_,
            "labels: printer /dev/usb/lp9: Device I/O error: paper out after 0 of 2 blank labels; the row of blank "
            "label 1 to label 1 may be cut short. Go on with: LABELS_PRINTER=/dev/usb/lp9 labels --list addresses.txt --blanks 2 --across 3\n");
}

TEST(PrintList, AFaultInTheBlankFeedGoesOnWithTheBlanksLeft) {
  options::ListRequest request = Request(3);
  request.format = options::ListFormat::Csv;
  request.skip_header = true;
  request.file = "my addresses.csv";
  ListRun broken(request);
  // The first blank takes 12 bytes and the second is cut after 5. One of three is whole, so the
  // hint asks for the remaining 2. The other options must be repeated for the command to read the
  // same list, and the file name needs quotes because of its space.
  broken.printer.fail_at = 12 + 5;
  broken.printer.fail_status = DeviceStatus::Timeout;
  broken.printer.reason = "took no byte for 30 s (LABELS_PRINTER_TIMEOUT)";
  broken.Go();
  EXPECT_EQ(broken.status, 24);
  EXPECT_EQ(broken.messages.text_,
            "labels: printer /dev/usb/lp9: Device timeout: took no byte for 30 s "
            "(LABELS_PRINTER_TIMEOUT) after 1 of 3 blank labels; blank label 2 may be cut short. Go on with: LABELS_PRINTER=/dev/usb/lp9 labels --list "
            "'my addresses.csv' --csv --header --blanks 2\n");
}

TEST(PrintList, AFaultIsNamedByItsMessageWithTheDevicesReasonWhereThatSaysMore) {
  struct Case {
    DeviceStatus status;
    std::string reason;
    std::string fault;
  };
  // In the first case the reason merely rewords the status text and is left out. In the others it
  // adds something and follows after a colon.
  const Case cases[] = {
      {DeviceStatus::OutOfPaper, "paper out", "Out of paper"},
      {DeviceStatus::OutOfPaper, "No space left on device", "Out of paper: No space left on device"},
      {DeviceStatus::IoError, "reader left", "Device I/O error: reader left"},
      {DeviceStatus::Fault, "printer fault", "Device fault: printer fault"},
      {DeviceStatus::Timeout, "off-line", "Device timeout: off-line"},
  };
  for (const Case& c : cases) {
    ListRun broken(Request());
    broken.printer.fail_at = 3;
    broken.printer.fail_status = c.status;
    broken.printer.reason = c.reason;
    broken.Go();
    EXPECT_EQ(broken.status, static_cast<int>(c.status));
    EXPECT_TRUE(broken.messages.text_.starts_with("labels: printer /dev/usb/lp9: " + c.fault +
                                                  " after 0 of 3 labels; label 1 may be cut short."))
        << broken.messages.text_;
  }
}

// A printer that can fail at the orderly end, and may print only what a
// finished job holds.
class FinishingPrinter : public fakes::FakePrinter {
 public:
  // Lets the end of the job fail although all bytes were accepted, which a fault at a byte offset
  // cannot do.
  DeviceStatus Finish() override { return finish_status; }
  bool PrintsOnlyFinishedJobs() const override { return only_finished_jobs; }
  DeviceStatus finish_status = DeviceStatus::Ok;
  bool only_finished_jobs = false;
};

// The list is finished only at its end: a device that prints only finished
// jobs printed nothing of a list that failed, wherever it failed.
TEST(PrintList, AFaultTellsWhatADeviceThatPrintsOnlyFinishedJobsKept) {
  struct Case {
    const char* name;
    bool only_finished_jobs;
    options::ListRequest request;
    std::optional<std::size_t> fail_at;
    DeviceStatus finish_status;
    std::string hint;
  };
  const std::string again =
      "; nothing of the list was printed; start again with: LABELS_PRINTER=cups:Labels labels --list addresses.txt";
  // Where fail_at is empty the bytes all go through and the failure comes from Finish. For a
  // device that prints only finished jobs, the hint repeats the options of the request unchanged:
  // in the blank feed case byte 15 is already in the second blank, yet --blanks 2 --skip 1 stays,
  // as nothing came out. A device that prints as it goes may have printed everything, so there the
  // user is told to check.
  const Case cases[] = {
      {"in the middle", true, Request(), 40, DeviceStatus::Ok, again},
      {"at the end", true, Request(), {}, DeviceStatus::IoError, again},
      {"in the blank feed of a continuation", true, Request(2, 1, 1), 15, DeviceStatus::Ok,
       again + " --blanks 2 --skip 1"},
      {"with copies, at the end", true, Request({}, 3, 4), {}, DeviceStatus::Timeout,
       again + " --copies 3 --skip 4"},
      {"before any byte", true, Request(), 0, DeviceStatus::Ok, ""},
      {"a device that prints as it goes, at the end", false, Request(), {}, DeviceStatus::IoError,
       " at the end of the list; check what was printed"},
  };
  constexpr std::string_view kReason = "server-error-busy";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FinishingPrinter printer;
    printer.only_finished_jobs = c.only_finished_jobs;
    printer.fail_at = c.fail_at;
    printer.finish_status = c.finish_status;
    printer.reason = std::string(kReason);
    RecordingSink messages;
    ListRunParts parts{c.request, "cups:Labels", printer, messages};
    const int status = PrintList(parts, Labels(kLabels));
    EXPECT_NE(status, 0);
    EXPECT_EQ(printer.closes, 1);
    const std::size_t after_reason = messages.text_.find(kReason) + kReason.size();
    // Only the text after the device's reason is compared, as the wording before it differs with
    // the status and has its own test.
    EXPECT_EQ(messages.text_.substr(after_reason), c.hint + "\n") << messages.text_;
  }
}

// A printer that is told to stop from outside at byte n: the write that
// reaches it ends there, the next one meets the signal.
class SignalledPrinter : public fakes::FakePrinter {
 public:
  // The write that would cross stop_at is shortened to end exactly there, and the signal is thrown
  // on the next call. With stop_at 50 and 46 bytes already printed, at most 4 more are taken. Once
  // bytes has reached stop_at, each further write throws before it prints anything.
  devices::WriteResult Write(devices::Bytes span) override {
    if (bytes.size() == stop_at) throw system::EndSignal{signal};
    const std::size_t before = bytes.size() < stop_at ? stop_at - bytes.size() : span.size();
    return FakePrinter::Write(span.first(std::min(span.size(), before)));
  }
  std::size_t stop_at = 0;
  int signal = SIGINT;
};

TEST(PrintList, ASignalStopsAfterTheByteBeingWrittenWithTheSameHint) {
  for (int signal : {SIGINT, SIGTERM}) {
    const options::ListRequest request = Request();
    SignalledPrinter printer;
    // Byte 50 is 4 bytes into the second label, so one label is whole and the hint says --skip 1.
    printer.stop_at = 50;
    printer.signal = signal;
    RecordingSink messages;
    ListRunParts parts{request, "/dev/usb/lp9", printer, messages};
    // The status follows the shell convention for a process ended by a signal, 130 for SIGINT and
    // 143 for SIGTERM.
    EXPECT_EQ(PrintList(parts, Labels(kLabels)), 128 + signal);
    EXPECT_EQ(printer.bytes.size(), 50u);
    EXPECT_EQ(printer.closes, 1);
    EXPECT_EQ(messages.text_, "labels: stopped by " +
                                  std::string(signal == SIGINT ? "SIGINT" : "SIGTERM") +
                                  " after 1 of 3 labels; label 2 may be cut short. Go on with: "
                                  "LABELS_PRINTER=/dev/usb/lp9 labels --list addresses.txt --skip 1\n");
  }
}

class FakeClock {
 public:
  // Time moves only when it is read, by one step per reading, so the progress rate depends on how
  // often the code asks and not on the speed of the machine.
  std::chrono::steady_clock::time_point Now() { return now_ += step; }
  std::chrono::steady_clock::duration step = std::chrono::milliseconds(0);

 private:
  std::chrono::steady_clock::time_point now_{};
};

// Notes, with each progress line, how much the printer had by then.
struct ProgressSink : TextSink {
  explicit ProgressSink(const fakes::FakePrinter& printer) : printer_(printer) {}
  void Write(std::string_view text) override {
    text_ += text;
    // The entry at index i belongs to the i-th Write, which lets the test match a line of text
    // with the state of the printer at that moment.
    had.push_back(printer_.bytes.size());
  }
  std::string text_;
  std::vector<std::size_t> had;

 private:
  const fakes::FakePrinter& printer_;
};

// The list goes in blocks: the line names the first label the printer
// does not have whole yet, never a later one, at most ten times a second.
TEST(PrintList, ProgressOnATerminalCountsWhatThePrinterHasThenIsErased) {
  const ListLabel big{{std::string(255, 'a'), std::string(255, 'b'), std::string(255, 'c'), "d"}};
  const std::vector<ListLabel> labels(300, big);
  ListRun one(Request());
  one.Go({big});
  // Taken from a real run: three lines of 257 bytes, one of 3 and the feed of 4 make 778. Labels
  // this large fill many blocks over 300 labels, so the count has to move during the run.
  const std::size_t label_bytes = one.printer.bytes.size();
  const options::ListRequest request = Request(1);
  FakeClock clock;
  clock.step = std::chrono::milliseconds(40);  // per label: shown every third
  fakes::FakePrinter printer;
  ProgressSink messages(printer);
  ListRunParts parts{request, "lp", printer, messages, ProgressStyle::Live,
                     [&clock] { return clock.Now(); }};
  ASSERT_EQ(PrintList(parts, Labels(labels)), 0);
  ASSERT_EQ(printer.bytes.size(), 6 * 2 + 300 * label_bytes);
  const std::string& text = messages.text_;
  EXPECT_TRUE(text.starts_with("\rblank label 1 of 1")) << text;
  std::uint64_t shown = 0;
  for (std::size_t at = text.find("\rlabel "), line = 0; at != std::string::npos;
       at = text.find("\rlabel ", at + 1)) {
    // The carriage returns before this position give the index of the write, as each progress line
    // begins with one. This holds only while a progress line is a single Write with a single
    // carriage return.
    line = static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\r'));
    ASSERT_LT(line, messages.had.size());
    const std::uint64_t number = std::stoull(text.substr(at + 7));
    EXPECT_GE(number, shown) << "the count never goes back";
    shown = number;
    // If label number is shown as the current one, the blank and all labels before it must already
    // be with the printer. For label 3 that is at least 12 + 2 * 778 = 1568 bytes.
    EXPECT_LE(12 + (number - 1) * label_bytes, messages.had[line]) << "label " << number;
  }
  EXPECT_GT(shown, 200u) << "the count moves as blocks go";
  // One blank and 300 labels give 301 readings 40 ms apart. The limit of 100 ms is first passed at
  // the third, after 120 ms, hence about a third of them are shown.
  EXPECT_NEAR(static_cast<double>(messages.had.size() - 2), 301 / 3.0, 1) << "every third label";
  // The erasing blanks must cover the widest line shown, "blank label 1 of 1" with 18 characters,
  // which is longer than "label 300 of 300" with 16.
  EXPECT_TRUE(text.ends_with("\r" + std::string(18, ' ') +
                             "\r1 blank label and 300 labels printed to lp\n"))
      << text;
}

TEST(PrintList, NoProgressWhereStandardErrorIsNoTerminal) {
  ListRun run(Request());
  // Go passes neither a progress style nor a clock, so this run uses the defaults, and even 500
  // labels leave nothing but the closing message.
  run.Go(std::vector<ListLabel>(500, kLabels[2]));
  EXPECT_EQ(run.messages.text_, "500 labels printed to /dev/usb/lp9\n");
}

TEST(PreviewList, RowsAsOnTheStockWithARuleBetweenLabels) {
  options::ListRequest request = Request(1);
  RecordingSink out;
  const std::vector<ListLabel> labels{{{"Jos\x82 M\x81ller", std::string(80, 'x'), "\xAB kg", ""}}};
  PreviewList(request, Labels(labels), out);
  // The blank label shows as six empty lines, followed by a rule of 80 characters. The preview
  // ends lines with a bare newline and turns the single-byte characters into readable text, such
  // as 0x82 into é and 0xAB into ½. After the last text come the empty fourth line and the two
  // lines of the feed.
  std::string expected = "\n\n\n\n\n\n";
  for (int i = 0; i < 80; ++i) expected += "─";
  expected += "\nJosé Müller\n" + std::string(80, 'x') + "\n½ kg\n\n\n\n";
  EXPECT_EQ(out.text_, expected);
}

}  // namespace
}  // namespace labels::listing

namespace labels::listing {
namespace {

// The labels fed one at a time, with what the printer held before each.
struct StreamRun {
  options::ListRequest request;
  fakes::FakePrinter printer;
  RecordingSink messages;
  std::vector<std::string> printed_before;  // the printer's bytes when each label came
  int status = -1;

  // Sets the stream flag whatever the caller's request says, so that the hint after a fault
  // includes --stream.
  explicit StreamRun(options::ListRequest r) : request(std::move(r)) { request.stream = true; }
  void Go(const std::vector<ListLabel>& labels = kLabels) {
    ListRunParts parts{request, "/dev/usb/lp9", printer, messages};
    status = StreamList(parts, [&](const LabelTake& take) {
      for (const ListLabel& label : labels) {
        // Recorded before the label is handed over, so each entry shows what was already printed
        // when the next label was asked for.
        printed_before.push_back(printer.bytes);
        take(label);
      }
    });
  }
};

TEST(StreamList, EachLabelIsPrintedBeforeTheNextIsRead) {
  const std::string a = LabelBytes(kLabels[0]), b = LabelBytes(kLabels[1]),
                    c = LabelBytes(kLabels[2]), blank = BlankLabelBytes();
  StreamRun run(Request(1, 2, 1));
  run.Go();
  EXPECT_EQ(run.status, 0);
  // The skip of 1 drops the first copy of a. When the second label arrives, the blank and the
  // other copy of a must be out already, and both copies of b before the third. Output held back
  // in a buffer would show up here as a shorter entry.
  EXPECT_EQ(run.printed_before, (std::vector<std::string>{"", blank + a, blank + a + b + b}));
  EXPECT_EQ(run.printer.bytes, blank + a + b + b + c + c);
  EXPECT_EQ(run.messages.text_, "1 blank label and 5 labels printed to /dev/usb/lp9\n");
}

TEST(StreamList, TheBlanksWaitForTheFirstLabel) {
  StreamRun none(Request(2));
  // A list that ends normally without a label still feeds the blanks asked for.
  none.Go({});
  EXPECT_EQ(none.printer.bytes, BlankLabelBytes() + BlankLabelBytes());
  // A reading stopped before its first label prints nothing at all.
  StreamRun stopped(Request(2));
  ListRunParts parts{stopped.request, "/dev/usb/lp9", stopped.printer, stopped.messages};
  // The reader's exception passes through StreamList to the caller. The blanks must not go out
  // before the first label or the end of the list, otherwise a bad file would already have used up
  // stock.
  EXPECT_THROW(StreamList(parts, [](const LabelTake&) { throw std::runtime_error("no header"); }),
               std::runtime_error);
  EXPECT_EQ(stopped.printer.bytes, "");
  EXPECT_EQ(stopped.messages.text_, "");
}

TEST(StreamList, AFaultTellsHowToGoOnWithoutAListLength) {
  StreamRun run(Request({}, 2));
  // Both copies of the first label take 92 bytes, and the fault comes 3 bytes into the next. The
  // message says "after 2 labels" without a total, since the length of a stream is not known in
  // advance.
  run.printer.fail_at = LabelBytes(kLabels[0]).size() * 2 + 3;
  run.printer.fail_status = DeviceStatus::OutOfPaper;
  run.Go();
  EXPECT_EQ(run.status, 27);
  EXPECT_EQ(run.printer.closes, 1);
  EXPECT_EQ(run.messages.text_,
            "labels: printer /dev/usb/lp9: Out of paper after 2 labels; label 3 may be cut short. "
            "Go on with: LABELS_PRINTER=/dev/usb/lp9 labels --list addresses.txt --stream --copies 2 --skip 2\n");
}

}  // namespace
}  // namespace labels::listing
