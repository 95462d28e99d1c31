// The composition root: the command line, then the Linux parts wired for
// one run of the frame or of the list mode.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <thread>

#include "frame/frame.h"
#include "listing/label_list.h"
#include "listing/list_run.h"
#include "options/options.h"
#include "system/linux_file.h"
#include "system/linux_io.h"
#include "devices/path_printer.h"
#include "devices/printer_choice.h"
#include "system/signals.h"
#include "terminal/linux_session.h"
#include "system/linux_signals.h"
#include "system/linux_streams.h"
#include "terminal/linux_terminal.h"
#include "options/startup_checks.h"
#include "runtime/errors.h"

namespace {

using namespace labels;

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

// sysexits.h: the list is wrong, or cannot be read; the preview cannot be
// written; the system lacks what the run needs.
constexpr int kListRefused = 65;
constexpr int kListUnreadable = 66;
constexpr int kOutputFailed = 74;
constexpr int kStartupFailed = 71;

// The printer and what it needs (a network printer's socket and name
// lookup) and the controlling terminal, beyond the standard three.
constexpr int kDescriptorsForTheRun = 4;

const char* Environment(const char* name) { return std::getenv(name); }

std::optional<std::string> No87() {
  const char* value = std::getenv("NO87");
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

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

// What must hold before a run starts: the descriptors it will open, and the
// settings from the environment. Empty when the run may start.
std::optional<int> StartupRefusal(options::EnvironmentSettings& settings) {
  if (!options::DescriptorsLeft(kDescriptorsForTheRun)) {
    return Refuse("too few file descriptors: the run needs " + std::to_string(kDescriptorsForTheRun) +
                      " beyond the standard three (ulimit -n)",
                  kStartupFailed);
  }
  const options::SettingsReading reading = options::ReadEnvironmentSettings(Environment);
  if (!reading.refusal.empty()) return Refuse(reading.refusal, options::kUsageStatus);
  settings = reading.settings;
  return std::nullopt;
}

// The screen is shown on a terminal unless both streams are redirected.
std::optional<int> ScreenRefusal(terminal::Redirection redirection) {
  if (redirection.input && redirection.output) return std::nullopt;
  const std::string refusal = options::ScreenRefusal(std::getenv("TERM"));
  if (refusal.empty()) return std::nullopt;
  return Refuse(refusal, options::kUsageStatus);
}

void KeyPromptPause() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

// Once the terminal is back, so that the line stays below the report
// where standard error is the terminal.
int TellStandardError(const frame::RunEnd& end, system::SignalWait& signals) {
  if (end.diagnostic.empty()) return end.status;
  return Tell(kStandardError, end.diagnostic, end.status, signals);
}

int Run() {
  system::OpenMissingStandardDescriptors();
  options::EnvironmentSettings settings;
  if (const std::optional<int> refused = StartupRefusal(settings)) return *refused;
  const terminal::Redirection redirection = FindRedirection();
  if (const std::optional<int> refused = ScreenRefusal(redirection)) return *refused;
  system::LinuxSignals signals;
  terminal::TerminalSession terminal(redirection, Environment, settings.escape_delay_ms, signals);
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
      .no87 = No87(),
      .key_prompt_pause = KeyPromptPause,
  };

  const frame::RunEnd end = frame::RunFrame(machine);
  terminal.Restore();
  const int status = TellStandardError(end, signals);
  signals.Uninstall();
  return status;
}

class StandardError : public listing::TextSink {
 public:
  explicit StandardError(system::SignalWait& signals) : signals_(signals) {}
  void Write(std::string_view text) override {
    (void)system::WriteAll(kStandardError, text, signals_);  // nowhere to report its failure
  }

 private:
  system::SignalWait& signals_;
};

// The preview is what the run makes, so a failed write must not end it
// with success. Written in blocks; after the first failure, nothing more.
class PreviewOutput : public listing::TextSink {
 public:
  explicit PreviewOutput(system::SignalWait& signals) : signals_(signals) {}
  void Write(std::string_view text) override {
    held_.append(text);
    if (held_.size() >= kBlock) Flush();
  }
  void Flush() {
    if (error_ == 0 && !system::WriteAll(kStandardOutput, held_, signals_)) error_ = errno;
    held_.clear();
  }
  int error() const { return error_; }

