/*
 * Routes fault signals to one handler, which applies the saved terminal settings, reinstates that
 * signal's earlier action and raises it again. The constructor fills the shared state before
 * arming it. The destructor disarms and removes the handlers without touching the line.
 */
#include "devices/line_guard.h"

#include <array>
#include <cassert>

namespace labels::devices {

namespace {

constexpr std::array kFaults{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
constexpr std::size_t kAlternateStackBytes = 64 * 1024;

// Read by the handler only, written only while it is not armed.
struct Guarded {
  int fd = -1;
  termios settings{};
  std::array<struct sigaction, kFaults.size()> previous{};
};
Guarded guarded;
volatile sig_atomic_t armed = 0;

// Only async-signal-safe calls: tcsetattr, sigaction, raise.
void PutTheLineBack(int number) {
  if (armed) {
    // Cleared first, so a second fault inside tcsetattr skips the restore and goes straight on to
    // the earlier action.
    armed = 0;
    tcsetattr(guarded.fd, TCSANOW, &guarded.settings);
  }
  for (std::size_t i = 0; i < kFaults.size(); ++i) {
    if (kFaults[i] == number) sigaction(number, &guarded.previous[i], nullptr);
  }
  // SA_NODEFER: delivered now, to the handler before ours or the default.
  raise(number);
}

}  // namespace

LineGuard::LineGuard(int fd, const termios& settings) {
  assert(!armed && "one line guard at a time");
  UseAlternateStackIfNone();
  guarded.fd = fd;
  guarded.settings = settings;
  struct sigaction action {};
  action.sa_handler = PutTheLineBack;
  action.sa_flags = SA_NODEFER | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kFaults.size(); ++i) sigaction(kFaults[i], &action, &guarded.previous[i]);
  armed = 1;
}

LineGuard::~LineGuard() {
  armed = 0;
  for (std::size_t i = 0; i < kFaults.size(); ++i) sigaction(kFaults[i], &guarded.previous[i], nullptr);
  // Only after the handlers that run on this stack are gone, and before the member frees its
  // memory.
  if (alternate_stack_) sigaltstack(&previous_stack_, nullptr);
}

void LineGuard::UseAlternateStackIfNone() {
  stack_t current{};
  // An alternate stack belongs to one thread, so this check and the stack set below cover the
  // constructing thread only.
  if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
  alternate_stack_ = std::make_unique<std::byte[]>(kAlternateStackBytes);
  stack_t ours{};
  ours.ss_sp = alternate_stack_.get();
  ours.ss_size = kAlternateStackBytes;
  sigaltstack(&ours, &previous_stack_);
}

}  // namespace labels::devices
