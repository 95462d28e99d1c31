#include "listing/list_run.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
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
// the list copies times, from label skip+1 on.
class RunOrder {
 public:
  RunOrder(const options::ListRequest& request, const std::vector<ListLabel>& labels)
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

  template <typename Visit>
  void ForEach(Visit visit) const {
    for (std::uint64_t n = 1; n <= blanks(); ++n) visit(Place{Place::Kind::Blank, n, blanks()});
    for (std::uint64_t n = first(); n <= total(); ++n) visit(Place{Place::Kind::Label, n, total()});
  }

  void Print(runtime::PrintChannel& channel, const Place& place) const {
    if (place.kind == Place::Kind::Blank) {
      printer::PrintBlankLabel(channel, printer::kDialogueLabel);
    } else {
      printer::PrintLabel(channel, printer::kDialogueLabel, labels_[(place.number - 1) / request_.copies].lines);
    }
  }

 private:
  const options::ListRequest& request_;
  const std::vector<ListLabel>& labels_;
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

// Counts the bytes that reached the printer, so that a stop can tell
// whether anything was printed at all.
class CountingPrinter : public devices::PrinterDevice {
 public:
  explicit CountingPrinter(devices::PrinterDevice& device) : device_(device) {}
  devices::DeviceStatus Open() override { return device_.Open(); }
  devices::DeviceStatus Write(std::uint8_t byte) override {
    const devices::DeviceStatus status = device_.Write(byte);
    if (status == devices::DeviceStatus::Ok) ++written_;
    return status;
  }
  devices::DeviceStatus Flush() override { return device_.Flush(); }
  devices::DeviceStatus Finish() override { return device_.Finish(); }
  void Close() override { device_.Close(); }
  devices::DeviceFailure Failure() const override { return device_.Failure(); }
  bool PrintsOnlyFinishedJobs() const override { return device_.PrintsOnlyFinishedJobs(); }
  std::uint64_t written() const { return written_; }

 private:
  devices::PrinterDevice& device_;
  std::uint64_t written_ = 0;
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
  ListPrinting(const ListRunParts& parts, const std::vector<ListLabel>& labels)
      : parts_(parts),
        order_(parts.request, labels),
        device_(parts.printer),
        channel_(device_),
        progress_(parts.messages, parts.progress, parts.clock) {}

