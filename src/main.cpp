// The composition root: the Linux parts, wired for one run of the frame.

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "platform/linux_crash_guard.h"
#include "platform/linux_display.h"
#include "platform/linux_keyboard.h"
#include "platform/linux_printer.h"
#include "platform/linux_signals.h"
#include "platform/linux_streams.h"
#include "platform/linux_terminal.h"
#include "frame/frame.h"

namespace {

using namespace labels;

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

const char* Environment(const char* name) { return std::getenv(name); }

std::optional<std::string> No87() {
  const char* value = std::getenv("NO87");
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

int Run() {
  platform::OpenMissingStandardDescriptors();
  platform::LinuxSignals signals;
  const bool input_redirected = !platform::IsTerminal(kStandardInput);
  const bool output_redirected = !platform::IsTerminal(kStandardOutput);

  // The screen is shown on standard output, or, when only that is
  // redirected, on the controlling terminal.
  platform::FileDescriptor controlling;
  int screen_fd = -1;
  if (!output_redirected) {
    screen_fd = kStandardOutput;
  } else if (!input_redirected) {
    controlling = platform::OpenControllingTerminal(kStandardInput);
    screen_fd = controlling.valid() ? controlling.get() : kStandardInput;
  }

  const bool utf8 = platform::LocaleIsUtf8();
  platform::TerminalSize size;
  std::optional<platform::TerminalMode> mode;
  std::optional<platform::LinuxDisplay> display;
  std::optional<platform::LinuxKeyboard> keyboard;
  std::optional<platform::CrashGuard> crash_guard;
  if (screen_fd >= 0) {
    size = platform::ReadTerminalSize(screen_fd, Environment);
    mode.emplace(screen_fd, !input_redirected);
    mode->Take();
    crash_guard.emplace(screen_fd, mode->found());
    display.emplace(screen_fd, utf8, signals);
  }
  if (!input_redirected) {
    keyboard.emplace(kStandardInput, utf8,
                     platform::EscapeDelayFromEnvironment(std::getenv("ESCDELAY")), signals);
  }
  signals.SetReactions({
      [&] {
        if (mode) mode->Restore();
      },
      [&] {
        if (mode) mode->Take();
      },
      [&] {
        if (display) display->Invalidate();
      },
  });

  platform::LinuxStreams streams(kStandardInput, kStandardOutput, signals, output_redirected);
  platform::LinuxPrinter printer = platform::LinuxPrinter::FromEnvironment(Environment, &signals);

  runtime::Machine machine(streams, printer, keyboard ? &*keyboard : nullptr,
                           display ? &*display : nullptr);
  machine.input_redirected = input_redirected;
  machine.output_redirected = output_redirected;
  machine.rows = size.rows;
  machine.columns = size.columns;
  machine.no87 = No87();
  machine.key_prompt_pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };

  const int status = runtime::RunFrame(machine);
  if (mode) mode->Restore();
  signals.Uninstall();
  return status;
}

}  // namespace

int main() { return Run(); }
