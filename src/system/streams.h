#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace labels::system {

// Standard input and output as byte streams.
class StandardStreams {
 public:
  virtual ~StandardStreams() = default;
  // The next byte of standard input; nothing at its end.
  virtual std::optional<std::uint8_t> ReadInputByte() = 0;
  // Whether ReadInputByte would return at once, without waiting.
  virtual bool InputWaiting() { return true; }
  // Writes to standard output; write errors are ignored. The bytes may be
  // held back until the next FlushOutput.
  virtual void WriteOutput(std::string_view bytes) = 0;
  // Sends what WriteOutput held back: called before the program waits, so
  // that whoever reads standard output sees everything before it.
  virtual void FlushOutput() {}
};

}  // namespace labels::system