  int Run() {
    try {
      order_.ForEach([this](const Place& place) {
        current_ = place;
        progress_.Show(place);
        order_.Print(channel_, place);
      });
      // A spooler gets the whole list as one job, now.
      current_.reset();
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
  std::string FaultWhereabouts() const {
    if (device_.written() == 0 || !device_.PrintsOnlyFinishedJobs()) return Whereabouts();
    return "; nothing of the list was printed; start again with: " +
           ContinuationCommand(parts_.request, order_.FirstPlace());
  }

  // Where the run stopped, when anything was printed.
  std::string Whereabouts() const {
    if (device_.written() == 0) return "";
    if (!current_) return " at the end of the list; check what was printed";
    const Place& cut = *current_;
    return " after " + std::to_string(cut.number - 1) + " of " + Plural(cut.of, PlaceName(cut)) +
           "; " + PlaceName(cut) + " " + std::to_string(cut.number) +
           " may be cut short. Go on with: " + ContinuationCommand(parts_.request, cut);
  }

  std::string ClosingLine() const {
    std::string line = Plural(order_.printed(), "label");
    if (order_.blanks() > 0) line = Plural(order_.blanks(), "blank label") + " and " + line;
    return line + " printed to " + std::string(parts_.printer_name) + parts_.closing_notes() + "\n";
  }

  const ListRunParts& parts_;
  RunOrder order_;
  CountingPrinter device_;
  printer::PrinterChannel channel_;
  ProgressLine progress_;
  std::optional<Place> current_;
};

class StreamPrinting {
 public:
  explicit StreamPrinting(const ListRunParts& parts)
      : parts_(parts), device_(parts.printer), channel_(device_) {}

  int Run(const LabelFeed& feed) {
    try {
      feed([this](const ListLabel& label) { Take(label); });
      PrintBlanks();
      current_.reset();
      channel_.Finish();
    } catch (const runtime::RunTimeError& error) {
      return Stop(runtime::ExitStatusFor(error.key),
                  FaultText(error, device_.Failure()) + Whereabouts());
    } catch (const system::EndSignal& signal) {
      return Stop(system::SignalExitStatus(signal.number),
                  "stopped by " + SignalName(signal.number) + Whereabouts());
    } catch (...) {
      channel_.Close();
      throw;
    }
    channel_.Close();
    parts_.messages.Write(ClosingLine());
    return 0;
  }

 private:
  std::uint64_t blanks() const { return parts_.request.blanks.value_or(0); }

  void Take(const ListLabel& label) {
    PrintBlanks();
    for (std::uint32_t copy = 0; copy < parts_.request.copies; ++copy) {
      if (++number_ <= parts_.request.skip) continue;
      current_ = Place{Place::Kind::Label, number_, 0};
      printer::PrintLabel(channel_, printer::kDialogueLabel, label.lines);
      channel_.Flush();
      ++printed_;
    }
  }

  void PrintBlanks() {
    for (; blanks_printed_ < blanks(); ++blanks_printed_) {
      current_ = Place{Place::Kind::Blank, blanks_printed_ + 1, blanks()};
      printer::PrintBlankLabel(channel_, printer::kDialogueLabel);
      channel_.Flush();
    }
  }

  int Stop(int status, const std::string& what) {
    channel_.Close();
    parts_.messages.Write("labels: " + what + "\n");
    return status;
  }

  // How many there are is not known before the end, so not said.
  std::string Whereabouts() const {
    if (device_.written() == 0) return "";
    if (!current_) return " at the end of the list; check what was printed";
    const Place& cut = *current_;
    const std::string done = cut.kind == Place::Kind::Blank
                                 ? std::to_string(cut.number - 1) + " of " +
                                       Plural(cut.of, PlaceName(cut))
                                 : Plural(cut.number - 1, PlaceName(cut));
    return " after " + done + "; " + PlaceName(cut) + " " + std::to_string(cut.number) +
           " may be cut short. Go on with: " + ContinuationCommand(parts_.request, cut);
  }

  std::string ClosingLine() const {
    std::string line = Plural(printed_, "label");
    if (blanks() > 0) line = Plural(blanks(), "blank label") + " and " + line;
    return line + " printed to " + std::string(parts_.printer_name) + parts_.closing_notes() + "\n";
  }

  const ListRunParts& parts_;
  CountingPrinter device_;
  printer::PrinterChannel channel_;
  std::uint64_t blanks_printed_ = 0;
  std::uint64_t number_ = 0;  // of the labels with their copies, skipped ones too
  std::uint64_t printed_ = 0;
  std::optional<Place> current_;
};

// The printer stream in memory, for the preview.
class MemoryPrinter : public devices::PrinterDevice {
 public:
  devices::DeviceStatus Open() override { return devices::DeviceStatus::Ok; }
  devices::DeviceStatus Write(std::uint8_t byte) override {
    bytes_.push_back(static_cast<char>(byte));
    return devices::DeviceStatus::Ok;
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

int PrintList(const ListRunParts& parts, const std::vector<ListLabel>& labels) {
  return ListPrinting(parts, labels).Run();
}

int StreamList(const ListRunParts& parts, const LabelFeed& feed) {
  return StreamPrinting(parts).Run(feed);
}

void PreviewList(const options::ListRequest& request, const std::vector<ListLabel>& labels,
                 TextSink& out) {
  const RunOrder order(request, labels);
  MemoryPrinter memory;
  printer::PrinterChannel channel(memory);
  bool first = true;
  order.ForEach([&](const Place& place) {
    order.Print(channel, place);
    std::string text = first ? "" : std::string(kRule) + "\n";
    out.Write(text + memory.TakeRows());
    first = false;
  });
}

}  // namespace labels::listing
