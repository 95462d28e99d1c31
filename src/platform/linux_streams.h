#pragma once

#include <array>
#include <cstddef>

#include "platform/linux_signals.h"
#include "platform/streams.h"

namespace labels::platform {

// Puts /dev/null in the place of a standard descriptor that the process
// was started without. Left free, the next open would take it, and the
// printer or the terminal would then receive the dialogue or be read as
// the keyboard. Call before anything is opened.
void OpenMissingStandardDescriptors();

// Standard input read through a buffer; its end, or a failure, is final.
// Standard output written at once; its failures (a closed pipe, a full
// disk) are dropped, as the interface asks.
class LinuxStreams : public StandardStreams {
 public:
  LinuxStreams(int input_fd, int output_fd, SignalWait& signals)
      : input_fd_(input_fd), output_fd_(output_fd), signals_(signals) {}

  std::optional<std::uint8_t> ReadInputByte() override;
  void WriteOutput(std::string_view bytes) override;

 private:
  bool Refill();

  int input_fd_;
  int output_fd_;
  SignalWait& signals_;
  std::array<std::uint8_t, 4096> buffer_{};
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
};

}  // namespace labels::platform
