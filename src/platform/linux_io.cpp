#include "platform/linux_io.h"

#include <fcntl.h>
#include <poll.h>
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

namespace {

bool IsRetry(int error) { return error == EINTR || error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

// The descriptor is non-blocking for this one call only: its open file
// description is shared with the shell and whoever else started us.
ssize_t WriteWithoutWaiting(int fd, std::string_view bytes) {
  const int flags = fcntl(fd, F_GETFL);
  const bool switched = flags >= 0 && (flags & O_NONBLOCK) == 0 &&
                        fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
  const ssize_t written = write(fd, bytes.data(), bytes.size());
  const int error = errno;
  if (switched) fcntl(fd, F_SETFL, flags);
  errno = error;
  return written;
}

// A write that blocked would sleep through a signal that came just before
// it; the wait for room is where signals are seen.
bool WriteAll(int fd, std::string_view bytes, SignalWait& signals) {
  while (!bytes.empty()) {
    if (signals.WaitWritable(fd, -1) != SignalWait::Outcome::Ready) {
      signals.Check();
      continue;
    }
    const ssize_t written = WriteWithoutWaiting(fd, bytes);
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written == 0 || !IsRetry(errno)) {
      if (written == 0) errno = EIO;  // no progress is no different from a failure
      return false;
    }
  }
  return true;
}

bool WriteWithin(int fd, std::string_view bytes, int patience_ms) {
  while (!bytes.empty()) {
    pollfd watched{fd, POLLOUT, 0};
    const int ready = poll(&watched, 1, patience_ms);
    if (ready == 0) return false;
    if (ready < 0 && errno != EINTR) return false;
    if (ready < 0) continue;
    const ssize_t written = WriteWithoutWaiting(fd, bytes);
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written == 0 || !IsRetry(errno)) {
      return false;
    }
  }
  return true;
}

}  // namespace labels::platform
