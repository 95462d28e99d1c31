#pragma once

#include "listing/label_list.h"
#include "options/list_request.h"
#include "printer/label_layout.h"

namespace labels::listing {

// The stock the command line asks for, as the printer lays out its rows.
printer::StockLayout StockLayoutFor(const options::StockRequest& stock);

// What one label of that stock holds: its text lines, each no wider than
// the label, in the printer's code page.
LabelShape LabelShapeFor(const options::ListRequest& request);

}  // namespace labels::listing
