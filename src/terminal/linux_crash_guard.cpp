#include "terminal/linux_crash_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <string_view>

#include "terminal/key_decoder.h"
#include "terminal/renderer.h"

namespace labels::terminal {
namespace {

constexpr std::array kFaults{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

// Enough for the handler and for a sanitizer's report after it, which
// runs on the same stack when the fault is handed on.
constexpr std::size_t kAlternateStackBytes = 256 * 1024;

// Read by the handler only, written only while the faults are not handled
// by it: plain data is enough.
struct Guarded {
  int fd = -1;
  int status_flags = -1;  // as found, so a fault during a write leaves them so
  bool has_settings = false;
  termios settings{};
  std::array<struct sigaction, kFaults.size()> previous{};
};
Guarded guarded;
volatile sig_atomic_t armed = 0;

// A terminal that stopped reading must not hold the death up.
void WriteWithoutWaiting(std::string_view bytes) {
  if (guarded.status_flags >= 0) fcntl(guarded.fd, F_SETFL, guarded.status_flags | O_NONBLOCK);
  if (write(guarded.fd, bytes.data(), bytes.size()) < 0) {
    // Nothing more can be done for a terminal that takes no bytes.
  }
  if (guarded.status_flags >= 0) fcntl(guarded.fd, F_SETFL, guarded.status_flags);
}

// Only async-signal-safe calls: tcsetattr, fcntl, write, sigaction, raise.
void PutTheTerminalBack(int number) {
  if (armed) {
    armed = 0;
    if (guarded.has_settings) tcsetattr(guarded.fd, TCSANOW, &guarded.settings);
    // The key modes were set only with the settings.
    if (guarded.has_settings) WriteWithoutWaiting(KeyDecoder::ReleaseSequence());
    WriteWithoutWaiting(Renderer::ReleaseSequence());
  }
  for (std::size_t i = 0; i < kFaults.size(); ++i) {
    if (kFaults[i] == number) sigaction(number, &guarded.previous[i], nullptr);
  }
  // SA_NODEFER: delivered now, to the handler found, or the default action.
  raise(number);
}

}  // namespace

CrashGuard::CrashGuard(int fd, const std::optional<termios>& settings)
    : alternate_stack_(new std::byte[kAlternateStackBytes]) {
  assert(!armed && "one guard at a time");
  UseAlternateStack();
  guarded.fd = fd;
  guarded.status_flags = fcntl(fd, F_GETFL);
  guarded.has_settings = settings.has_value();
  if (settings) guarded.settings = *settings;
  struct sigaction action {};
  action.sa_handler = PutTheTerminalBack;
  action.sa_flags = SA_NODEFER | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kFaults.size(); ++i) sigaction(kFaults[i], &action, &guarded.previous[i]);
  armed = 1;
}

CrashGuard::~CrashGuard() {
  armed = 0;
  for (std::size_t i = 0; i < kFaults.size(); ++i) sigaction(kFaults[i], &guarded.previous[i], nullptr);
  sigaltstack(&previous_stack_, nullptr);
}

// A stack overflow leaves no room on the program's own stack for the
// handler.
void CrashGuard::UseAlternateStack() {
  stack_t ours{};
  ours.ss_sp = alternate_stack_.get();
  ours.ss_size = kAlternateStackBytes;
  sigaltstack(&ours, &previous_stack_);
}

}  // namespace labels::terminal
