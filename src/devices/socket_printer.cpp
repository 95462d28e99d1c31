#include "devices/socket_printer.h"

#include <netinet/in.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

#include "system/deadline.h"
#include "text/quoting.h"

namespace labels::devices {

namespace {

// TCP_CLOSE of the kernel's connection states (tcpi_state).
constexpr std::uint8_t kConnectionClosed = 7;

// A small send queue keeps what the kernel holds for the server, and so
// what the program has handed on but the printer may not have, to a few
// segments of the path: a few kilobytes on a network. Less than a segment
// and a connection stalls on delayed acknowledgements (measured on
// loopback, whose segments are 64 KiB: 7 MB took 4 s instead of 5 ms).
// The kernel doubles what is asked.
constexpr int kSegmentsQueued = 2;
constexpr int kLeastSendQueue = 4 * 1024;

void KeepSendQueueSmall(int fd) {
  int segment = 0;
  socklen_t size = sizeof segment;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment, &size) != 0) return;
  const int queue = std::max(kLeastSendQueue, kSegmentsQueued * segment);
  (void)::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &queue, sizeof queue);  // a bound only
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
    KeepSendQueueSmall(attempt.get());
    socket_ = std::move(attempt);
    sent_ = acknowledged_ = widest_window_ = 0;
    reset_ = false;
    (void)LookAtAcknowledgements();  // the window is widest while the server's buffer is empty
    return DeviceStatus::Ok;
  }
}

DeviceStatus SocketPrinter::NoAnswer() {
  open_failure_ = "no answer from " + text::Visible(server_->host) + " " + std::string(kInTime);
  return DeviceStatus::Timeout;
}

