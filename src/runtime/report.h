#pragma once

#include <cstdint>
#include <string>

#include "runtime/errors.h"

namespace labels::runtime {

// Where the workflow was when the error came: two 16-bit numbers.
struct Location {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

// The report line for an error, with its line ends:
// CR LF, the text, " in module KES      at address SSSS:OOOO", CR LF.
// Start-up failures (0x9800 and above) carry no location.
std::string ReportBytes(MessageKey key, Location location);

// The key prompt's text: CR LF and "Hit any key to return to system".
std::string KeyPromptBytes();

// A run that ends on an error ends with its number, so that a script can
// tell it from a run that printed everything.
int ExitStatusFor(MessageKey key);

// The line on standard error after the run: "labels: ", what failed and
// why, LF. Errors raised without a diagnostic get their usual one.
std::string DiagnosticLine(const RunTimeError& error);

}  // namespace labels::runtime
