#pragma once

#include <functional>
#include <string>
#include <string_view>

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

// The same file handed to take piece by piece, each as soon as a read
// returns it (a pipe's writer may pause between them); why it could not be
// read, or empty at its end.
std::string ReadFileInPieces(const std::string& path, SignalWait& signals,
                             const std::function<void(std::string_view piece)>& take);

}  // namespace labels::system