WriteResult SocketPrinter::Write(Bytes bytes) {
  const WriteResult result = Send(bytes);
  last_failure_ = result.status;
  return result;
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

// A signal is looked at before every send, as on a local printer: a send
// into a socket buffer with room never blocks and would run through it.
// The limit counts from the last byte taken; the queue is small, so a
// byte is taken only as the server acknowledges earlier ones.
WriteResult SocketPrinter::Send(Bytes bytes) {
  if (!socket_.valid()) return {0, DeviceStatus::Unavailable};
  if (ServerHasGone()) return {0, IoFailure(std::string(kNotEveryByteTaken))};
  std::size_t taken = 0;
  Clock::time_point deadline = Clock::now() + limit_;
  while (taken < bytes.size()) {
    if (taken > 0 && signals_.Recorded()) break;  // counted first; the next Write looks at it
    signals_.Check();
    const ssize_t sent =
        ::send(socket_.get(), bytes.data() + taken, bytes.size() - taken, MSG_NOSIGNAL);
    if (sent > 0) {
      taken += static_cast<std::size_t>(sent);
      sent_ += static_cast<std::uint64_t>(sent);
      deadline = Clock::now() + limit_;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return {taken, SendFailure(errno)};
    (void)LookAtAcknowledgements();
    const system::SignalWait::Outcome outcome =
        signals_.WaitWritable(socket_.get(), system::MillisecondsUntil(deadline));
    if (outcome == system::SignalWait::Outcome::TimedOut) return {taken, DeviceStatus::Timeout};
  }
  return {taken, DeviceStatus::Ok};
}

DeviceStatus SocketPrinter::SendFailure(int error) {
  if (error == ETIMEDOUT) return DeviceStatus::Timeout;  // the kernel gave up retransmitting
  if (error == ECONNRESET || error == EPIPE) return NotEveryByteTaken(error);
  return IoFailure(std::strerror(error));
}

// The program is about to wait: a server that has closed or reset the
// connection meanwhile is told now, not at the next label.
DeviceStatus SocketPrinter::Flush() {
  if (!socket_.valid()) return DeviceStatus::Ok;
  last_failure_ = ServerHasGone() ? IoFailure(std::string(kNotEveryByteTaken)) : DeviceStatus::Ok;
  return last_failure_;
}

// A server that has closed its end reads no more: what is sent now would
// be taken by the kernel and lost.
bool SocketPrinter::ServerHasGone() const {
  pollfd request{socket_.get(), POLLRDHUP, 0};
  return ::poll(&request, 1, 0) > 0 && (request.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// The server has every byte once it has acknowledged all of them, with
// no stretch of the limit without progress, and then closed its end. One
// that stays open past the limit after that is left: it may be a server
// that closes only when it has printed. A signal ends the run as in a
// write.
DeviceStatus SocketPrinter::Finish() {
  if (!socket_.valid()) return DeviceStatus::Ok;
  if (const DeviceStatus status = Flush(); status != DeviceStatus::Ok) return status;
  if (const DeviceStatus status = WaitForAcknowledgement(); status != DeviceStatus::Ok) {
    last_failure_ = status;
    return status;
  }
  const Clock::time_point deadline = Clock::now() + limit_;
  // Not connected any more: the server reset the connection meanwhile.
  last_failure_ = ::shutdown(socket_.get(), SHUT_WR) == 0 ? WaitForServerToClose(deadline)
                                                          : NotEveryByteTaken(errno);
  return last_failure_;
}

DeviceStatus SocketPrinter::IoFailure(std::string reason) {
  io_failure_ = std::move(reason);
  return DeviceStatus::IoError;
}

DeviceStatus SocketPrinter::NotEveryByteTaken(int error) {
  NoteError(error);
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

// Every byte acknowledged, each stretch without progress shorter than the
// limit.
DeviceStatus SocketPrinter::WaitForAcknowledgement() {
  constexpr int kStepMs = 10;
  Clock::time_point deadline = Clock::now() + limit_;
  (void)LookAtAcknowledgements();
  while (acknowledged_ < sent_) {
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    if (error != 0) return NotEveryByteTaken(error);
    const int left = system::MillisecondsUntil(deadline);
    if (left == 0) return DeviceStatus::Timeout;
    if (signals_.Wait(-1, 0, std::min(left, kStepMs)) == system::SignalWait::Outcome::Interrupted) {
      signals_.Check();
    }
    if (LookAtAcknowledgements()) deadline = Clock::now() + limit_;
  }
  return DeviceStatus::Ok;
}

// The unacknowledged bytes are the send queue (SIOCOUTQ); the window is
// read on the way, since a reset connection no longer tells it.
// A connection already reset has dropped its queue, which then tells
// nothing: what was acknowledged stays as last seen.
bool SocketPrinter::LookAtAcknowledgements() {
  if (reset_) return false;
  tcp_info info{};
  socklen_t size = sizeof info;
  if (::getsockopt(socket_.get(), IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return false;
  if (info.tcpi_state == kConnectionClosed) {
    reset_ = true;
    return false;
  }
  if (size >= offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd) {
    widest_window_ = std::max<std::uint64_t>(widest_window_, info.tcpi_snd_wnd);
  }
  int queued = 0;
  if (::ioctl(socket_.get(), SIOCOUTQ, &queued) != 0 || queued < 0) return false;
  // The queue counts a FIN too, once the stream is shut.
  const std::uint64_t unacknowledged = std::min<std::uint64_t>(static_cast<std::uint64_t>(queued), sent_);
  const std::uint64_t acknowledged = sent_ - unacknowledged;
  if (acknowledged <= acknowledged_) return false;
  acknowledged_ = acknowledged;
  return true;
}

void SocketPrinter::NoteError(int error) {
  if (error == ECONNRESET || error == EPIPE || error == ENOTCONN) reset_ = true;
}

// The window is seen only when we look, between the server's updates, and
// its right edge may have stood further on than any value seen (measured:
// up to a sixth more on loopback); twice the widest seen covers that.
std::uint64_t SocketPrinter::Vouched(std::uint64_t taken) {
  if (socket_.valid()) (void)LookAtAcknowledgements();
  std::uint64_t vouched = std::min(acknowledged_, taken);
  const std::uint64_t unread_at_most = 2 * widest_window_;
  if (reset_) vouched = vouched > unread_at_most ? vouched - unread_at_most : 0;
  return vouched;
}

// Only Finish tells the server that the stream is complete.
void SocketPrinter::Close() { socket_ = system::FileDescriptor(); }

}  // namespace labels::devices
