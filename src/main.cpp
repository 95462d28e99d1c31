// The composition root: the Linux parts, wired for one run of the frame.

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "frame/frame.h"
#include "platform/linux_io.h"
#include "platform/linux_printer.h"
#include "platform/printer_choice.h"
#include "platform/linux_session.h"
#include "platform/linux_signals.h"
#include "platform/linux_streams.h"
#include "platform/linux_terminal.h"

namespace {

using namespace labels;

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

const char* Environment(const char* name) { return std::getenv(name); }

std::optional<std::string> No87() {
  const char* value = std::getenv("NO87");
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

platform::Redirection FindRedirection() {
  return {
      .input = !platform::IsTerminal(kStandardInput),
      .output = !platform::IsTerminal(kStandardOutput),
  };
}

void KeyPromptPause() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

// Once the terminal is back, so that the line stays below the report
// where standard error is the terminal.
int TellStandardError(const frame::RunEnd& end, platform::SignalWait& signals) {
  if (end.diagnostic.empty()) return end.status;
  try {
    (void)platform::WriteAll(kStandardError, end.diagnostic, signals);  // nowhere to report its failure
  } catch (const platform::EndSignal& signal) {
    return frame::SignalExitStatus(signal.number);
  }
  return end.status;
}

int Run() {
  platform::OpenMissingStandardDescriptors();
  platform::LinuxSignals signals;
  const platform::Redirection redirection = FindRedirection();
  platform::TerminalSession terminal(redirection, Environment, signals);
  signals.SetReactions(terminal.Reactions());

  platform::LinuxStreams streams(kStandardInput, kStandardOutput, signals, redirection.output);
  const std::unique_ptr<platform::PrinterDevice> printer =
      platform::ChoosePrinter(platform::PrinterSettingsFromEnvironment(Environment), signals);
  frame::Machine machine{
      .streams = streams,
      .printer = *printer,
      .keyboard = terminal.keyboard(),
      .display = terminal.display(),
      .input_redirected = redirection.input,
      .output_redirected = redirection.output,
      .rows = terminal.size().rows,
      .columns = terminal.size().columns,
      .no87 = No87(),
      .key_prompt_pause = KeyPromptPause,
  };

  const frame::RunEnd end = frame::RunFrame(machine);
  terminal.Restore();
  const int status = TellStandardError(end, signals);
  signals.Uninstall();
  return status;
}

}  // namespace

int main() { return Run(); }
