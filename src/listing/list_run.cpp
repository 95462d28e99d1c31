#include "listing/list_run.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <sstream>

#include "text/cp437.h"
#include "system/signals.h"
#include "printer/label_layout.h"
#include "printer/printer_channel.h"
#include "runtime/errors.h"
#include "runtime/report.h"
#include "options/options.h"

namespace labels::listing {

namespace {

using Duration = std::chrono::steady_clock::duration;

constexpr Duration kProgressInterval = std::chrono::milliseconds(100);
constexpr std::string_view kRule =
    "────────────────────────────────────────"
    "────────────────────────────────────────";

// One label of the run: a blank one or one from the list, counted from 1
// within its kind.
struct Place {
  enum class Kind { Blank, Label } kind;
  std::uint64_t number;
  std::uint64_t of;
};

// The labels of a run in print order: the blank labels, then each entry of
// the list copies times, from label skip+1 on. The list is read again for
// it, each label as it comes.
class RunOrder {
 public:
  RunOrder(const options::ListRequest& request, const LabelSource& labels)
      : request_(request), labels_(labels) {}

  std::uint64_t blanks() const { return request_.blanks.value_or(0); }
  std::uint64_t total() const { return labels_.size() * std::uint64_t{request_.copies}; }
  std::uint64_t first() const { return request_.skip + 1; }
  std::uint64_t printed() const { return total() > request_.skip ? total() - request_.skip : 0; }

  // The first label of a run that prints any.
  Place FirstPlace() const {
    if (blanks() > 0) return Place{Place::Kind::Blank, 1, blanks()};
    return Place{Place::Kind::Label, first(), total()};
  }

  // Calls print(place, lines) for each label of the run; no lines for a
  // blank one.
  template <typename Print>
  void ForEach(Print print) const {
    for (std::uint64_t n = 1; n <= blanks(); ++n) print(Place{Place::Kind::Blank, n, blanks()}, nullptr);
    if (printed() == 0) return;
    std::uint64_t number = 0;
    labels_.ForEach([&](const ListLabel& label) {
      for (std::uint32_t copy = 0; copy < request_.copies; ++copy) {
        if (++number >= first()) print(Place{Place::Kind::Label, number, total()}, &label);
      }
    });
  }

  static void Print(runtime::PrintChannel& channel, const ListLabel* label) {
    if (label == nullptr) {
      printer::PrintBlankLabel(channel, printer::kDialogueLabel);
    } else {
      printer::PrintLabel(channel, printer::kDialogueLabel, label->lines);
    }
  }

 private:
  const options::ListRequest& request_;
  const LabelSource& labels_;
};

std::string Plural(std::uint64_t count, std::string_view what) {
  return std::to_string(count) + " " + std::string(what) + (count == 1 ? "" : "s");
}

std::string PlaceName(const Place& place) {
  return place.kind == Place::Kind::Blank ? "blank label" : "label";
}

// The command that prints what is left, from the label that was cut.
std::string ContinuationCommand(const options::ListRequest& request, const Place& cut) {
  options::ListRequest rest = request;
  if (cut.kind == Place::Kind::Blank) {
    rest.blanks = static_cast<std::uint32_t>(cut.of - cut.number + 1);
  } else {
    rest.blanks.reset();
    rest.skip = cut.number - 1;
  }
  return options::ListCommand(rest);
}

std::vector<std::string> LowerCaseWords(std::string_view text) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::istringstream stream(lower);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// "paper out" tells nothing that "Out of paper" does not.
bool RestatesMessage(std::string_view reason, std::string_view message) {
  const std::vector<std::string> said = LowerCaseWords(message);
  const std::vector<std::string> words = LowerCaseWords(reason);
  return std::all_of(words.begin(), words.end(), [&](const std::string& word) {
    return std::find(said.begin(), said.end(), word) != said.end();
  });
}

// "printer /dev/usb/lp0: Out of paper": the error as the exit status names
// it, then the device's own reason where that tells more.
std::string FaultText(const runtime::RunTimeError& error, const devices::DeviceFailure& failure) {
  if (failure.printer.empty()) return error.diagnostic;
  const std::string_view message = runtime::MessageText(error.key);
  std::string text = "printer " + failure.printer + ": " + std::string(message);
  if (!RestatesMessage(failure.reason, message)) text += ": " + failure.reason;
  return text;
}

std::string SignalName(int number) {
  switch (number) {
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGQUIT: return "SIGQUIT";
    case SIGTERM: return "SIGTERM";
    default: return "signal " + std::to_string(number);
  }
}

// Where each label of the run lies in the printer stream, for the labels
// the printer is not yet known to have whole: what the continuation and
// the progress line count from.
class LabelMarks {
 public:
  void Begin(const Place& place, std::uint64_t at) { marks_.push_back({place, at, kOpen}); }
  void End(std::uint64_t at) { marks_.back().end = at; }

