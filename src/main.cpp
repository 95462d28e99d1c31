// The composition root: the command line picks the run, and the Linux parts
// are wired for it. What a run does and how it ends is the frame's or the
// list's.

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "devices/cups_printer.h"
#include "devices/local_printers.h"
#include "devices/printer_choice.h"
#include "devices/printer_survey.h"
#include "frame/frame.h"
#include "listing/list_machine.h"
#include "options/environment.h"
#include "options/options.h"
#include "system/process.h"
#include "system/linux_file.h"
#include "system/linux_io.h"
#include "system/linux_signals.h"
#include "system/linux_streams.h"
#include "system/signals.h"
#include "terminal/linux_session.h"
#include "terminal/linux_terminal.h"

namespace {

using namespace labels;

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

const char* Environment(const char* name) { return std::getenv(name); }

terminal::Redirection FindRedirection() {
  return {
      .input = !terminal::IsTerminal(kStandardInput),
      .output = !terminal::IsTerminal(kStandardOutput),
  };
}

// Writes text to fd, then the run ends with status.
int Tell(int fd, std::string_view text, int status, system::SignalWait& signals) {
  try {
    (void)system::WriteAll(fd, text, signals);  // nowhere to report its failure
  } catch (const system::EndSignal& signal) {
    return system::SignalExitStatus(signal.number);
  }
  return status;
}

// Before the terminal or the signals are touched: nothing to put back, and
// no signal to wait for.
int Refuse(std::string_view why, int status) {
  constexpr int kPatienceMs = 2000;
  (void)system::WriteWithin(kStandardError, "labels: " + std::string(why) + "\n", kPatienceMs);
  return status;
}

options::StartupCheck CheckStartup() {
  system::OpenMissingStandardDescriptors();
  return options::CheckStartup(Environment, system::DescriptorsLeft);
}

void KeyPromptPause() { system::SleepFor(std::chrono::milliseconds(100)); }

int RunDialogue() {
  const options::StartupCheck startup = CheckStartup();
  if (startup.status != 0) return Refuse(startup.refusal, startup.status);
  const options::EnvironmentSettings& settings = startup.settings;
  const terminal::Redirection redirection = FindRedirection();
  const std::string screen_refusal =
      options::ScreenRefusalFor(settings, redirection.input, redirection.output);
  if (!screen_refusal.empty()) return Refuse(screen_refusal, options::kUsageStatus);
  system::LinuxSignals signals;
  terminal::TerminalSession terminal(redirection, settings.session, signals);
  signals.SetReactions(terminal.Reactions());

  system::LinuxStreams streams(kStandardInput, kStandardOutput, signals, redirection.output);
  const std::unique_ptr<devices::PrinterDevice> printer =
      devices::ChoosePrinter(settings.printer, signals);
  frame::Machine machine{
      .streams = streams,
      .printer = *printer,
      .keyboard = terminal.keyboard(),
      .display = terminal.display(),
      .input_redirected = redirection.input,
      .output_redirected = redirection.output,
      .rows = terminal.size().rows,
      .columns = terminal.size().columns,
      .no87 = settings.no87,
      .key_prompt_pause = KeyPromptPause,
  };

  const frame::RunEnd end = frame::RunFrame(machine);
  terminal.Restore();
  // Once the terminal is back, so that the line stays below the report
  // where standard error is the terminal.
  const int status =
      end.diagnostic.empty() ? end.status : Tell(kStandardError, end.diagnostic, end.status, signals);
  signals.Uninstall();
  return status;
}

listing::TextWriter WriterTo(int fd, system::SignalWait& signals) {
  return [fd, &signals](std::string_view text) {
    return system::WriteAll(fd, text, signals) ? 0 : errno;
  };
}

// No dialogue and no raw mode: the terminal is left as it is.
int RunList(const options::ListRequest& request) {
  const options::StartupCheck startup = CheckStartup();
  if (startup.status != 0) return Refuse(startup.refusal, startup.status);
  const devices::PrinterSettings& printer = startup.settings.printer;
  system::LinuxSignals signals;
  const listing::ListMachine machine{
      .request = request,
      .printer_name = printer.path,
      .open_list = [&](const std::string& file) { return system::OpenBlockFile(file, signals); },
      .read_list_in_pieces =
          [&](const std::string& file, const std::function<void(std::string_view)>& take) {
            return system::ReadFileInPieces(file, signals, take);
          },
      .open_printer = [&] { return devices::ChoosePrinter(printer, signals); },
      .standard_output = WriterTo(kStandardOutput, signals),
      .standard_error = WriterTo(kStandardError, signals),
      .standard_error_is_terminal = terminal::IsTerminal(kStandardError),
  };
  return listing::RunListMachine(machine);
}

// What LABELS_PRINTER can name here, and what a run would use. Looked for
// before the signals are ours: an interrupt ends a survey at once.
int ListPrinters() {
  const options::StartupCheck startup = CheckStartup();
  if (startup.status != 0) return Refuse(startup.refusal, startup.status);
  const devices::PrinterSettings& printer = startup.settings.printer;
  std::vector<devices::FoundPrinter> found = devices::FindLocalPrinters();
  for (const devices::SpoolerListing& queue : devices::ListSpoolerQueues(printer.not_ready_limit)) {
    found.push_back(devices::FoundQueue(queue));
  }
  const std::string text = devices::DescribePrinters(found, {printer.path, printer.named});
  system::LinuxSignals signals;
  return Tell(kStandardOutput, text, found.empty() ? options::kNothingFoundStatus : 0, signals);
}

// Help, version and usage errors: the terminal and the printer untouched.
int Answer(const options::CommandLine& line) {
  system::LinuxSignals signals;
  const options::Answer answer = options::AnswerFor(line);
  return Tell(answer.to_standard_output ? kStandardOutput : kStandardError, answer.text,
              answer.status, signals);
}

}  // namespace

int main(int argc, char* argv[]) {
  const options::CommandLine line = options::ParseCommandLine(argc, argv);
  switch (line.action) {
    case options::Action::Dialogue: return RunDialogue();
    case options::Action::List: return RunList(line.list);
    case options::Action::Printers: return ListPrinters();
    case options::Action::Help:
    case options::Action::Version:
    case options::Action::UsageError: return Answer(line);
  }
  return RunDialogue();
}
