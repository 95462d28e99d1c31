#include "listing/list_machine.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <optional>

#include "listing/label_list.h"
#include "listing/list_run.h"
#include "listing/stock.h"
#include "options/options.h"
#include "runtime/errors.h"
#include "system/signals.h"
#include "text/quoting.h"

namespace labels::listing {

namespace {

// Keeps the first failure: a closing line that did not get out must not
// end the run with success, though nothing can say so any more.
class StandardError : public TextSink {
 public:
  explicit StandardError(const TextWriter& write) : write_(write) {}
  void Write(std::string_view text) override {
    const int error = write_(text);
    if (error_ == 0) error_ = error;
  }
  int error() const { return error_; }

 private:
  const TextWriter& write_;
  int error_ = 0;
};

// Thrown by the preview's output at its first failed write: the run ends
// there, without making the rest of a preview nobody reads.
struct PreviewWriteFailed {
  int error;
};

// The preview is what the run makes, so a failed write must not end it
// with success. Written in blocks.
class PreviewOutput : public TextSink {
 public:
  explicit PreviewOutput(const TextWriter& write) : write_(write) {}
  void Write(std::string_view text) override {
    held_.append(text);
    if (held_.size() >= kBlock) Flush();
  }
  void Flush() {
    const int error = write_(held_);
    held_.clear();
    if (error != 0) throw PreviewWriteFailed{error};
  }

 private:
  static constexpr std::size_t kBlock = 65536;
  const TextWriter& write_;
  std::string held_;
};

// A reader that stopped early (| head, a pager left) ends the run as it
// would a program that does not ignore SIGPIPE.
int OutputFailedStatus(int error) {
  return error == EPIPE ? system::SignalExitStatus(SIGPIPE) : kOutputFailed;
}

int PreviewStatus(int error, TextSink& messages) {
  if (error != EPIPE) {
    messages.Write("labels: standard output: " + std::string(std::strerror(error)) + "\n");
  }
  return OutputFailedStatus(error);
}

// A --skip that leaves nothing to print is a mistake, or a run that was
// already complete: either way, not a success to report.
std::optional<std::string> SkipRefusal(const options::ListRequest& request,
                                       const ListReading& list) {
  const std::uint64_t total = list.labels.size() * std::uint64_t{request.copies};
  if (request.skip == 0 || request.skip < total) return std::nullopt;
  return "--skip " + std::to_string(request.skip) + ": the list has only " +
         std::to_string(total) + " label" + (total == 1 ? "" : "s") + "; nothing is left to print";
}

ListReading ReadList(const options::ListRequest& request, const std::string& bytes) {
  const LabelShape shape = LabelShapeFor(request);
  if (request.format == options::ListFormat::Csv) return ReadCsvList(bytes, request.skip_header, shape);
  return ReadTextList(bytes, shape);
}

std::string ListName(const options::ListRequest& request) {
  return request.file == "-" ? "standard input" : text::Visible(request.file);
}

int PrintOrPreview(const ListMachine& machine, const ListReading& list, TextSink& messages) {
  if (machine.request.destination == options::ListDestination::Preview) {
    PreviewOutput out(machine.standard_output);
    try {
      PreviewList(machine.request, list.labels, out);
      out.Flush();
    } catch (const PreviewWriteFailed& failed) {
      return PreviewStatus(failed.error, messages);
    }
    return 0;
  }
  const std::unique_ptr<devices::PrinterDevice> printer = machine.open_printer();
  const ListRunParts parts{
      .request = machine.request,
      .printer_name = machine.printer_name,
      .printer = *printer,
      .messages = messages,
      .progress = machine.standard_error_is_terminal ? ProgressStyle::Live : ProgressStyle::AtEndOnly,
  };
  return PrintList(parts, list.labels);
}

}  // namespace

int RunListMachine(const ListMachine& machine) {
  StandardError messages(machine.standard_error);
  try {
    if (machine.request.alignment) {
      const ListReading test_row{AlignmentLabels(StockLayoutFor(machine.request.stock)), std::nullopt};
      return PrintOrPreview(machine, test_row, messages);
    }
    const system::FileContents file = machine.read_list(machine.request.file);
    if (!file.error.empty()) {
      messages.Write("labels: " + ListName(machine.request) + ": " + file.error + "\n");
      return kListUnreadable;
    }
    const ListReading list = ReadList(machine.request, file.bytes);
    if (list.refusal) {
      messages.Write("labels: " + ListName(machine.request) + ":" +
                     std::to_string(list.refusal->line) + ": " + list.refusal->reason + "\n");
      return kListRefused;
    }
    if (const std::optional<std::string> refusal = SkipRefusal(machine.request, list)) {
      messages.Write("labels: " + *refusal + "\n");
      return options::kUsageStatus;
    }
    const int status = PrintOrPreview(machine, list, messages);
    return status == 0 && messages.error() != 0 ? OutputFailedStatus(messages.error()) : status;
  } catch (const system::EndSignal& signal) {
    return system::SignalExitStatus(signal.number);
  } catch (const std::bad_alloc&) {
    messages.Write("labels: out of memory\n");
    return runtime::error::kOutOfMemory;
  }
}

}  // namespace labels::listing
