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

}  // namespace labels::listing