  // The printer is known to have the first `bytes`.
  void Vouched(std::uint64_t bytes) {
    while (!marks_.empty() && marks_.front().end <= bytes) marks_.pop_front();
  }

  // The first label not known to be whole, if any.
  std::optional<Place> FirstNotWhole() const {
    if (marks_.empty()) return std::nullopt;
    return marks_.front().place;
  }

  // The label the byte at `offset` belongs to, if it is still marked.
  std::optional<Place> Holding(std::uint64_t offset) const {
    for (auto mark = marks_.rbegin(); mark != marks_.rend(); ++mark) {
      if (mark->begin <= offset) return mark->place;
    }
    return std::nullopt;
  }

 private:
  static constexpr std::uint64_t kOpen = std::numeric_limits<std::uint64_t>::max();
  struct Mark {
    Place place;
    std::uint64_t begin;
    std::uint64_t end;  // kOpen while it is being put
  };
  std::deque<Mark> marks_;
};

// "label 37 of 500", rewritten in place on a terminal, at most ten times
// a second.
class ProgressLine {
 public:
  ProgressLine(TextSink& sink, ProgressStyle style, const Clock& clock)
      : sink_(sink), style_(style), clock_(clock) {}

  void Show(const Place& place) {
    if (style_ != ProgressStyle::Live) return;
    const auto now = clock_();
    if (last_ && now - *last_ < kProgressInterval) return;
    last_ = now;
    const std::string text =
        PlaceName(place) + " " + std::to_string(place.number) + " of " + std::to_string(place.of);
    std::string line = "\r" + text;
    // Blanks cover what is left of a longer line before it.
    if (text.size() < shown_) line += std::string(shown_ - text.size(), ' ');
    shown_ = std::max(shown_, text.size());
    sink_.Write(line);
  }

  void Erase() {
    if (shown_ == 0) return;
    std::string blanks(shown_ + 2, ' ');
    blanks.front() = blanks.back() = '\r';
    sink_.Write(blanks);
    shown_ = 0;
  }

 private:
  TextSink& sink_;
  ProgressStyle style_;
  const Clock& clock_;
  std::optional<std::chrono::steady_clock::time_point> last_;
  std::size_t shown_ = 0;
};

class ListPrinting {
 public:
  ListPrinting(const ListRunParts& parts, const LabelSource& labels)
      : parts_(parts),
        order_(parts.request, labels),
        device_(parts.printer),
        channel_(device_, printer::SendPoint::Blocks),
        progress_(parts.messages, parts.progress, parts.clock) {}

  int Run() {
    try {
      order_.ForEach([this](const Place& place, const ListLabel* label) {
        marks_.Begin(place, channel_.BytesPut());
        LookAtPrinter();
        progress_.Show(marks_.FirstNotWhole().value_or(place));
        RunOrder::Print(channel_, label);
        marks_.End(channel_.BytesPut());
      });
      // A spooler gets the whole list as one job, now.
      channel_.Finish();
    } catch (const runtime::RunTimeError& error) {
      return Stop(runtime::ExitStatusFor(error.key),
                  FaultText(error, device_.Failure()) + FaultWhereabouts());
    } catch (const system::EndSignal& signal) {
      return Stop(system::SignalExitStatus(signal.number),
                  "stopped by " + SignalName(signal.number) + Whereabouts());
    }
    Finish();
    parts_.messages.Write(ClosingLine());
    return 0;
  }

