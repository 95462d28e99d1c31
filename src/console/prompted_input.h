#pragma once

#include <span>
#include <string_view>
#include <variant>

#include "console/counted_string.h"
#include "console/single.h"

namespace labels::console {

class Console;

enum InputFlags : unsigned {
  kNoQuestionMark = 1,
};

using InputTarget = std::variant<Single*, CountedString*>;

// Prompt, reply, split into one field per target; a reply that does not fit
// gets "Redo from start" and the prompt again. Targets change only when the
// whole reply is accepted.
void PromptedInput(Console& console, std::string_view prompt, unsigned flags,
                   std::span<const InputTarget> targets);

// Prompt and the whole reply, byte for byte.
void PromptedLineInput(Console& console, std::string_view prompt, CountedString& target);

}  // namespace labels::console
