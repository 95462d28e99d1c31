#include "listing/list_machine.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <optional>

#include "listing/list_messages.h"
#include "listing/list_reading.h"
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

ListRunParts PartsOfTheRun(const ListMachine& machine, devices::PrinterDevice& printer,
                          TextSink& messages, std::function<std::string()> closing_notes) {
  return {
      .request = machine.request,
      .printer_name = machine.printer_name,
      .printer = printer,
      .messages = messages,
      .progress = machine.standard_error_is_terminal ? ProgressStyle::Live : ProgressStyle::AtEndOnly,
      .closing_notes = std::move(closing_notes),
  };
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
  return PrintList(PartsOfTheRun(machine, *printer, messages,
                                 [&] { return ReadingNotes(list.counts); }),
                   list.labels);
}

PrinterCharacters CharactersFor(const options::ListRequest& request) {
  return CodePageCharacters(request.code_page);
}

// What ends the reading of a stream before its end: the system's reason
// the file cannot be read, or a template the header has no column for.
struct StreamStop {
  int status;
  std::string line;
};

// Each label to the printer as it comes; a refused entry named and left out.
class StreamSink : public ListSink {
 public:
  StreamSink(TextSink& messages, std::string list_name)
      : messages_(messages), list_name_(std::move(list_name)) {}
  void Start(const LabelTake& take) { take_ = &take; }
  void TakeLabel(ListLabel label) override { (*take_)(label); }
  void TakeRefusal(ListRefusal refusal) override {
    messages_.Write(RefusalLine(list_name_, refusal));
    ++refused_;
  }
  std::size_t refused() const { return refused_; }

 private:
  TextSink& messages_;
  std::string list_name_;
  const LabelTake* take_ = nullptr;
  std::size_t refused_ = 0;
};

int StreamOrStop(const ListMachine& machine, TextSink& messages) {
  const std::string name = ListName(machine.request);
  StreamSink sink(messages, name);
  const std::unique_ptr<ListReader> reader = MakeListReader(machine.request, CharactersFor(machine.request), sink);
  const std::unique_ptr<devices::PrinterDevice> printer = machine.open_printer();
  // A stream's length is not known, so there is no progress to show.
  ListRunParts parts = PartsOfTheRun(machine, *printer, messages, [&] {
    return StreamNotes(reader->counts(), sink.refused());
  });
  const int status = StreamList(parts, [&](const LabelTake& take) {
    sink.Start(take);
    const auto feed = [&](std::string_view piece) {
      reader->Feed(piece);
      if (const std::optional<std::string>& layout = reader->layout_error()) {
        throw StreamStop{options::kUsageStatus, "labels: " + name + ": " + *layout + "\n"};
      }
    };
    const std::string error = machine.read_list_in_pieces(machine.request.file, feed);
    if (!error.empty()) throw StreamStop{kListUnreadable, "labels: " + name + ": " + error + "\n"};
    reader->Finish();
  });
  messages.Write(CardsWithoutAddressLine(reader->counts()));
  return status == 0 && sink.refused() > 0 ? kListRefused : status;
}

int Stream(const ListMachine& machine, TextSink& messages) {
  try {
    return StreamOrStop(machine, messages);
  } catch (const StreamStop& stop) {
    messages.Write(stop.line);
    return stop.status;
  }
}

}  // namespace

int RunListMachine(const ListMachine& machine) {
  StandardError messages(machine.standard_error);
  try {
    if (machine.request.alignment) {
      ListReading test_row;
      test_row.labels = AlignmentLabels(StockLayoutFor(machine.request.stock));
      return PrintOrPreview(machine, test_row, messages);
    }
    if (machine.request.stream) return Stream(machine, messages);
    const system::FileContents file = machine.read_list(machine.request.file);
    if (!file.error.empty()) {
      messages.Write("labels: " + ListName(machine.request) + ": " + file.error + "\n");
      return kListUnreadable;
    }
    const ListReading list = ReadList(machine.request, CharactersFor(machine.request), file.bytes);
    if (list.layout_error) {
      messages.Write("labels: " + ListName(machine.request) + ": " + *list.layout_error + "\n");
      return options::kUsageStatus;
    }
    if (list.refusal_count > 0) {
      messages.Write(RefusalText(machine.request, list));
      return kListRefused;
    }
    messages.Write(CardsWithoutAddressLine(list.counts));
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
