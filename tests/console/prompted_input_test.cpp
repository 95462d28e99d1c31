/*
 * Runs whole prompt-and-reply dialogues through a scripted console and checks the stored values,
 * the screen rows and the cursor together. Keystrokes are queued before the call, because a
 * rejected reply makes the call ask again and read on by itself. Values reach the caller through
 * an array of pointers, so a test sees at once whether a rejected reply touched a variable. With
 * redirected input the end of the data is what ends a dialogue that would otherwise keep asking.
 */
#include "console/prompted_input.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "editor_rig.h"
#include "runtime/errors.h"

namespace labels::console {
namespace {

using labels::testing::Rig;

// The array holds only the address of target, so an accepted value lands directly in the caller's
// variable.
void AskSingle(Rig& rig, std::string_view prompt, unsigned flags, Single& target) {
  const std::array<InputTarget, 1> targets{&target};
  PromptedInput(rig.console, prompt, flags, targets);
}

// What the screen shows after each rejected reply to the blank count, when
// the next reply is accepted.
struct RejectionCase {
  const char* name;
  std::string reply;
  std::vector<std::string> rows;
};

class PromptedInputRejection : public ::testing::TestWithParam<RejectionCase> {};

TEST_P(PromptedInputRejection, AnswersAndAsksAgainOnTheRowsBelow) {
  Rig rig;
  // Both replies are queued up front: the first is rejected, and the 3 answers the second asking
  // inside the same call.
  rig.port.Type(GetParam().reply + "\r3\r");
  Single blanks = 7;
  AskSingle(rig, "How many blanks ?", kNoQuestionMark, blanks);
  EXPECT_EQ(blanks, 3);
  std::vector<std::string> rows = GetParam().rows;
  rows.push_back("How many blanks ?3");
  rows.push_back("");
  // Screen rows count from 1 and the vector from 0. For BadSeparator the three listed rows plus
  // the two added here make five, so the cursor must end at row 5, column 1.
  for (std::size_t row = 1; row <= rows.size(); ++row) {
    EXPECT_EQ(rig.Text(static_cast<int>(row)), rows[row - 1]) << row;
  }
  EXPECT_EQ(rig.Cursor(), (CursorRecord{static_cast<int>(rows.size()), 1}));
}

INSTANTIATE_TEST_SUITE_P(
    PromptedInput, PromptedInputRejection,
    ::testing::Values(
        RejectionCase{"BadSeparator", "abc", {"How many blanks ?abc", "", "Redo from start"}},
        RejectionCase{"Overflow", "1E39",
                      {"How many blanks ?1E39", "", "Overflow", "Redo from start"}},
        RejectionCase{"TypeMismatch", "2.5%",
                      {"How many blanks ?2.5%", "", "Type mismatch", "Redo from start"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The input ends after the rejected reply, so the call can only leave with
// error 62: by then no target may have changed.
TEST(PromptedInput, RejectedReplyLeavesEveryTargetUnchanged) {
  // Several replies start with a field that would be valid alone, such as the 4 in "4,x,". Storing
  // fields as they are read would leave number at 4 instead of 7.
  for (const char* reply : {"5,6,7", "x", "4,\"x\"y", "4,x,", "1E39,a", "2,b,2.5%"}) {
    Rig rig({.input_redirected = true, .input = std::string(reply) + "\r"});
    Single number = 7;
    CountedString text = "old";
    const std::array<InputTarget, 2> targets{&number, &text};
    try {
      PromptedInput(rig.console, "?", kNoQuestionMark, targets);
      // Records the failure without leaving the loop, so the remaining replies are still tried.
      ADD_FAILURE() << reply << " was accepted";
    } catch (const runtime::RunTimeError& error) {
      EXPECT_EQ(error.key, runtime::error::kInputPastEndOfFile) << reply;
    }
    EXPECT_EQ(number, 7) << reply;
    EXPECT_EQ(text, "old") << reply;
  }
}

TEST(PromptedInput, QuestionMarkAndBlankFollowThePromptUnlessSuppressed) {
  Rig rig;
  rig.port.Type("12\r12\r");
  Single value = 0;
  // Flags of 0 add a question mark and a blank after the prompt.
  AskSingle(rig, "Count", 0, value);
  AskSingle(rig, "Count", kNoQuestionMark, value);
  EXPECT_EQ(rig.Text(1), "Count? 12");
  EXPECT_EQ(rig.Text(2), "Count12");
  EXPECT_EQ(value, 12);
}

// The reply leaves the cursor after it; the line end is the prompted
// input's.
TEST(PromptedInput, TheLineEndFollowsTheReply) {
  Rig rig;
  rig.Prompt("P");
  rig.port.Type("ab\r");
  EXPECT_EQ(rig.ReadLine(), "ab");
  // One prompt byte and two typed bytes put the cursor in column 4, still on row 1, which is why
  // the next prompt continues there as "PabPcd".
  EXPECT_EQ(rig.Cursor(), (CursorRecord{1, 4}));
  rig.port.Type("cd\r");
  CountedString text;
  const std::array<InputTarget, 1> targets{&text};
  PromptedInput(rig.console, "P", kNoQuestionMark, targets);
  EXPECT_EQ(text, "cd");
  EXPECT_EQ(rig.Text(1), "PabPcd");
  EXPECT_EQ(rig.Cursor(), (CursorRecord{2, 1}));
}

// Each line end scrolls the text area; the bottom row stays as it was.
TEST(PromptedInput, RejectionOnTheLastTextRowScrollsAndAsksOnThatRow) {
  Rig rig;
  rig.screen().SetFunctionKeyLine(true);
  // Saved before the dialogue so that the scrolling can be shown to leave row 25 alone.
  const std::string key_row = rig.Text(25);
  rig.screen().SetCursor({24, 1});
  rig.port.Type("abc\r");
  rig.port.Type("1\r");
  Single value = 0;
  AskSingle(rig, "How many blanks ?", kNoQuestionMark, value);
  // Four line ends scroll the first prompt from row 24 to row 20: one after the reply, one for the
  // empty row, one after the message and one after the accepted reply.
  EXPECT_EQ(rig.Text(20), "How many blanks ?abc");
  EXPECT_EQ(rig.Text(21), "");
  EXPECT_EQ(rig.Text(22), "Redo from start");
  EXPECT_EQ(rig.Text(23), "How many blanks ?1");
  EXPECT_EQ(rig.Text(24), "");
  EXPECT_EQ(rig.Text(25), key_row);
  EXPECT_EQ(rig.Cursor(), (CursorRecord{24, 1}));
}

// Standard output gets the dialogue; the screen shows only the echo of
// what was typed, one new line after each reply.
TEST(PromptedInput, RedirectedOutputKeepsTheTypedRepliesOnConsecutiveRows) {
  Rig rig({.output_redirected = true});
  rig.port.Type("abc\r1E39\r3\r");
  Single value = 0;
  AskSingle(rig, "How many blanks ?", kNoQuestionMark, value);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(rig.streams.output,
            "How many blanks ?abc\r\n\r\nRedo from start\r\n"
            "How many blanks ?1E39\r\n\r\nOverflow\r\nRedo from start\r\n"
            "How many blanks ?3\r\n");
  EXPECT_EQ(rig.Text(1), "abc");
  EXPECT_EQ(rig.Text(2), "1E39");
  EXPECT_EQ(rig.Text(3), "3");
  EXPECT_EQ(rig.Cursor(), (CursorRecord{4, 1}));
}

TEST(PromptedLineInput, StoresTheWholeReplyByteForByte) {
  for (const std::string reply : {"  a, \"b\"  ", "", ",", "\"", " y "}) {
    Rig rig({.input_redirected = true, .input = reply + "\r"});
    // A non-empty start value makes the empty reply prove that it is stored too.
    CountedString line = "old";
    PromptedLineInput(rig.console, "Line 1: ", line);
    EXPECT_EQ(line, reply);
    std::string shown = "Line 1: " + reply;
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(rig.Text(1), shown);
    EXPECT_EQ(rig.Cursor(), (CursorRecord{2, 1}));
  }
}

}  // namespace
}  // namespace labels::console
