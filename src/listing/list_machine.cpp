#include "listing/list_machine.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "listing/label_list.h"
#include "listing/list_run.h"
#include "runtime/errors.h"
#include "system/signals.h"

namespace labels::listing {

namespace {

class StandardError : public TextSink {
 public:
  explicit StandardError(const TextWriter& write) : write_(write) {}
  void Write(std::string_view text) override {
    (void)write_(text);  // nowhere to report its failure
  }

 private:
  const TextWriter& write_;
};

// The preview is what the run makes, so a failed write must not end it
// with success. Written in blocks; after the first failure, nothing more.
class PreviewOutput : public TextSink {
 public:
  explicit PreviewOutput(const TextWriter& write) : write_(write) {}
  void Write(std::string_view text) override {
    held_.append(text);
    if (held_.size() >= kBlock) Flush();
  }
  void Flush() {
    if (error_ == 0) error_ = write_(held_);
    held_.clear();
  }
  int error() const { return error_; }

 private:
  static constexpr std::size_t kBlock = 65536;
  const TextWriter& write_;
  std::string held_;
  int error_ = 0;
};

// A reader that stopped early (| head, a pager left) ends the run as it
// would a program that does not ignore SIGPIPE, without a line.
int PreviewStatus(int error, TextSink& messages) {
  if (error == 0) return 0;
  if (error == EPIPE) return system::SignalExitStatus(SIGPIPE);
  messages.Write("labels: standard output: " + std::string(std::strerror(error)) + "\n");
  return kOutputFailed;
}

// The list read in blocks: once whole to check it and count its labels,
// so that nothing is printed from a list that is refused, then again for
// each label as it is printed.
class CheckedList : public LabelSource {
 public:
  CheckedList(const options::ListRequest& request, system::BlockFile& file)
      : request_(request), file_(file) {}

  // The refusal, or the error of a read that failed, in words.
  struct Check {
    std::optional<ListRefusal> refusal;
    std::string read_error;
  };
  Check CheckWhole() {
    Check check;
    count_ = 0;
    const std::unique_ptr<ListParser> parser = MakeListParser(
        request_.format, request_.skip_header, [this](ListLabel&&) { ++count_; });
    check.read_error = file_.Read([&](std::string_view block) { return parser->Feed(block); });
    if (check.read_error.empty()) check.refusal = parser->End();
    return check;
  }

  std::uint64_t size() const override { return count_; }

  // A list that changed since it was checked gives no more than it had,
  // and one that gives fewer ends the run.
  void ForEach(const std::function<void(const ListLabel&)>& take) const override {
    std::uint64_t given = 0;
    const std::unique_ptr<ListParser> parser =
        MakeListParser(request_.format, request_.skip_header, [&](ListLabel&& label) {
          if (given++ < count_) take(label);
        });
    const std::string error =
        file_.Read([&](std::string_view block) { return parser->Feed(block) && given < count_; });
    if (given < count_) (void)parser->End();
    if (given < count_) throw ListChanged{error.empty() ? "changed while it was printed" : error};
  }

  // Thrown when the second reading does not give what the first did.
  struct ListChanged {
    std::string reason;
  };

 private:
  const options::ListRequest& request_;
  system::BlockFile& file_;
  std::uint64_t count_ = 0;
};

std::string ListName(const options::ListRequest& request) {
  return request.file == "-" ? "standard input" : request.file;
}

int Unreadable(const options::ListRequest& request, const std::string& error, TextSink& messages) {
  messages.Write("labels: " + ListName(request) + ": " + error + "\n");
  return kListUnreadable;
}

int PrintOrPreview(const ListMachine& machine, const LabelSource& list, TextSink& messages) {
  if (machine.request.destination == options::ListDestination::Preview) {
    PreviewOutput out(machine.standard_output);
    PreviewList(machine.request, list, out);
    out.Flush();
    return PreviewStatus(out.error(), messages);
  }
  const std::unique_ptr<devices::PrinterDevice> printer = machine.open_printer();
  const ListRunParts parts{
      .request = machine.request,
      .printer_name = machine.printer_name,
      .printer = *printer,
      .messages = messages,
      .progress = machine.standard_error_is_terminal ? ProgressStyle::Live : ProgressStyle::AtEndOnly,
  };
  return PrintList(parts, list);
}

}  // namespace

int RunListMachine(const ListMachine& machine) {
  StandardError messages(machine.standard_error);
  try {
    const system::OpenedBlockFile file = machine.open_list(machine.request.file);
    if (!file.file) return Unreadable(machine.request, file.error, messages);
    CheckedList list(machine.request, *file.file);
    const CheckedList::Check check = list.CheckWhole();
    if (!check.read_error.empty()) return Unreadable(machine.request, check.read_error, messages);
    if (check.refusal) {
      messages.Write("labels: " + ListName(machine.request) + ":" +
                     std::to_string(check.refusal->line) + ": " + check.refusal->reason + "\n");
      return kListRefused;
    }
    return PrintOrPreview(machine, list, messages);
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
