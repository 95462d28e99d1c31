#pragma once

#include <cstdint>

#include "console/console.h"
#include "printer/printer_channel.h"
#include "runtime/report.h"

namespace labels::workflow {

// Where an error report says the workflow was: the call it was making.
using CallSite = runtime::Location;

// The label dialogue. Runs once; leaves only through EndProgram, the break
// key or a raised error. site is kept up to date with the call in progress.
void RunLabelWorkflow(console::Console& console, printer::PrinterChannel& printer,
                      CallSite& site);

}  // namespace labels::workflow
