#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "system/linux_signals.h"

namespace labels::system {

// The file at path, or standard input for "-", handed to take piece by
// piece, each as soon as a read returns it (a pipe's writer may pause
// between them); why it could not be read, or empty at its end. A read cut
// short by a signal goes on after signals.Check(), which may throw
// EndSignal.
std::string ReadFileInPieces(const std::string& path, SignalWait& signals,
                             const std::function<void(std::string_view piece)>& take);
// A file read a block at a time, from its start at each reading: a
// regular file again from the file, anything else (standard input, a
// pipe, a device) as it was read the first time, since it cannot be read
// twice.
class BlockFile {
 public:
  static constexpr std::size_t kBlockBytes = 64 * 1024;
  virtual ~BlockFile() = default;
  // Hands each block to take, in order, while take returns true; the
  // system's words for a read that failed, or nothing.
  virtual std::string Read(const std::function<bool(std::string_view block)>& take) = 0;
};

struct OpenedBlockFile {
  std::unique_ptr<BlockFile> file;
  std::string error;  // in the system's words, when there is no file
};

// The file at path, or standard input for "-".
OpenedBlockFile OpenBlockFile(const std::string& path, SignalWait& signals);

}  // namespace labels::system
