#pragma once

#include <cstddef>
#include <string_view>

#include "runtime/print_channel.h"

namespace labels::printer {

// A label on the stock as printer lines: its text lines, then the empty
// lines of the gap before the next label. The one place that knows it, for
// the dialogue and the list alike.
struct LabelLayout {
  int pitch = 6;       // printer lines from the top of one label to the top of the next
  int text_lines = 4;  // the rest of the pitch is the gap
};

// The dialogue's label: four lines of text and two empty ones.
inline constexpr LabelLayout kDialogueLabel{};

// Calls print(index, text) for each printer line of a label, from 0 at
// its top: the label's text lines (lines[i]), then empty ones.
template <typename Lines, typename Print>
void ForEachLabelLine(const LabelLayout& layout, const Lines& lines, Print print) {
  for (int i = 0; i < layout.pitch; ++i) {
    const bool text = i < layout.text_lines && static_cast<std::size_t>(i) < std::size(lines);
    print(i, text ? std::string_view(lines[static_cast<std::size_t>(i)]) : std::string_view());
  }
}

// A label printed with PrintLine, line by line; a blank label is the
// pitch of empty lines.
template <typename Lines>
void PrintLabel(runtime::PrintChannel& channel, const LabelLayout& layout, const Lines& lines) {
  ForEachLabelLine(layout, lines, [&](int, std::string_view text) { runtime::PrintLine(channel, text); });
}

void PrintBlankLabel(runtime::PrintChannel& channel, const LabelLayout& layout);

}  // namespace labels::printer