 private:
  static constexpr std::size_t kBlock = 65536;
  system::SignalWait& signals_;
  std::string held_;
  int error_ = 0;
};

// A reader that stopped early (| head, a pager left) ends the run as it
// would a program that does not ignore SIGPIPE, without a line.
int PreviewStatus(int error, StandardError& messages) {
  if (error == 0) return 0;
  if (error == EPIPE) return system::SignalExitStatus(SIGPIPE);
  messages.Write("labels: standard output: " + std::string(std::strerror(error)) + "\n");
  return kOutputFailed;
}

listing::ListReading ReadList(const listing::ListRequest& request, const std::string& bytes) {
  if (request.format == listing::ListFormat::Csv) {
    return listing::ReadCsvList(bytes, request.skip_header);
  }
  return listing::ReadTextList(bytes);
}

std::string ListName(const listing::ListRequest& request) {
  return request.file == "-" ? "standard input" : request.file;
}

int PrintOrPreview(const listing::ListRequest& request, const listing::ListReading& list,
                   const devices::PrinterSettings& settings, system::LinuxSignals& signals,
                   StandardError& messages) {
  if (request.destination == listing::ListDestination::Preview) {
    PreviewOutput out(signals);
    listing::PreviewList(request, list.labels, out);
    out.Flush();
    return PreviewStatus(out.error(), messages);
  }
  const std::unique_ptr<devices::PrinterDevice> printer = devices::ChoosePrinter(settings, signals);
  const listing::ListRunParts parts{
      .request = request,
      .printer_name = settings.path,
      .printer = *printer,
      .messages = messages,
      .progress = terminal::IsTerminal(kStandardError) ? listing::ProgressStyle::Live
                                                       : listing::ProgressStyle::AtEndOnly,
  };
  return listing::PrintList(parts, list.labels);
}

// No dialogue and no raw mode: the terminal is left as it is.
int RunList(const listing::ListRequest& request) {
  system::OpenMissingStandardDescriptors();
  options::EnvironmentSettings settings;
  if (const std::optional<int> refused = StartupRefusal(settings)) return *refused;
  system::LinuxSignals signals;
  StandardError messages(signals);
  try {
    const system::FileContents file = system::ReadWholeFile(request.file, signals);
    if (!file.error.empty()) {
      messages.Write("labels: " + ListName(request) + ": " + file.error + "\n");
      return kListUnreadable;
    }
    const listing::ListReading list = ReadList(request, file.bytes);
    if (list.refusal) {
      messages.Write("labels: " + ListName(request) + ":" + std::to_string(list.refusal->line) +
                     ": " + list.refusal->reason + "\n");
      return kListRefused;
    }
    return PrintOrPreview(request, list, settings.printer, signals, messages);
  } catch (const system::EndSignal& signal) {
    return system::SignalExitStatus(signal.number);
  } catch (const std::bad_alloc&) {
    messages.Write("labels: out of memory\n");
    return runtime::error::kOutOfMemory;
  }
}

// Help, version and usage errors: the terminal and the printer untouched.
int Answer(const options::CommandLine& line) {
  system::LinuxSignals signals;
  switch (line.action) {
    case options::Action::Help: return Tell(kStandardOutput, options::HelpText(), 0, signals);
    case options::Action::Version: return Tell(kStandardOutput, options::VersionText(), 0, signals);
    default:
      return Tell(kStandardError, options::UsageErrorText(line.error), options::kUsageStatus,
                  signals);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  const options::CommandLine line = options::ParseCommandLine(argc, argv);
  switch (line.action) {
    case options::Action::Dialogue: return Run();
    case options::Action::List: return RunList(line.list);
    case options::Action::Help:
    case options::Action::Version:
    case options::Action::UsageError: return Answer(line);
  }
  return Run();
}
