#include "frame/frame.h"

#include <new>

#include "console/console.h"
#include "system/signals.h"
#include "printer/printer_channel.h"
#include "frame/printer_echo.h"
#include "runtime/errors.h"
#include "runtime/report.h"
#include "workflow/label_workflow.h"

namespace labels::frame {

namespace {

using system::SignalExitStatus;
using runtime::DiagnosticLine;
using runtime::ExitStatusFor;
using runtime::KeyPromptBytes;
using runtime::MessageKey;
using runtime::MessageText;
using runtime::ProgramBreak;
using runtime::ProgramEnd;
using runtime::ReportBytes;
using runtime::RunTimeError;
namespace error = runtime::error;
namespace message = runtime::message;

void EchoNo87(Machine& machine) {
  if (!machine.no87) return;
  const std::string& value = *machine.no87;
  const std::size_t start = value.find_first_not_of(' ');
  if (start == std::string::npos) return;
  machine.streams.WriteOutput(std::string_view(value).substr(start));
  machine.streams.WriteOutput("\r\n");
}

// The ends of a run. Each closes the printer, writes what that end writes,
// shows the key prompt where it belongs and leaves the screen as it is.
class Termination {
 public:
  Termination(Machine& machine, console::Console& console, printer::PrinterChannel& printer)
      : machine_(machine), console_(console), printer_(printer) {}

  RunEnd Orderly() { return Finish(0, {}); }

  RunEnd Break() {
    console_.DiscardTypeAhead();
    console_.WriteDirect(MessageText(message::kBreak));
    return Finish(message::kBreak, {0, {}});
  }

  RunEnd Error(const RunTimeError& error, const workflow::CallSite& site) {
    console_.WriteDirect(ReportBytes(error.key, site));
    return Finish(error.key, {ExitStatusFor(error.key), DiagnosticLine(error)});
  }

  RunEnd Signal(int number) {
    status_override_ = SignalExitStatus(number);
    return Finish(0, {});
  }

 private:
  // shown: the key of what was just written, 0 for nothing.
  RunEnd Finish(MessageKey shown, RunEnd end) {
    printer_.Close();
    if (shown != 0 && shown < message::kStartupFailures) ExitKeyPrompt();
    RestoreScreen();
    FlushOutput();
    if (status_override_) end.status = *status_override_;
    return end;
  }

  // Standard output may hold the report back; it goes before the end.
  void FlushOutput() {
    try {
      machine_.streams.FlushOutput();
    } catch (const system::EndSignal& signal) {
      if (!status_override_) status_override_ = SignalExitStatus(signal.number);
    }
  }

  void ExitKeyPrompt() {
    if (machine_.input_redirected || machine_.output_redirected) return;
    if (machine_.keyboard == nullptr) return;
    console_.WriteDirect(KeyPromptBytes());
    try {
      console_.ShowScreen();
      machine_.key_prompt_pause();
      console_.WaitForAnyKey();
    } catch (const system::EndSignal& signal) {
      status_override_ = SignalExitStatus(signal.number);
    }
    console_.WriteDirect("\r\n");
  }

  // The function-key row goes; the cursor stays where the output left it.
  void RestoreScreen() {
    console_.RemoveFunctionKeyLine();
    try {
      console_.ShowScreen();
    } catch (const system::EndSignal& signal) {
      if (!status_override_) status_override_ = SignalExitStatus(signal.number);
    }
  }

  Machine& machine_;
  console::Console& console_;
  printer::PrinterChannel& printer_;
  std::optional<int> status_override_;
};

// The printer hands over what its device gathered whenever the program is
// about to wait for a key.
class FlushBeforeWait : public console::WaitListener {
 public:
  explicit FlushBeforeWait(printer::PrinterChannel& printer) : printer_(printer) {}
  void BeforeWait() override { printer_.Flush(); }

 private:
  printer::PrinterChannel& printer_;
};

RunEnd RunWorkflow(Machine& machine) {
  console::ConsoleFlags flags;
  flags.input_redirected = machine.input_redirected;
  flags.output_redirected = machine.output_redirected;
  console::ConsoleParts parts(machine.rows, machine.columns, flags, machine.streams,
                              machine.keyboard, machine.display);
  console::Console console(parts);
  printer::PrinterChannel printer(machine.printer);
  PrinterEcho echo(printer);
  console.SetPaperTap(&echo);
  workflow::CallSite site;
  Termination end(machine, console, printer);
  FlushBeforeWait flush(printer);
  console.SetWaitListener(&flush);
  try {
    try {
      workflow::RunLabelWorkflow(console, printer, site);
    } catch (const ProgramEnd&) {
      // Ends the same way as running off the workflow's end.
    }
    // What the printer gathered must have reached it for the end to be orderly.
    printer.Finish();
    return end.Orderly();
  } catch (const ProgramBreak&) {
    return end.Break();
  } catch (const RunTimeError& error) {
    return end.Error(error, site);
  } catch (const std::bad_alloc&) {
    return end.Error({error::kOutOfStringSpace, {}}, site);
  } catch (const system::EndSignal& signal) {
    return end.Signal(signal.number);
  }
}

}  // namespace

RunEnd RunFrame(Machine& machine) {
  EchoNo87(machine);
  try {
    return RunWorkflow(machine);
  } catch (const std::bad_alloc&) {
    const RunTimeError error{message::kStartupOutOfMemory, {}};
    try {
      machine.streams.WriteOutput(ReportBytes(error.key, {}));
      machine.streams.FlushOutput();
    } catch (const system::EndSignal&) {
      // Out of memory and ended from outside: nothing more to say.
    }
    return {ExitStatusFor(error.key), DiagnosticLine(error)};
  }
}

}  // namespace labels::frame
