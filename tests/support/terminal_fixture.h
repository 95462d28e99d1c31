#pragma once

// Real pseudo-terminals and signals for the tests of the Linux terminal
// layer; no controlling terminal is needed.

#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "system/linux_io.h"
#include "support/terminal_mode.h"

namespace labels::testing {

// A pipe whose ends close with it.
struct Pipe {
  Pipe() {
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("pipe");
    reader = system::FileDescriptor(ends[0]);
    writer = system::FileDescriptor(ends[1]);
  }
  void Put(std::string_view bytes) const {
    if (write(writer.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("write to the pipe");
  }
  std::string Drain() const {
    std::string all;
    char bytes[4096];
    ssize_t got;
    while ((got = read(reader.get(), bytes, sizeof bytes)) > 0) all.append(bytes, static_cast<std::size_t>(got));
    return all;
  }
  system::FileDescriptor reader;
  system::FileDescriptor writer;
};

// A pty whose terminal side starts in the usual cooked mode.
struct Pty {
  Pty() {
    int master_fd = -1;
    int terminal_fd = -1;
    if (openpty(&master_fd, &terminal_fd, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    master = system::FileDescriptor(master_fd);
    terminal = system::FileDescriptor(terminal_fd);
  }

  termios Settings() const {
    termios settings{};
    if (tcgetattr(terminal.get(), &settings) != 0) throw std::runtime_error("tcgetattr");
    return settings;
  }

  void Type(std::string_view bytes) const {
    if (write(master.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("write to the pty master");
  }

  // What the terminal side wrote, as far as it arrives within the wait.
  std::string ReadShown(int wait_ms = 200) const {
    std::string shown;
    pollfd watched{master.get(), POLLIN, 0};
    while (poll(&watched, 1, wait_ms) > 0) {
      char bytes[4096];
      const ssize_t got = read(master.get(), bytes, sizeof bytes);
      if (got <= 0) break;
      shown.append(bytes, static_cast<std::size_t>(got));
      wait_ms = 20;
    }
    return shown;
  }

  // Blocks until typed bytes are readable on the terminal side.
  void AwaitTyped() const {
    pollfd watched{terminal.get(), POLLIN, 0};
    poll(&watched, 1, 2000);
  }

  void HangUp() { master = system::FileDescriptor(); }

  system::FileDescriptor master;
  system::FileDescriptor terminal;
};

// Sends a signal to the test's own thread again and again, from another
// thread, until done() says it was seen or a safety limit passes; then
// runs the fallback (which should unblock a call that slept through it).
class SignalSender {
 public:
  SignalSender(int number, std::function<bool()> done, std::function<void()> fallback = [] {})
      : target_(pthread_self()), thread_([this, number, done = std::move(done), fallback = std::move(fallback)] {
          const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(3);
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          while (!stop_.load() && !done() && std::chrono::steady_clock::now() < limit) {
            pthread_kill(target_, number);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
          if (!stop_.load()) fallback();
        }) {}
  ~SignalSender() {
    stop_.store(true);
    thread_.join();
  }
  SignalSender(const SignalSender&) = delete;
  SignalSender& operator=(const SignalSender&) = delete;

 private:
  pthread_t target_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace labels::testing
