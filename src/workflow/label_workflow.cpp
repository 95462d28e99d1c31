#include "workflow/label_workflow.h"

#include <array>

#include "console/prompted_input.h"
#include "runtime/errors.h"

namespace labels::workflow {

namespace {

using console::CountedString;
using console::Single;

// The workflow's calls are numbered so that an error report names the same
// call in every run.
constexpr std::uint16_t kWorkflowSegment = 0x0001;

enum Statement : std::uint16_t {
  kClearAtStart = 1,
  kAskBlanks,
  kFeedBlankLine,
  kClearForLabel,
  kAskLine,
  kShowSpacer,
  kShowLine,
  kAskPrint,
  kPrintLabelLine,
  kPrintLabelSpace,
  kClearForReview,
  kShowAgain,
  kAskAgain,
  kAskAnother,
};

// A count of 16,777,216 or more would never end the feed in single
// precision, where adding 1 no longer changes the counter; the feed stops
// at the last count that single arithmetic can step through.
constexpr Single kLargestFeedCount = 16777215.0F;

class LabelWorkflow {
 public:
  LabelWorkflow(console::Console& console, printer::PrinterChannel& printer,
                CallSite& site)
      : console_(console), printer_(printer), site_(site) {}

  void Run() {
    At(kClearAtStart);
    console_.ClearScreen();
    Ask(kAskBlanks, "How many blanks ?", &blank_count_);
    FeedBlanks();
    EnterLabel();
  }

 private:
  void At(Statement statement) { site_ = CallSite{kWorkflowSegment, statement}; }

  void Ask(Statement statement, std::string_view prompt, console::InputTarget target) {
    At(statement);
    console::PromptedInput(console_, prompt, console::kNoQuestionMark, {&target, 1});
  }

  void ShowLine(Statement statement, std::string_view text) {
    At(statement);
    console_.PrintLine(text);
  }

  void PrintOnPrinter(Statement statement, std::string_view text) {
    At(statement);
    console::PrintLine(printer_, text);
  }

  void FeedBlanks() {
    if (blank_count_ == 0) return;
    feed_limit_ = blank_count_ < kLargestFeedCount ? blank_count_ : kLargestFeedCount;
    for (label_counter_ = 1; label_counter_ <= feed_limit_; label_counter_ += 1) {
      for (line_counter_ = 1; line_counter_ <= 6; line_counter_ += 1) {
        PrintOnPrinter(kFeedBlankLine, "");
      }
    }
  }

  // Enter, show and ask about a label: every answer loops back here or ends
  // the run.
  void EnterLabel() {
    for (;;) {
      At(kClearForLabel);
      console_.ClearScreen();
      for (std::size_t i = 0; i < lines_.size(); ++i) {
        At(kAskLine);
        const char prompt[] = {'L', 'i', 'n', 'e', ' ', static_cast<char>('1' + i), ':', ' '};
        console::PromptedLineInput(console_, std::string_view(prompt, sizeof prompt), 0,
                                   lines_[i]);
      }
      ShowLine(kShowSpacer, " ");
      ShowLine(kShowSpacer, " ");
      for (const CountedString& line : lines_) ShowLine(kShowLine, line);
      ShowLine(kShowSpacer, " ");

      Ask(kAskPrint, "Print this label (Y/N/X): ", &answer_);
      const CountedString first = console::UpperCase(answer_);
      if (first == "N") continue;
      if (first != "Y") runtime::EndProgram();
      PrintUntilDone();
    }
  }

  // Print and review the label; returns when another label is wanted.
  void PrintUntilDone() {
    for (;;) {
      PrintLabel();
      At(kClearForReview);
      console_.ClearScreen();
      for (const CountedString& line : lines_) ShowLine(kShowAgain, line);
      ShowLine(kShowAgain, " ");
      Ask(kAskAgain, "Print this label again (Y/N/X): ", &answer_);
      const CountedString again = console::UpperCase(answer_);
      if (again == "Y") continue;
      if (again != "N") runtime::EndProgram();
      Ask(kAskAnother, "Print another label (Y/N): ", &another_);
      if (console::UpperCase(another_) == "Y") return;
      runtime::EndProgram();
    }
  }

  void PrintLabel() {
    for (const CountedString& line : lines_) PrintOnPrinter(kPrintLabelLine, line);
    PrintOnPrinter(kPrintLabelSpace, "");
    PrintOnPrinter(kPrintLabelSpace, "");
  }

  console::Console& console_;
  printer::PrinterChannel& printer_;
  CallSite& site_;

  Single blank_count_ = 0;
  Single feed_limit_ = 0;
  Single label_counter_ = 0;
  Single line_counter_ = 0;
  std::array<CountedString, 4> lines_;
  CountedString answer_;
  CountedString another_;
};

}  // namespace

void RunLabelWorkflow(console::Console& console, printer::PrinterChannel& printer,
                      CallSite& site) {
  LabelWorkflow(console, printer, site).Run();
}

}  // namespace labels::workflow
