/*
 * Builds printer lines for labels: a blank label is a label with no lines, and a row's line grows
 * as each place's text is appended.
 */
#include "printer/label_layout.h"

#include "printer/printer_channel.h"

#include <array>
#include <string>

namespace labels::printer {

static_assert(StockLayout::kLineColumns == PrinterChannel::kWidth);

void PrintBlankLabel(runtime::PrintChannel& channel, const LabelLayout& layout) {
  constexpr std::array<std::string_view, 0> kNoText{};
  PrintLabel(channel, layout, kNoText);
}

void PlaceOnRow(std::string& line, const StockLayout& stock, std::size_t place, std::string_view text) {
  if (text.empty()) return;
  // With margin 2 and width 40, place 1 starts after 42 columns; a line already longer than that
  // gets the text straight after its end.
  const std::size_t column = static_cast<std::size_t>(stock.margin) + place * static_cast<std::size_t>(stock.width);
  if (line.size() < column) line.append(column - line.size(), ' ');
  line.append(text);
}

}  // namespace labels::printer
