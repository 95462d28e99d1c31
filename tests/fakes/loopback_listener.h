#pragma once

// A print server of the test's own: a TCP listener on a loopback address
// that takes one connection and does with it what the test says.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <stdexcept>
#include <string>

namespace labels::fakes {

enum class Loopback { V4, V6 };

class LoopbackListener {
 public:
  // receive_buffer: a small one makes the connection fill up quickly when
  // the test stops reading; 0 leaves the system's.
  explicit LoopbackListener(Loopback family, int receive_buffer = 0) : family_(family) {
    listener_ = socket(Domain(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("socket");
    if (receive_buffer > 0) {
      // Small segments too, or loopback's large ones let the sender queue
      // megabytes before it blocks.
      const int segment = 536;
      setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
      setsockopt(listener_, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
    }
    sockaddr_storage address = Address(0);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 1) != 0) {
      throw std::runtime_error("bind or listen on loopback");
    }
    socklen_t size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(family == Loopback::V4 ? reinterpret_cast<sockaddr_in&>(address).sin_port
                                         : reinterpret_cast<sockaddr_in6&>(address).sin6_port);
  }
  ~LoopbackListener() {
    if (connection_ >= 0) close(connection_);
    if (listener_ >= 0) close(listener_);
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  std::uint16_t port() const { return port_; }
  std::string Uri() const {
    const std::string host = family_ == Loopback::V4 ? "127.0.0.1" : "[::1]";
    return "socket://" + host + ":" + std::to_string(port_);
  }

  // Waits for the program's connection; false if none came in time.
  bool Accept(int timeout_ms = 10000) {
    if (connection_ >= 0) return true;
    pollfd request{listener_, POLLIN, 0};
    if (poll(&request, 1, timeout_ms) <= 0) return false;
    connection_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return connection_ >= 0;
  }

  // Reads up to count bytes, or until the peer closes or nothing comes for
  // quiet_ms.
  std::string Read(std::size_t count = std::string::npos, int quiet_ms = 10000) {
    std::string got;
    if (!Accept(quiet_ms)) return got;
    char buffer[4096];
    while (got.size() < count) {
      pollfd request{connection_, POLLIN, 0};
      if (poll(&request, 1, quiet_ms) <= 0) break;
      const std::size_t want = std::min(sizeof buffer, count - got.size());
      const ssize_t n = recv(connection_, buffer, want, 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  // Everything up to the program's end of the stream.
  std::string ReadToEnd(int quiet_ms = 10000) { return Read(std::string::npos, quiet_ms); }

  // Goes away: with bytes still unread the peer gets a reset.
  void CloseConnection() {
    if (connection_ >= 0) close(connection_);
    connection_ = -1;
  }

 private:
  int Domain() const { return family_ == Loopback::V4 ? AF_INET : AF_INET6; }

  sockaddr_storage Address(std::uint16_t port) const {
    sockaddr_storage storage{};
    if (family_ == Loopback::V4) {
      auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
      v4.sin_family = AF_INET;
      v4.sin_port = htons(port);
      v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    } else {
      auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
      v6.sin6_family = AF_INET6;
      v6.sin6_port = htons(port);
      v6.sin6_addr = in6addr_loopback;
    }
    return storage;
  }

  Loopback family_;
  int listener_ = -1;
  int connection_ = -1;
  std::uint16_t port_ = 0;
};

// A print server's side of one run, served in the background: takes up to
// `taken` bytes (npos: to the end of the stream) and closes; one that stays
// open closes only at Release, once the program has ended.
class BackgroundServer {
 public:
  static constexpr std::size_t kEverything = std::string::npos;
  BackgroundServer(LoopbackListener& listener, std::size_t taken, bool stays_open) {
    received_ = std::async(std::launch::async, [&listener, taken, stays_open, this] {
      std::string bytes = listener.Read(taken);
      if (stays_open) released_.get_future().wait();
      listener.CloseConnection();
      return bytes;
    });
  }
  ~BackgroundServer() { Received(); }
  BackgroundServer(const BackgroundServer&) = delete;
  BackgroundServer& operator=(const BackgroundServer&) = delete;

  // What it got; releases one that stays open.
  std::string Received() {
    if (!released_once_) {
      released_once_ = true;
      released_.set_value();
    }
    return received_.valid() ? received_.get() : std::string{};
  }

 private:
  std::promise<void> released_;
  bool released_once_ = false;
  std::future<std::string> received_;
};

// A loopback port on which nothing listens (taken, then let go).
inline std::string UnusedLoopbackPrinter() {
  std::uint16_t port = 0;
  {
    LoopbackListener taken(Loopback::V4);
    port = taken.port();
  }
  return "socket://127.0.0.1:" + std::to_string(port);
}

}  // namespace labels::fakes
