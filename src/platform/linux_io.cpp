#include "platform/linux_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace labels::platform {
namespace {

// False when the wait itself failed.
bool WaitWritable(int fd, SignalCheck& signals) {
  pollfd watched{fd, POLLOUT, 0};
  while (poll(&watched, 1, -1) < 0) {
    if (errno != EINTR) return false;
    signals.Check();
  }
  return true;
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes, SignalCheck& signals) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      signals.Check();
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitWritable(fd, signals)) return false;
    } else {
      if (written == 0) errno = EIO;  // no progress is no different from a failure
      return false;
    }
  }
  return true;
}

}  // namespace labels::platform
