/*
 * Turns a host and port into stream addresses without letting a stuck resolver hold the program
 * past a deadline. A numeric host is answered at once; a name goes to a second thread, while the
 * caller waits on an eventfd that this thread writes to when it is done. Both threads share
 * ownership of the result, so the caller can give up at the deadline or on a signal while the
 * lookup still runs.
 */
#include "devices/name_lookup.h"

#include <netdb.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "system/deadline.h"
#include "system/linux_io.h"

namespace labels::devices {

namespace {

std::vector<SocketAddress> GetAddresses(const std::string& host, std::uint16_t port, int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return {};
  std::vector<SocketAddress> addresses;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    // An address longer than sockaddr_storage would overrun the copy below, so it is passed over;
    // the others keep getaddrinfo's order.
    if (entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress address;
    std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
    address.length = entry->ai_addrlen;
    addresses.push_back(address);
  }
  freeaddrinfo(found);
  return addresses;
}

// Shared by the waiting thread and the lookup thread; the last one to let
// go closes the descriptor.
struct PendingLookup {
  system::FileDescriptor done{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  std::atomic<bool> finished{false};
  std::vector<SocketAddress> addresses;
};

void RunLookup(const std::shared_ptr<PendingLookup>& pending, const std::string& host,
               std::uint16_t port, const Resolver& resolver) {
  // The order matters: the addresses are in place before finished is released, so a waiter that
  // loads true sees them whole, and the eventfd is written last, so a waiter it wakes finds
  // finished already set.
  pending->addresses = resolver(host, port);
  pending->finished.store(true, std::memory_order_release);
  const std::uint64_t one = 1;
  (void)!write(pending->done.get(), &one, sizeof one);  // the counter cannot overflow on one add
}

// Empty when no thread could be started.
std::optional<std::thread> StartLookupThread(const std::shared_ptr<PendingLookup>& pending,
                                             const std::string& host, std::uint16_t port,
                                             const Resolver& resolver) {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);  // the new thread inherits the mask
  std::optional<std::thread> started;
  try {
    // std::thread copies its arguments, so an abandoned lookup reads its own host and resolver,
    // not the caller's, which may be gone by then.
    started.emplace(RunLookup, pending, host, port, resolver);
  } catch (const std::system_error&) {
    started.reset();
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return started;
}

// Joins a lookup that has finished or is about to; leaves one that may hang.
class LookupThread {
 public:
  explicit LookupThread(std::thread thread) : thread_(std::move(thread)) {}
  ~LookupThread() {
    // Destroying a std::thread that is still joinable ends the program, so every way out must join
    // or detach, an exception from signals.Check() included.
    if (finished_) {
      thread_.join();
    } else {
      thread_.detach();
    }
  }
  LookupThread(const LookupThread&) = delete;
  LookupThread& operator=(const LookupThread&) = delete;
  void NoteFinished() { finished_ = true; }

 private:
  std::thread thread_;
  bool finished_ = false;
};

Lookup Finished(const PendingLookup& pending) {
  if (pending.addresses.empty()) return {Lookup::Outcome::NotFound, {}};
  return {Lookup::Outcome::Found, pending.addresses};
}

}  // namespace

std::vector<SocketAddress> SystemResolver(const std::string& host, std::uint16_t port) {
  return GetAddresses(host, port, 0);
}

Lookup LookUpWithin(const std::string& host, std::uint16_t port, const Resolver& resolver,
                    std::chrono::steady_clock::time_point deadline, system::SignalWait& signals) {
  if (std::vector<SocketAddress> numeric = GetAddresses(host, port, AI_NUMERICHOST);
      !numeric.empty()) {
    return {Lookup::Outcome::Found, std::move(numeric)};
  }
  auto pending = std::make_shared<PendingLookup>();
  // A default Lookup says NotFound, so a missing eventfd or thread reads to the caller like a name
  // that did not resolve.
  if (!pending->done.valid()) return {};
  std::optional<std::thread> started = StartLookupThread(pending, host, port, resolver);
  if (!started) return {};
  LookupThread thread(std::move(*started));
  for (;;) {
    // Tested before each wait, so a lookup that is already done counts even when the deadline has
    // passed.
    if (pending->finished.load(std::memory_order_acquire)) {
      thread.NoteFinished();
      return Finished(*pending);
    }
    switch (signals.WaitReadable(pending->done.get(), system::MillisecondsUntil(deadline))) {
      case system::SignalWait::Outcome::Interrupted: signals.Check(); break;
      case system::SignalWait::Outcome::TimedOut: return {Lookup::Outcome::TimedOut, {}};
      case system::SignalWait::Outcome::Ready: break;
    }
  }
}

}  // namespace labels::devices
