/*
 * Translates the stock asked for on the command line into the printer's layout, and that into the
 * limits a label is checked against. The test labels are built from the same layout.
 */
#include "listing/stock.h"

#include "printer/printer_channel.h"

namespace labels::listing {

// The widths shared out by default are those of the dialogue's printer line.
static_assert(options::StockRequest::kLineColumns == printer::StockLayout::kLineColumns);
static_assert(options::StockRequest::kDefaultPitch == printer::kDialogueLabel.pitch);

namespace {

// As the dialogue's label: the two lines of its gap.
constexpr int kGapLines = printer::kDialogueLabel.pitch - printer::kDialogueLabel.text_lines;

}  // namespace

// The gap is the dialogue's at any pitch: with its two lines, a pitch of 12 leaves 10 text lines.
// The pitch must be greater than the gap, since the result is later cast to an unsigned size.
printer::StockLayout StockLayoutFor(const options::StockRequest& stock) {
  const int pitch = static_cast<int>(stock.pitch);
  return {
      .label = {.pitch = pitch, .text_lines = pitch - kGapLines},
      .across = static_cast<int>(stock.across),
      .width = static_cast<int>(stock.Width()),
      .margin = static_cast<int>(stock.margin),
  };
}

LabelShape LabelShapeFor(const options::ListRequest& request) {
  const printer::StockLayout stock = StockLayoutFor(request.stock);
  return {
      .lines = static_cast<std::size_t>(stock.label.text_lines),
      .width = static_cast<std::size_t>(stock.width),
      .code_page = request.code_page,
  };
}

std::vector<ListLabel> AlignmentLabels(const printer::StockLayout& stock) {
  ListLabel label{std::vector<std::string>(static_cast<std::size_t>(stock.label.text_lines))};
  const std::size_t width = static_cast<std::size_t>(stock.width);
  std::string& edges = label.lines.front();
  // Needs a width of at least 1. A width of 3 gives "1-|"; at 1 the number stays and the bar is
  // left out.
  edges.assign(width, '-');
  edges.front() = '1';
  if (width > 1) edges.back() = '|';
  for (std::size_t line = 1; line < label.lines.size(); ++line) label.lines[line] = std::to_string(line + 1);
  return std::vector<ListLabel>(static_cast<std::size_t>(stock.across), label);
}

}  // namespace labels::listing
