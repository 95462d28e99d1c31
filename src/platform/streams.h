#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace labels::platform {

// Standard input and output as byte streams.
class StandardStreams {
 public:
  virtual ~StandardStreams() = default;
  // The next byte of standard input; nothing at its end.
  virtual std::optional<std::uint8_t> ReadInputByte() = 0;
  // Writes to standard output; write errors are ignored.
  virtual void WriteOutput(std::string_view bytes) = 0;
};

}  // namespace labels::platform
