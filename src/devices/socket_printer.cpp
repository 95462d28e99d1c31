#include "devices/socket_printer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "system/deadline.h"
#include "text/quoting.h"

namespace labels::devices {

namespace {

// Corked, the bytes of one-byte sends go out in full segments (or after
// at most 200 ms) instead of a segment each: on a fast network sending
// them would cost more than the bytes. Uncorking sends what is held.
void SetCork(int fd, bool on) {
  const int value = on ? 1 : 0;
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_CORK, &value, sizeof value);  // an optimisation only
}

// The descriptor of a connection attempt that is still under way.
bool ConnectStarted(int fd, const SocketAddress& address) {
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0) {
    return true;
  }
  return errno == EINPROGRESS || errno == EINTR;  // both go on in the background
}

constexpr std::string_view kInTime = "within the time limit (LABELS_PRINTER_TIMEOUT)";

// A refusal, an unreachable host or network, in the system's words.
std::string ReasonForConnectError(int error, std::uint16_t port) {
  if (error == ECONNREFUSED) {
    return "connection refused: nothing listens on port " + std::to_string(port);
  }
  return std::strerror(error);
}

constexpr std::string_view kNotEveryByteTaken = "the server closed before taking every byte";

// As the user writes it: an IPv6 address in brackets, or its port would
// read as part of it.
std::string PrinterName(const std::optional<PrintServer>& server) {
  std::string name(kSocketScheme);
  if (!server) return name;
  const bool bracketed = server->host.find(':') != std::string::npos;
  name += bracketed ? "[" + server->host + "]" : server->host;
  return name + ":" + std::to_string(server->port);
}

}  // namespace

std::optional<PrintServer> ParseSocketPrinter(std::string_view name) {
  return ReadSocketAddress(name).server;
}

SocketPrinter::SocketPrinter(std::optional<PrintServer> server,
                             std::chrono::milliseconds not_ready_limit, system::SignalWait& signals,
                             Resolver resolver)
    : server_(std::move(server)),
      name_(PrinterName(server_)),
      limit_(not_ready_limit),
      signals_(signals),
      resolver_(std::move(resolver)) {}

SocketPrinter::SocketPrinter(std::string_view name, std::chrono::milliseconds not_ready_limit,
                             system::SignalWait& signals, Resolver resolver)
    : SocketPrinter(ParseSocketPrinter(name), not_ready_limit, signals, std::move(resolver)) {
  name_ = name;
  if (!server_) open_failure_ = ReadSocketAddress(name).problem;
}

SocketPrinter::~SocketPrinter() { Close(); }

DeviceStatus SocketPrinter::Open() {
  last_failure_ = OpenConnection();
  return last_failure_;
}

DeviceStatus SocketPrinter::OpenConnection() {
  if (socket_.valid()) return DeviceStatus::Ok;
  if (!server_) return DeviceStatus::Unavailable;
  const Clock::time_point deadline = Clock::now() + limit_;
  const Lookup lookup = LookUpWithin(server_->host, server_->port, resolver_, deadline, signals_);
  const std::string host = text::Visible(server_->host);
  if (lookup.outcome == Lookup::Outcome::TimedOut) {
    open_failure_ = "no answer from the name service for " + host + " " + std::string(kInTime);
    return DeviceStatus::Timeout;
  }
  open_failure_ = "unknown host " + host;
  DeviceStatus status = DeviceStatus::Unavailable;
  for (const SocketAddress& address : lookup.addresses) {
    status = Connect(address, deadline);
    if (status != DeviceStatus::Unavailable) return status;
  }
  return status;
}

