#include "system/linux_io.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace labels::system {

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

// The descriptor is non-blocking for one call only: its open file
// description is shared with the shell and whoever else started us.
// False when it could not be made so, and a write could block.
bool SwitchToNonBlocking(int fd, int flags, bool& switched) {
  switched = false;
  if (flags < 0) return false;
  if ((flags & O_NONBLOCK) != 0) return true;
  switched = fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
  return switched;
}

ssize_t WriteAndPutFlagsBack(int fd, int flags, bool switched, std::string_view bytes) {
  const ssize_t written = write(fd, bytes.data(), bytes.size());
  const int error = errno;
  if (switched) fcntl(fd, F_SETFL, flags);
  errno = error;
  return written;
}

// False when the wait was cut short; the signal has then been acted on.
bool WaitedForRoom(int fd, SignalWait& signals) {
  if (signals.WaitWritable(fd, -1) == SignalWait::Outcome::Ready) return true;
  signals.Check();
  return false;
}

}  // namespace

ssize_t WriteWithoutWaiting(int fd, std::string_view bytes) {
  const int flags = fcntl(fd, F_GETFL);
  bool switched = false;
  SwitchToNonBlocking(fd, flags, switched);
  return WriteAndPutFlagsBack(fd, flags, switched, bytes);
}

int SharedStatusFlags::Current(const SignalWait& signals) {
  if (flags_ < 0 || read_after_continues_ != signals.Continues()) {
    flags_ = fcntl(fd_, F_GETFL);
    read_after_continues_ = signals.Continues();
  }
  return flags_;
}

// The record is looked at before every write, and the write itself cannot
// block, so no signal is slept through; the wait for room, where signals
// cut the sleep short, comes only when there is none.
bool WriteAll(SharedStatusFlags& output, std::string_view bytes, SignalWait& signals) {
  const int fd = output.fd();
  while (!bytes.empty()) {
    if (signals.Recorded()) {
      signals.Check();
      continue;
    }
    const int flags = output.Current(signals);
    bool switched = false;
    if (!SwitchToNonBlocking(fd, flags, switched) && !WaitedForRoom(fd, signals)) continue;
    const ssize_t written = WriteAndPutFlagsBack(fd, flags, switched, bytes);
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written == 0 || !IsRetry(errno)) {
      if (written == 0) errno = EIO;  // no progress is no different from a failure
      return false;
    } else if (errno != EINTR) {
      WaitedForRoom(fd, signals);
    }
  }
  return true;
}

bool WriteAll(int fd, std::string_view bytes, SignalWait& signals) {
  SharedStatusFlags output(fd);
  return WriteAll(output, bytes, signals);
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

}  // namespace labels::system
