#include "platform/linux_io.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace labels::platform {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) close(fd_);
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool WriteAll(int fd, std::string_view bytes, SignalWait& signals) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      signals.Check();
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (signals.WaitWritable(fd, -1) == SignalWait::Outcome::Interrupted) signals.Check();
    } else {
      if (written == 0) errno = EIO;  // no progress is no different from a failure
      return false;
    }
  }
  return true;
}

}  // namespace labels::platform
