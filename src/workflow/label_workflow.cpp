/*
 * Drives the label dialogue: it feeds blanks, takes four lines of text, shows them and prints them
 * as often as wanted. Run goes through FeedBlanks into the loop of EnterLabel, which calls
 * PrintUntilDone; that returns only when a new label is wanted, and other answers end the program.
 * The small wrappers first store the location of a call in the caller's CallSite through At and
 * then make the call. The answers, counters and lines are members that the steps share.
 */
#include "workflow/label_workflow.h"

#include <array>

#include "console/prompted_input.h"
#include "printer/label_layout.h"
#include "runtime/errors.h"
#include "workflow/statements.h"

namespace labels::workflow {

namespace {

using console::CountedString;
using console::Single;

using S = Statement;

// A count of 16,777,216 or more would never end the feed in single
// precision, where adding 1 no longer changes the counter; the feed stops
// at the last count that single arithmetic can step through.
constexpr Single kLargestFeedCount = 16777215.0F;

// PrintLabel uses the printer line as an index into kPrintedLine, so a pitch other than its six
// entries stops the build.
static_assert(kPrintedLine.size() == static_cast<std::size_t>(printer::kDialogueLabel.pitch));

class LabelWorkflow {
 public:
  LabelWorkflow(console::Console& console, printer::PrinterChannel& printer,
                CallSite& site)
      : console_(console), screen_(console.screen_channel()), printer_(printer), site_(site) {}

  void Run() {
    ClearScreen(S::kClearAtStart);
    PromptedInput(S::kAskBlanks, "How many blanks ?", &blank_count_);
    FeedBlanks();
    EnterLabel();
  }

 private:
  // Comes before the call it names: if that call throws, site_ still holds its location.
  void At(Statement statement) { site_ = LocationOf(statement); }

  void ClearScreen(Statement statement) {
    At(statement);
    console_.ClearScreen();
  }

  void PromptedInput(Statement statement, std::string_view prompt, console::InputTarget target) {
    At(statement);
    console::PromptedInput(console_, prompt, console::kNoQuestionMark, {&target, 1});
  }

  void PromptedLineInput(Statement statement, std::string_view prompt, CountedString& target) {
    At(statement);
    console::PromptedLineInput(console_, prompt, target);
  }

  void PrintLine(Statement statement, runtime::PrintChannel& channel, std::string_view text) {
    At(statement);
    runtime::PrintLine(channel, text);
  }

  // With a pitch of 6, a count of 2 sends 12 empty lines. A count of 2.5 also feeds two labels,
  // and a negative count none, as the loop test fails at once.
  void FeedBlanks() {
    if (blank_count_ == 0) return;
    // A count of 20,000,000 becomes 16,777,215; the counter can still step to 16,777,216, which
    // ends the loop.
    feed_limit_ = blank_count_ < kLargestFeedCount ? blank_count_ : kLargestFeedCount;
    for (label_counter_ = 1; label_counter_ <= feed_limit_; label_counter_ += 1) {
      for (line_counter_ = 1; line_counter_ <= printer::kDialogueLabel.pitch; line_counter_ += 1) {
        PrintLine(S::kFeedBlankLine, printer_, "");
      }
    }
  }

  // Enter, show and ask about a label: every answer loops back here or ends
  // the run.
  void EnterLabel() {
    for (;;) {
      ClearScreen(S::kClearForLabel);
      for (std::size_t i = 0; i < lines_.size(); ++i) {
        // The array has no terminating NUL, so the view takes its length from sizeof.
        const char prompt[] = {'L', 'i', 'n', 'e', ' ', static_cast<char>('1' + i), ':', ' '};
        PromptedLineInput(kAskLine[i], std::string_view(prompt, sizeof prompt), lines_[i]);
      }
      PrintLine(S::kShowSpacer1, screen_, " ");
      PrintLine(S::kShowSpacer2, screen_, " ");
      for (std::size_t i = 0; i < lines_.size(); ++i) PrintLine(kShowLine[i], screen_, lines_[i]);
      PrintLine(S::kShowSpacer3, screen_, " ");

      PromptedInput(S::kAskPrint, "Print this label (Y/N/X): ", &answer_);
      const CountedString first = console::UpperCase(answer_);
      // N and Y match in either case, but only as the whole answer: X or YES ends the run.
      if (first == "N") continue;
      if (first != "Y") runtime::EndProgram();
      PrintUntilDone();
    }
  }

  // Print and review the label; returns when another label is wanted.
  void PrintUntilDone() {
    for (;;) {
      PrintLabel();
      ClearScreen(S::kClearForReview);
      for (std::size_t i = 0; i < lines_.size(); ++i) {
        PrintLine(kShowAgainLine[i], screen_, lines_[i]);
      }
      PrintLine(S::kShowAgainSpacer, screen_, " ");
      PromptedInput(S::kAskAgain, "Print this label again (Y/N/X): ", &answer_);
      const CountedString again = console::UpperCase(answer_);
      if (again == "Y") continue;
      if (again != "N") runtime::EndProgram();
      PromptedInput(S::kAskAnother, "Print another label (Y/N): ", &another_);
      if (console::UpperCase(another_) == "Y") return;
      runtime::EndProgram();
    }
  }

  // The location changes with the line, so a failure on the third line is reported as kPrintLine3.
  void PrintLabel() {
    printer::ForEachLabelLine(printer::kDialogueLabel, lines_, [this](int line, std::string_view text) {
      PrintLine(kPrintedLine[static_cast<std::size_t>(line)], printer_, text);
    });
  }

  console::Console& console_;
  runtime::PrintChannel& screen_;
  printer::PrinterChannel& printer_;
  CallSite& site_;

  Single blank_count_ = 0;
  Single feed_limit_ = 0;
  Single label_counter_ = 0;
  Single line_counter_ = 0;
  // Kept between prints, so printing again needs no new entry.
  std::array<CountedString, 4> lines_;
  CountedString answer_;
  CountedString another_;
};

}  // namespace

void RunLabelWorkflow(console::Console& console, printer::PrinterChannel& printer,
                      CallSite& site) {
  // site belongs to the caller and outlives the temporary workflow, so the last location can be
  // read after an exception.
  LabelWorkflow(console, printer, site).Run();
}

}  // namespace labels::workflow
