/*
 * Carries out a prompted read: the prompt goes to the screen channel, the console reads the reply,
 * and the reply is split into typed fields or taken whole. KindsOf, SplitReply and Store work by
 * position, so index i stands for the same target in the kinds, the values and the targets. A
 * refused reply stores nothing and sends the loop back to the prompt.
 */
#include "console/prompted_input.h"

#include <vector>

#include "console/console.h"
#include "console/field_conversion.h"
#include "runtime/errors.h"

namespace labels::console {

namespace {

void NewLine(Console& console) { console.screen_channel().EndLine(); }

void WritePrompt(Console& console, std::string_view prompt, bool question_mark) {
  runtime::PrintChannel& screen = console.screen_channel();
  screen.PutText(prompt);
  if (question_mark) screen.PutText("? ");
}

void ShowMessage(Console& console, runtime::MessageKey key) {
  NewLine(console);
  console.screen_channel().PutText(runtime::MessageText(key));
}

std::vector<FieldKind> KindsOf(std::span<const InputTarget> targets) {
  std::vector<FieldKind> kinds;
  kinds.reserve(targets.size());
  for (const InputTarget& target : targets) {
    kinds.push_back(std::holds_alternative<Single*>(target) ? FieldKind::Number
                                                             : FieldKind::String);
  }
  return kinds;
}

// Needs a value for each target, holding the type that KindsOf asked for: std::get throws on a
// mismatch, while the index is not checked. Strings are moved out, so the values are spent
// afterwards.
void Store(std::span<const InputTarget> targets, std::vector<FieldValue>& values) {
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (Single* const* number = std::get_if<Single*>(&targets[i])) {
      **number = std::get<Single>(values[i]);
    } else {
      *std::get<CountedString*>(targets[i]) = std::move(std::get<CountedString>(values[i]));
    }
  }
}

}  // namespace

void PromptedInput(Console& console, std::string_view prompt, unsigned flags,
                   std::span<const InputTarget> targets) {
  const std::vector<FieldKind> kinds = KindsOf(targets);
  for (;;) {
    WritePrompt(console, prompt, (flags & kNoQuestionMark) == 0);
    const CountedString reply = console.ReadLine();
    console.EndReply();

    SplitResult result = SplitReply(reply, kinds);
    if (result.outcome == SplitResult::Outcome::Accepted) {
      Store(targets, result.values);
      return;
    }
    if (result.outcome == SplitResult::Outcome::Error) ShowMessage(console, result.error);
    ShowMessage(console, runtime::message::kRedoFromStart);
    NewLine(console);
  }
}

void PromptedLineInput(Console& console, std::string_view prompt, CountedString& target) {
  WritePrompt(console, prompt, false);
  CountedString reply = console.ReadLine();
  console.EndReply();
  // Assigned last, so that the target keeps its old value when reading the reply throws.
  target = std::move(reply);
}

}  // namespace labels::console
