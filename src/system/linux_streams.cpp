#include "system/linux_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "system/linux_io.h"

namespace labels::system {

void OpenMissingStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is this one, as the lower ones are open.
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      (void)dup2(null, fd);  // nothing better to do without /dev/null's help
      (void)close(null);
    }
  }
}

std::optional<std::uint8_t> LinuxStreams::ReadInputByte() {
  if (position_ == filled_ && !Refill()) return std::nullopt;
  return buffer_[position_++];
}

bool LinuxStreams::InputWaiting() {
  if (position_ < filled_ || ended_) return true;
  pollfd watched{input_fd_, POLLIN, 0};
  return poll(&watched, 1, 0) != 0;  // readable, at its end, or failing
}

bool LinuxStreams::Refill() {
  if (ended_) return false;
  FlushOutput();
  for (;;) {
    // A signal that came while the program was busy has cut no call short;
    // the read would sleep through it.
    if (signals_.WaitReadable(input_fd_, -1) == SignalWait::Outcome::Interrupted) {
      signals_.Check();
      continue;
    }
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

// A batch run would otherwise spend a system call on every few bytes.
constexpr std::size_t kMostHeld = 1 << 16;

LinuxStreams::~LinuxStreams() {
  try {
    FlushOutput();
  } catch (const EndSignal&) {
    // The run is over either way; what could not be written is lost.
  }
}

void LinuxStreams::WriteOutput(std::string_view bytes) {
  if (!hold_output_) {
    // Failures are dropped on purpose: nothing reads a report nobody can see.
    WriteAll(output_fd_, bytes, signals_);
    return;
  }
  held_.append(bytes);
  if (held_.size() >= kMostHeld) FlushOutput();
}

void LinuxStreams::FlushOutput() {
  if (held_.empty()) return;
  const std::string bytes = std::exchange(held_, {});
  WriteAll(output_fd_, bytes, signals_);
}

}  // namespace labels::system
