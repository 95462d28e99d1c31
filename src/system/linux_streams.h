#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "system/linux_signals.h"
#include "system/streams.h"

namespace labels::system {

// Puts /dev/null in the place of a standard descriptor that the process
// was started without. Left free, the next open would take it, and the
// printer or the terminal would then receive the dialogue or be read as
// the keyboard. Call before anything is opened.
void OpenMissingStandardDescriptors();

// Standard input read through a buffer; its end, or a failure, is final.
// Standard output written at once, or, when held, collected until the
// next wait for input or keys; its failures (a closed pipe, a full disk)
// are dropped, as the interface asks. Hold it only when nothing else
// writes to the same descriptor (the screen does when it is a terminal).
class LinuxStreams : public StandardStreams {
 public:
  LinuxStreams(int input_fd, int output_fd, SignalWait& signals, bool hold_output = false)
      : input_fd_(input_fd), output_fd_(output_fd), signals_(signals), hold_output_(hold_output) {}
  ~LinuxStreams() override;
  LinuxStreams(const LinuxStreams&) = delete;
  LinuxStreams& operator=(const LinuxStreams&) = delete;

  std::optional<std::uint8_t> ReadInputByte() override;
  bool InputWaiting() override;
  void WriteOutput(std::string_view bytes) override;
  void FlushOutput() override;

 private:
  bool Refill();

  int input_fd_;
  int output_fd_;
  SignalWait& signals_;
  std::array<std::uint8_t, 4096> buffer_{};
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
  bool hold_output_;
  std::string held_;
};

}  // namespace labels::system
