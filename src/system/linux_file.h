#pragma once

#include <string>

#include "system/linux_signals.h"

namespace labels::system {

// A whole file, or why it could not be had, in the system's words.
struct FileContents {
  std::string bytes;
  std::string error;  // empty: read to its end
};

// The file at path, or standard input for "-". A read cut short by a
// signal goes on after signals.Check(), which may throw EndSignal.
FileContents ReadWholeFile(const std::string& path, SignalWait& signals);

}  // namespace labels::system
