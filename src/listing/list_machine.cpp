#include "listing/list_machine.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <optional>
#include <string>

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
std::optional<std::string> SkipRefusal(const options::ListRequest& request, std::uint64_t labels) {
  const std::uint64_t total = labels * std::uint64_t{request.copies};
  if (request.skip == 0 || request.skip < total) return std::nullopt;
  return "--skip " + std::to_string(request.skip) + ": the list has only " +
         std::to_string(total) + " label" + (total == 1 ? "" : "s") + "; nothing is left to print";
}

// Counts the labels of the check, keeps the refusals up to those shown.
class CheckingSink : public ListSink {
 public:
  explicit CheckingSink(ListReading& reading, std::uint64_t& labels)
      : reading_(reading), labels_(labels) {}
  void TakeLabel(const ListLabel&) override { ++labels_; }
  void TakeRefusal(ListRefusal refusal) override { KeepRefusal(reading_, std::move(refusal)); }

 private:
  ListReading& reading_;
  std::uint64_t& labels_;
};

// Hands each label of the second reading on, no more than the check found.
class PrintingSink : public ListSink {
 public:
  PrintingSink(const std::function<void(const ListLabel&)>& take, std::uint64_t most)
      : take_(take), most_(most) {}
  void TakeLabel(const ListLabel& label) override {
    if (given_++ < most_) take_(label);
  }
  void TakeRefusal(ListRefusal) override {}  // none: the check found none
  std::uint64_t given() const { return given_; }

 private:
  const std::function<void(const ListLabel&)>& take_;
  std::uint64_t most_;
  std::uint64_t given_ = 0;
};

// The list read in blocks: once whole to check it and count its labels,
// so that nothing is printed from a list that is refused, then again for
// each label as it is printed; a list of any size is never held as labels.
class CheckedList : public LabelSource {
 public:
  CheckedList(const options::ListRequest& request, PrinterCharacters characters, system::BlockFile& file)
      : request_(request), characters_(std::move(characters)), file_(file) {}

  // What the check found (no labels kept), or the error of a read that
  // failed, in words.
  struct Check {
    ListReading reading;
    std::string read_error;
  };
  Check CheckWhole() {
    Check check;
    count_ = 0;
    CheckingSink sink(check.reading, count_);
    const std::unique_ptr<ListReader> reader = MakeListReader(request_, characters_, sink);
    check.read_error = file_.Read([&](std::string_view block) {
      reader->Feed(block);
      return !reader->layout_error() && !reader->stopped();
    });
    if (check.read_error.empty()) reader->Finish();
    check.reading.counts = reader->counts();
    check.reading.layout_error = reader->layout_error();
    return check;
  }

  std::uint64_t size() const override { return count_; }

  // A list that changed since it was checked gives no more than it had,
  // and one that gives fewer ends the run.
  void ForEach(const std::function<void(const ListLabel&)>& take) const override {
    PrintingSink sink(take, count_);
    const std::unique_ptr<ListReader> reader = MakeListReader(request_, characters_, sink);
    const std::string error = file_.Read([&](std::string_view block) {
      reader->Feed(block);
      return sink.given() < count_;
    });
    if (sink.given() < count_) reader->Finish();
    if (sink.given() < count_) throw ListChanged{error.empty() ? "changed while it was printed" : error};
  }

  // Thrown when the second reading does not give what the first did.
  struct ListChanged {
    std::string reason;
  };

 private:
  const options::ListRequest& request_;
  PrinterCharacters characters_;
  system::BlockFile& file_;
  std::uint64_t count_ = 0;
};

int Unreadable(const options::ListRequest& request, const std::string& error, TextSink& messages) {
  messages.Write("labels: " + ListName(request) + ": " + error + "\n");
  return kListUnreadable;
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

int PrintOrPreview(const ListMachine& machine, const LabelSource& list, const ReadingCounts& counts,
                   TextSink& messages) {
  if (machine.request.destination == options::ListDestination::Preview) {
    PreviewOutput out(machine.standard_output);
    try {
      PreviewList(machine.request, list, out);
      out.Flush();
    } catch (const PreviewWriteFailed& failed) {
      return PreviewStatus(failed.error, messages);
    }
    return 0;
  }
  const std::unique_ptr<devices::PrinterDevice> printer = machine.open_printer();
  return PrintList(PartsOfTheRun(machine, *printer, messages, [&] { return ReadingNotes(counts); }),
                   list);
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
  void TakeLabel(const ListLabel& label) override { (*take_)(label); }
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
      if (reader->stopped()) throw StreamStop{kListRefused, ""};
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
      const HeldLabels test_row(AlignmentLabels(StockLayoutFor(machine.request.stock)));
      return PrintOrPreview(machine, test_row, {}, messages);
    }
    if (machine.request.stream) return Stream(machine, messages);
    const system::OpenedBlockFile file = machine.open_list(machine.request.file);
    if (!file.file) return Unreadable(machine.request, file.error, messages);
    CheckedList list(machine.request, CharactersFor(machine.request), *file.file);
    const CheckedList::Check check = list.CheckWhole();
    if (!check.read_error.empty()) return Unreadable(machine.request, check.read_error, messages);
    if (check.reading.layout_error) {
      messages.Write("labels: " + ListName(machine.request) + ": " + *check.reading.layout_error + "\n");
      return options::kUsageStatus;
    }
    if (check.reading.refusal_count > 0) {
      messages.Write(RefusalText(machine.request, check.reading));
      return kListRefused;
    }
    messages.Write(CardsWithoutAddressLine(check.reading.counts));
    if (const std::optional<std::string> refusal = SkipRefusal(machine.request, list.size())) {
      messages.Write("labels: " + *refusal + "\n");
      return options::kUsageStatus;
    }
    const int status = PrintOrPreview(machine, list, check.reading.counts, messages);
    return status == 0 && messages.error() != 0 ? OutputFailedStatus(messages.error()) : status;
  } catch (const CheckedList::ListChanged& changed) {
    return Unreadable(machine.request, changed.reason, messages);
  } catch (const system::EndSignal& signal) {
    return system::SignalExitStatus(signal.number);
  } catch (const std::bad_alloc&) {
    messages.Write("labels: out of memory\n");
    return runtime::error::kOutOfMemory;
  }
}

}  // namespace labels::listing
