/*
 * Connects a fresh non-blocking socket, sends one small request and takes readiness to read as the
 * answer. Connecting and waiting for the reply share one deadline, so time spent on the first is
 * gone for the second. An error on the way ends the probe with its errno value.
 */
#include "devices/spooler_probe.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "system/deadline.h"
#include "system/linux_io.h"

namespace labels::devices {

namespace {

// A request every HTTP server answers, if only with a refusal.
constexpr std::string_view kRequest = "HEAD / HTTP/1.1\r\nHost: localhost\r\n\r\n";

using Outcome = system::SignalWait::Outcome;

// Waits through signals: a recorded one is acted on (and may end the run).
Outcome WaitFor(system::SignalWait& signals, int fd, short events,
                std::chrono::steady_clock::time_point deadline) {
  // The time left is worked out anew on each pass, so repeated signals cannot stretch the wait
  // past the deadline.
  for (;;) {
    const Outcome outcome = signals.Wait(fd, events, system::MillisecondsUntil(deadline));
    if (outcome != Outcome::Interrupted) return outcome;
    signals.Check();
  }
}

// A failed query returns its own errno, so zero means that the connection was made.
int PendingError(int fd) {
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
  return error;
}

}  // namespace

std::optional<SocketAddress> LocalSocketAddress(const std::string& path) {
  SocketAddress address;
  auto& local = reinterpret_cast<sockaddr_un&>(address.storage);
  // One byte stays free for the terminating zero: of the 108 bytes Linux has here, a path may fill
  // 107.
  if (path.size() >= sizeof local.sun_path) return std::nullopt;
  local.sun_family = AF_UNIX;
  path.copy(local.sun_path, path.size());
  address.length = static_cast<socklen_t>(sizeof local);
  return address;
}

Probe ProbeSpooler(const SocketAddress& address, std::chrono::steady_clock::time_point deadline,
                   system::SignalWait& signals) {
  system::FileDescriptor socket(
      ::socket(address.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return {ProbeOutcome::Refused, errno};
  const auto* target = reinterpret_cast<const sockaddr*>(&address.storage);
  // With these two errors the connection is still being made in the background, and the wait below
  // sees it through.
  if (::connect(socket.get(), target, address.length) != 0 && errno != EINPROGRESS &&
      errno != EINTR) {
    return {ProbeOutcome::Refused, errno};
  }
  if (WaitFor(signals, socket.get(), POLLOUT, deadline) == Outcome::TimedOut) {
    return {ProbeOutcome::NoAnswer, 0};
  }
  // A socket turns writable when its connection fails, too; only the pending error tells the two
  // apart.
  if (const int error = PendingError(socket.get()); error != 0) {
    // ETIMEDOUT means the kernel gave up on a silent server, so it counts as no answer, though the
    // error is kept.
    return {error == ETIMEDOUT ? ProbeOutcome::NoAnswer : ProbeOutcome::Refused, error};
  }
  // The request is far smaller than any socket buffer: one send takes it.
  if (::send(socket.get(), kRequest.data(), kRequest.size(), MSG_NOSIGNAL) < 0) {
    return {ProbeOutcome::Refused, errno};
  }
  if (WaitFor(signals, socket.get(), POLLIN, deadline) == Outcome::TimedOut) {
    return {ProbeOutcome::NoAnswer, 0};
  }
  return {ProbeOutcome::Answers, 0};
}

}  // namespace labels::devices
