#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "system/linux_signals.h"

namespace labels::devices {

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family() const { return storage.ss_family; }
};

// Turns a host name and port into stream addresses; empty when the name
// does not resolve. May block for as long as the system resolver likes.
using Resolver =
    std::function<std::vector<SocketAddress>(const std::string& host, std::uint16_t port)>;

std::vector<SocketAddress> SystemResolver(const std::string& host, std::uint16_t port);

struct Lookup {
  enum class Outcome { Found, NotFound, TimedOut };
  Outcome outcome = Outcome::NotFound;
  std::vector<SocketAddress> addresses;
};

// A numeric address is taken as it stands. A name is looked up on a thread
// of its own, since getaddrinfo has no time limit and cannot be cancelled:
// the wait for it goes through signals, and at the deadline the lookup is
// abandoned and finishes, or hangs, without the program. The thread blocks
// every signal, so that they keep cutting this thread's waits short.
Lookup LookUpWithin(const std::string& host, std::uint16_t port, const Resolver& resolver,
                    std::chrono::steady_clock::time_point deadline, system::SignalWait& signals);

}  // namespace labels::devices
