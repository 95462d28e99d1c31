#pragma once

#include <vector>

#include "listing/label_list.h"
#include "options/list_request.h"
#include "printer/label_layout.h"

namespace labels::listing {

// The stock the command line asks for, as the printer lays out its rows.
printer::StockLayout StockLayoutFor(const options::StockRequest& stock);

// What one label of that stock holds: its text lines, each no wider than
// the label, in the printer's code page.
LabelShape LabelShapeFor(const options::ListRequest& request);

// One row of test labels for setting the stock in the tractor: each
// label's first text line marks its first and last column ("1-----|"),
// and every text line starts with its number.
std::vector<ListLabel> AlignmentLabels(const printer::StockLayout& stock);

}  // namespace labels::listing