 private:
  // Once a block has gone: what the printer is known to have by now.
  void LookAtPrinter() {
    if (channel_.BytesTaken() == looked_at_) return;
    looked_at_ = channel_.BytesTaken();
    marks_.Vouched(device_.Vouched(looked_at_));
  }

  void Finish() {
    progress_.Erase();
    channel_.Close();
  }

  int Stop(int status, const std::string& what) {
    Finish();
    parts_.messages.Write("labels: " + what + "\n");
    return status;
  }

  // The list has been flushed only once, at its end: after a fault, a
  // device that prints only finished jobs printed none of it. (On a
  // signal the close still ends the job with what was gathered.)
  std::string FaultWhereabouts() {
    if (channel_.BytesTaken() == 0 || !device_.PrintsOnlyFinishedJobs()) return Whereabouts();
    return "; nothing of the list was printed; start again with: " +
           ContinuationCommand(parts_.request, order_.FirstPlace());
  }

  // Where the run stopped, when anything was printed: from the first
  // label the printer is not known to have whole, never later. What the
  // device took past it may be lost with it.
  std::string Whereabouts() {
    const std::uint64_t taken = channel_.BytesTaken();
    if (taken == 0) return "";
    marks_.Vouched(device_.Vouched(taken));
    const std::optional<Place> cut = marks_.FirstNotWhole();
    if (!cut) return " at the end of the list; check what was printed";
    const std::optional<Place> last = marks_.Holding(taken - 1);
    std::string lost = " may be cut short";
    if (last && (last->kind != cut->kind || last->number != cut->number)) {
      lost += " and the ones after it up to " + PlaceName(*last) + " " +
              std::to_string(last->number) + " missing";
    }
    return " after " + std::to_string(cut->number - 1) + " of " +
           Plural(cut->of, PlaceName(*cut)) + "; " + PlaceName(*cut) + " " +
           std::to_string(cut->number) + lost +
           ". Go on with: " + ContinuationCommand(parts_.request, *cut);
  }

  std::string ClosingLine() const {
    std::string line = Plural(order_.printed(), "label");
    if (order_.blanks() > 0) line = Plural(order_.blanks(), "blank label") + " and " + line;
    return line + " printed to " + std::string(parts_.printer_name) + "\n";
  }

  const ListRunParts& parts_;
  RunOrder order_;
  devices::PrinterDevice& device_;
  printer::PrinterChannel channel_;
  ProgressLine progress_;
  LabelMarks marks_;
  std::uint64_t looked_at_ = 0;
};

// The printer stream in memory, for the preview.
class MemoryPrinter : public devices::PrinterDevice {
 public:
  devices::DeviceStatus Open() override { return devices::DeviceStatus::Ok; }
  devices::WriteResult Write(devices::Bytes bytes) override {
    bytes_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return {bytes.size(), devices::DeviceStatus::Ok};
  }
  void Close() override {}
  devices::DeviceFailure Failure() const override { return {}; }
  // The rows a printer would make of the bytes so far, as UTF-8.
  std::string TakeRows() {
    std::string rows;
    for (char c : bytes_) {
      if (c == '\n') {
        rows += '\n';
      } else if (c != '\r') {
        rows += text::Cp437GlyphUtf8(static_cast<std::uint8_t>(c));
      }
    }
    bytes_.clear();
    return rows;
  }

 private:
  std::string bytes_;
};

}  // namespace

int PrintList(const ListRunParts& parts, const LabelSource& labels) {
  return ListPrinting(parts, labels).Run();
}

void PreviewList(const options::ListRequest& request, const LabelSource& labels, TextSink& out) {
  const RunOrder order(request, labels);
  MemoryPrinter memory;
  printer::PrinterChannel channel(memory);
  bool first = true;
  order.ForEach([&](const Place&, const ListLabel* label) {
    RunOrder::Print(channel, label);
    std::string text = first ? "" : std::string(kRule) + "\n";
    out.Write(text + memory.TakeRows());
    first = false;
  });
}

}  // namespace labels::listing
