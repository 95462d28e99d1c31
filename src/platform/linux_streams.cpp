#include "platform/linux_streams.h"

#include <unistd.h>

#include <cerrno>

#include "platform/linux_io.h"

namespace labels::platform {

std::optional<std::uint8_t> LinuxStreams::ReadInputByte() {
  if (position_ == filled_ && !Refill()) return std::nullopt;
  return buffer_[position_++];
}

bool LinuxStreams::Refill() {
  if (ended_) return false;
  for (;;) {
    const ssize_t got = read(input_fd_, buffer_.data(), buffer_.size());
    if (got > 0) {
      position_ = 0;
      filled_ = static_cast<std::size_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) {
      signals_.Check();
      continue;
    }
    ended_ = true;  // a read error counts as the end of the input
    return false;
  }
}

void LinuxStreams::WriteOutput(std::string_view bytes) {
  // Failures are dropped on purpose: nothing reads a report nobody can see.
  WriteAll(output_fd_, bytes, signals_);
}

}  // namespace labels::platform
