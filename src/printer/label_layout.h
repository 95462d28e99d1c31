#pragma once

#include <cstddef>
#include <span>
#include <string>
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

// Printer line `index` of a label, from 0 at its top: its text line
// lines[index], or empty in the gap and past the lines it has.
template <typename Lines>
std::string_view LabelLine(const LabelLayout& layout, const Lines& lines, int index) {
  const bool text = index < layout.text_lines && static_cast<std::size_t>(index) < std::size(lines);
  return text ? std::string_view(lines[static_cast<std::size_t>(index)]) : std::string_view();
}

// Calls print(index, text) for each printer line of a label, from 0 at
// its top: the label's text lines (lines[i]), then empty ones.
template <typename Lines, typename Print>
void ForEachLabelLine(const LabelLayout& layout, const Lines& lines, Print print) {
  for (int i = 0; i < layout.pitch; ++i) print(i, LabelLine(layout, lines, i));
}

// A label printed with PrintLine, line by line; a blank label is the
// pitch of empty lines.
template <typename Lines>
void PrintLabel(runtime::PrintChannel& channel, const LabelLayout& layout, const Lines& lines) {
  ForEachLabelLine(layout, lines, [&](int, std::string_view text) { runtime::PrintLine(channel, text); });
}

void PrintBlankLabel(runtime::PrintChannel& channel, const LabelLayout& layout);

// The stock a list is printed on: labels of one layout side by side, each
// `width` columns with the gap to the next, the first after `margin` blank
// columns. A row of them is the label's pitch of printer lines.
struct StockLayout {
  static constexpr int kMostAcross = 4;
  // The printer line that the default widths share out.
  static constexpr int kLineColumns = 80;

  LabelLayout label{};
  int across = 1;
  int width = kLineColumns;
  int margin = 0;
};

// One across on an 80-column line: each row is a label as the dialogue
// prints it.
inline constexpr StockLayout kSingleLabelStock{};

// Puts text at its place's column of a row's printer line: blanks up to
// it, nothing after it. A label's own text is never cut or padded.
void PlaceOnRow(std::string& line, const StockLayout& stock, std::size_t place, std::string_view text);

// Calls print(text) for each printer line of a row of labels, its places
// filled left to right; a null place (a blank label or the empty end of
// the last row) stays blank. Lines end at their last text.
template <typename Lines, typename Print>
void ForEachRowLine(const StockLayout& stock, std::span<const Lines* const> places, Print print) {
  std::string line;
  for (int i = 0; i < stock.label.pitch; ++i) {
    line.clear();
    for (std::size_t place = 0; place < places.size(); ++place) {
      if (places[place] != nullptr) PlaceOnRow(line, stock, place, LabelLine(stock.label, *places[place], i));
    }
    print(std::string_view(line));
  }
}

template <typename Lines>
void PrintRow(runtime::PrintChannel& channel, const StockLayout& stock, std::span<const Lines* const> places) {
  ForEachRowLine(stock, places, [&](std::string_view text) { runtime::PrintLine(channel, text); });
}

}  // namespace labels::printer