// Unavailable lets the next address be tried.
DeviceStatus SocketPrinter::Connect(const SocketAddress& address, Clock::time_point deadline) {
  system::FileDescriptor attempt(::socket(address.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!attempt.valid() || !ConnectStarted(attempt.get(), address)) {
    open_failure_ = ReasonForConnectError(errno, server_->port);
    return DeviceStatus::Unavailable;
  }
  for (;;) {
    const system::SignalWait::Outcome outcome =
        signals_.WaitWritable(attempt.get(), system::MillisecondsUntil(deadline));
    if (outcome == system::SignalWait::Outcome::Interrupted) {
      signals_.Check();
      continue;
    }
    if (outcome == system::SignalWait::Outcome::TimedOut) return NoAnswer();
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(attempt.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    if (error == ETIMEDOUT) return NoAnswer();
    if (error != 0) {
      open_failure_ = ReasonForConnectError(error, server_->port);
      return DeviceStatus::Unavailable;
    }
    open_failure_.clear();
    SetCork(attempt.get(), true);
    socket_ = std::move(attempt);
    return DeviceStatus::Ok;
  }
}

DeviceStatus SocketPrinter::NoAnswer() {
  open_failure_ = "no answer from " + text::Visible(server_->host) + " " + std::string(kInTime);
  return DeviceStatus::Timeout;
}

DeviceStatus SocketPrinter::Write(std::uint8_t byte) {
  last_failure_ = Send(byte);
  return last_failure_;
}

DeviceFailure SocketPrinter::Failure() const {
  const std::string name = text::Visible(name_);
  switch (last_failure_) {
    case DeviceStatus::Timeout:
      return {name, open_failure_.empty() ? std::string(kNotReadyInTime) : open_failure_};
    case DeviceStatus::IoError:
      return {name, io_failure_};
    default:
      return {name, open_failure_};
  }
}

// A signal is looked at before every byte, as on a local printer: a send
// into a roomy socket buffer never blocks and would run through it.
DeviceStatus SocketPrinter::Send(std::uint8_t byte) {
  if (!socket_.valid()) return DeviceStatus::Unavailable;
  signals_.Check();
  const Clock::time_point deadline = Clock::now() + limit_;
  for (;;) {
    if (::send(socket_.get(), &byte, 1, MSG_NOSIGNAL) == 1) return DeviceStatus::Ok;
    if (errno == EINTR) {
      signals_.Check();
      continue;
    }
    if (errno == ETIMEDOUT) return DeviceStatus::Timeout;  // the kernel gave up retransmitting
    if (errno != EAGAIN && errno != EWOULDBLOCK) return IoFailure(std::strerror(errno));
    const system::SignalWait::Outcome outcome =
        signals_.WaitWritable(socket_.get(), system::MillisecondsUntil(deadline));
    if (outcome == system::SignalWait::Outcome::Interrupted) signals_.Check();
    if (outcome == system::SignalWait::Outcome::TimedOut) return DeviceStatus::Timeout;
  }
}

// Bytes held back to fill a segment go out now: the program is about to
// wait, and the printer should not wait with it. A server that has closed
// or reset the connection meanwhile got none of them.
DeviceStatus SocketPrinter::Flush() {
  if (!socket_.valid()) return DeviceStatus::Ok;
  SetCork(socket_.get(), false);
  SetCork(socket_.get(), true);
  pollfd request{socket_.get(), POLLRDHUP, 0};
  const bool gone =
      ::poll(&request, 1, 0) > 0 && (request.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  last_failure_ = gone ? IoFailure(std::string(kNotEveryByteTaken)) : DeviceStatus::Ok;
  return last_failure_;
}

// The server has every byte once it has closed its end and acknowledged
// all of them. One that stays open past the limit is left: it may be a
// server that closes only when it has printed. A signal ends the run as
// in a write.
DeviceStatus SocketPrinter::Finish() {
  if (!socket_.valid()) return DeviceStatus::Ok;
  if (const DeviceStatus status = Flush(); status != DeviceStatus::Ok) return status;
  const Clock::time_point deadline = Clock::now() + limit_;
  last_failure_ = ::shutdown(socket_.get(), SHUT_WR) == 0 ? WaitForServerToClose(deadline)
                                                          : IoFailure(std::strerror(errno));
  return last_failure_;
}

DeviceStatus SocketPrinter::IoFailure(std::string reason) {
  io_failure_ = std::move(reason);
  return DeviceStatus::IoError;
}

DeviceStatus SocketPrinter::NotEveryByteTaken(int error) {
  return IoFailure(std::string(kNotEveryByteTaken) + ": " + std::strerror(error));
}

DeviceStatus SocketPrinter::WaitForServerToClose(Clock::time_point deadline) {
  std::array<char, 512> discarded{};
  for (;;) {
    const system::SignalWait::Outcome outcome =
        signals_.WaitReadable(socket_.get(), system::MillisecondsUntil(deadline));
    if (outcome == system::SignalWait::Outcome::TimedOut) return DeviceStatus::Ok;
    if (outcome == system::SignalWait::Outcome::Interrupted) {
      signals_.Check();
      continue;
    }
    const ssize_t got = ::recv(socket_.get(), discarded.data(), discarded.size(), MSG_DONTWAIT);
    if (got == 0) return WaitUntilEveryByteIsTaken(deadline);
    if (got < 0 && errno != EINTR && errno != EAGAIN) return NotEveryByteTaken(errno);
  }
}

// A server that closed before our last bytes arrived answers them with a
// reset, which comes after its close.
DeviceStatus SocketPrinter::WaitUntilEveryByteIsTaken(Clock::time_point deadline) {
  constexpr int kStepMs = 10;
  for (;;) {
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    if (error != 0) return NotEveryByteTaken(error);
    int unacknowledged = 0;
    if (::ioctl(socket_.get(), SIOCOUTQ, &unacknowledged) != 0) return NotEveryByteTaken(errno);
    if (unacknowledged == 0) return DeviceStatus::Ok;
    const int left = system::MillisecondsUntil(deadline);
    if (left == 0) return DeviceStatus::Timeout;
    if (signals_.Wait(-1, 0, std::min(left, kStepMs)) == system::SignalWait::Outcome::Interrupted) {
      signals_.Check();
    }
  }
}

// Only Finish tells the server that the stream is complete.
void SocketPrinter::Close() { socket_ = system::FileDescriptor(); }

}  // namespace labels::devices
