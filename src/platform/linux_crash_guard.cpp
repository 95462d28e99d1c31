#include "platform/linux_crash_guard.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cassert>
#include <string_view>

#include "platform/key_decoder.h"
#include "platform/renderer.h"

namespace labels::platform {
namespace {

constexpr std::array kFaults{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Read by the handler only, written only while the faults are not handled
// by it: plain data is enough.
struct Guarded {
  int fd = -1;
  bool has_settings = false;
  termios settings{};
  std::array<struct sigaction, kFaults.size()> previous{};
};
Guarded guarded;
volatile sig_atomic_t armed = 0;

// Only async-signal-safe calls: tcsetattr, write, sigaction, raise.
void PutTheTerminalBack(int number) {
  if (armed) {
    armed = 0;
    if (guarded.has_settings) tcsetattr(guarded.fd, TCSANOW, &guarded.settings);
    // The key modes were set only with the settings.
    const std::string_view keys = guarded.has_settings ? KeyDecoder::ReleaseSequence() : "";
    const std::string_view release = Renderer::ReleaseSequence();
    if (write(guarded.fd, keys.data(), keys.size()) < 0 || write(guarded.fd, release.data(), release.size()) < 0) {
      // Nothing more can be done for a terminal that takes no bytes.
    }
  }
  for (std::size_t i = 0; i < kFaults.size(); ++i) {
    if (kFaults[i] == number) sigaction(number, &guarded.previous[i], nullptr);
  }
  // SA_NODEFER: delivered now, to the handler found, or the default action.
  raise(number);
}

}  // namespace

CrashGuard::CrashGuard(int fd, const std::optional<termios>& settings) {
  assert(!armed && "one guard at a time");
  guarded.fd = fd;
  guarded.has_settings = settings.has_value();
  if (settings) guarded.settings = *settings;
  struct sigaction action {};
  action.sa_handler = PutTheTerminalBack;
  action.sa_flags = SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kFaults.size(); ++i) sigaction(kFaults[i], &action, &guarded.previous[i]);
  armed = 1;
}

CrashGuard::~CrashGuard() {
  armed = 0;
  for (std::size_t i = 0; i < kFaults.size(); ++i) sigaction(kFaults[i], &guarded.previous[i], nullptr);
}

}  // namespace labels::platform
