#include "listing/list_run.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <span>
#include <sstream>
#include <utility>

#include "text/code_page.h"
#include "text/quoting.h"
#include "system/signals.h"
#include "listing/stock.h"
#include "printer/label_layout.h"
#include "printer/printer_channel.h"
#include "runtime/errors.h"
#include "runtime/report.h"
#include "options/options.h"

namespace labels::listing {

namespace {

using Duration = std::chrono::steady_clock::duration;

constexpr Duration kProgressInterval = std::chrono::milliseconds(100);
constexpr std::string_view kRuleSegment = "─";

// Between the rows of a preview: the printer line's width, or the stock's
// where that is wider.
std::string RuleFor(const printer::StockLayout& stock) {
  const int columns = std::max(printer::StockLayout::kLineColumns, stock.margin + stock.across * stock.width);
  std::string rule;
  for (int i = 0; i < columns; ++i) rule += kRuleSegment;
  return rule + "\n";
}

// One label of the run: a blank one or one from the list, counted from 1
// within its kind.
struct Place {
  enum class Kind { Blank, Label } kind;
  std::uint64_t number;
  std::uint64_t of;
};

// The places of one row across the stock, left to right, with the lines
// of each label (none for a blank one): the list is read again for the
// run, so a row keeps its labels until it is printed.
class Row {
 public:
  using Lines = std::vector<std::string>;
  void Add(const Place& place, const Lines* lines) {
    places_[count_] = place;
    has_lines_[count_] = lines != nullptr;
    if (lines != nullptr) lines_[count_] = *lines;
    ++count_;
  }
  void Clear() { count_ = 0; }
  std::size_t size() const { return count_; }
  const Place& operator[](std::size_t i) const { return places_[i]; }
  const Place& front() const { return places_[0]; }
  const Place& back() const { return places_[count_ - 1]; }
  const Lines* LinesAt(std::size_t i) const { return has_lines_[i] ? &lines_[i] : nullptr; }

 private:
  std::array<Place, printer::StockLayout::kMostAcross> places_{};
  std::array<Lines, printer::StockLayout::kMostAcross> lines_{};
  std::array<bool, printer::StockLayout::kMostAcross> has_lines_{};
  std::size_t count_ = 0;
};

// The labels of a run in print order: the blank labels, then each entry of
// the list copies times, from label skip+1 on; in rows of the stock's
// across, the last one perhaps short. The list is read again for it, each
// label as it comes.
class RunOrder {
 public:
  RunOrder(const options::ListRequest& request, const LabelSource& labels)
      : request_(request), labels_(labels), stock_(StockLayoutFor(request.stock)) {}

  std::uint64_t blanks() const { return request_.blanks.value_or(0); }
  std::uint64_t total() const { return labels_.size() * std::uint64_t{request_.copies}; }
  std::uint64_t first() const { return request_.skip + 1; }
  std::uint64_t printed() const { return total() > request_.skip ? total() - request_.skip : 0; }
  const printer::StockLayout& stock() const { return stock_; }

  // The first label of a run that prints any.
  Place FirstPlace() const {
    if (blanks() > 0) return Place{Place::Kind::Blank, 1, blanks()};
    return Place{Place::Kind::Label, first(), total()};
  }

  template <typename Visit>
  void ForEachRow(Visit visit) const {
    Row row;
    const auto place = [&](const Place& next, const Row::Lines* lines) {
      row.Add(next, lines);
      if (row.size() < static_cast<std::size_t>(stock_.across)) return;
      visit(std::as_const(row));
      row.Clear();
    };
    for (std::uint64_t n = 1; n <= blanks(); ++n) place(Place{Place::Kind::Blank, n, blanks()}, nullptr);
    if (printed() > 0) {
      std::uint64_t number = 0;
      labels_.ForEach([&](const ListLabel& label) {
        for (std::uint32_t copy = 0; copy < request_.copies; ++copy) {
          if (++number >= first()) place(Place{Place::Kind::Label, number, total()}, &label.lines);
        }
      });
    }
    if (row.size() > 0) visit(std::as_const(row));
  }

  void Print(runtime::PrintChannel& channel, const Row& row) const {
    std::array<const Row::Lines*, printer::StockLayout::kMostAcross> places{};
    for (std::size_t i = 0; i < row.size(); ++i) places[i] = row.LinesAt(i);
    printer::PrintRow(channel, stock_, std::span<const Row::Lines* const>(places.data(), row.size()));
  }

 private:
  const options::ListRequest& request_;
  const LabelSource& labels_;
  printer::StockLayout stock_;
};

std::string Plural(std::uint64_t count, std::string_view what) {
  return std::to_string(count) + " " + std::string(what) + (count == 1 ? "" : "s");
}

std::string PlaceName(const Place& place) {
  return place.kind == Place::Kind::Blank ? "blank label" : "label";
}

// "label 7", "the row of labels 7 to 9", "the row of blank label 2 to label 1".
std::string RowName(const Place& first, const Place& last, std::size_t places) {
  const std::string from = PlaceName(first) + " " + std::to_string(first.number);
  if (places == 1) return from;
  if (first.kind == last.kind) {
    return "the row of " + PlaceName(first) + "s " + std::to_string(first.number) + " to " +
           std::to_string(last.number);
  }
  return "the row of " + from + " to " + PlaceName(last) + " " + std::to_string(last.number);
}

// The command that prints what is left, from the label that was cut.
std::string ContinuationCommand(const options::ListRequest& request, std::string_view printer,
                                const Place& cut) {
  options::ListRequest rest = request;
  if (cut.kind == Place::Kind::Blank) {
    rest.blanks = static_cast<std::uint32_t>(cut.of - cut.number + 1);
  } else {
    rest.blanks.reset();
    rest.skip = cut.number - 1;
  }
  return options::ListCommand(rest, printer);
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

// Where each row of the run lies in the printer stream, for the rows the
// printer is not yet known to have whole: what the continuation and the
// progress line count from.
class RowMarks {
 public:
  void Begin(const Row& row, std::uint64_t at) { marks_.push_back({row.front(), row.back(), row.size(), at, kOpen}); }
  void End(std::uint64_t at) { marks_.back().end = at; }

  // The printer is known to have the first `bytes`.
  void Vouched(std::uint64_t bytes) {
    while (!marks_.empty() && marks_.front().end <= bytes) marks_.pop_front();
  }

  // The first row not known to be whole, as its first and last places.
  struct Span {
    Place first;
    Place last;
    std::size_t places;
  };
  std::optional<Span> FirstNotWhole() const {
    if (marks_.empty()) return std::nullopt;
    return Span{marks_.front().first, marks_.front().last, marks_.front().places};
  }

  // The last place of the row the byte at `offset` belongs to, if it is
  // still marked.
  std::optional<Place> Holding(std::uint64_t offset) const {
    for (auto mark = marks_.rbegin(); mark != marks_.rend(); ++mark) {
      if (mark->begin <= offset) return mark->last;
    }
    return std::nullopt;
  }

 private:
  static constexpr std::uint64_t kOpen = std::numeric_limits<std::uint64_t>::max();
  struct Mark {
    Place first;
    Place last;
    std::size_t places;
    std::uint64_t begin;
    std::uint64_t end;  // kOpen while it is being put
  };
  std::deque<Mark> marks_;
};

// The row that was cut "may be cut short"; what the device took past it
// (up to the row its last byte belongs to) may be lost with it.
std::string CutShort(const RowMarks& marks, const Place& row_last, std::uint64_t taken) {
  std::string said = " may be cut short";
  const std::optional<Place> last = marks.Holding(taken - 1);
  if (last && (last->kind != row_last.kind || last->number != row_last.number)) {
    said += " and the ones after it up to " + PlaceName(*last) + " " + std::to_string(last->number) +
            " missing";
  }
  return said;
}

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
        channel_(device_, printer::SendPoint::Blocks, printer::PrinterChannel::Wrap::Never),
        progress_(parts.messages, parts.progress, parts.clock) {}

  int Run() {
    try {
      order_.ForEachRow([this](const Row& row) {
        marks_.Begin(row, channel_.BytesPut());
        LookAtPrinter();
        const std::optional<RowMarks::Span> first = marks_.FirstNotWhole();
        progress_.Show(first ? first->first : row.front());
        order_.Print(channel_, row);
        marks_.End(channel_.BytesPut());
      });
      // A spooler gets the whole list as one job, now.
      channel_.Finish();
      fate_ = device_.FollowFinishedJob();
    } catch (const runtime::RunTimeError& error) {
      return Stop(runtime::ExitStatusFor(error.key),
                  FaultText(error, device_.Failure()) + FaultWhereabouts());
    } catch (const system::EndSignal& signal) {
      return Stop(system::SignalExitStatus(signal.number),
                  "stopped by " + SignalName(signal.number) + Whereabouts());
    }
    if (fate_ && fate_->kind == devices::JobFate::Kind::Refused) {
      return Stop(runtime::error::kDeviceIoError, JobRefusedText(*fate_));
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
           ContinuationCommand(parts_.request, parts_.printer_name, order_.FirstPlace());
  }

  // Where the run stopped, when anything was printed: from the first row
  // the printer is not known to have whole, never later. What the device
  // took past it may be lost with it.
  std::string Whereabouts() {
    const std::uint64_t taken = channel_.BytesTaken();
    if (taken == 0) return "";
    marks_.Vouched(device_.Vouched(taken));
    const std::optional<RowMarks::Span> cut = marks_.FirstNotWhole();
    if (!cut) return " at the end of the list; check what was printed";
    return " after " + std::to_string(cut->first.number - 1) + " of " +
           Plural(cut->first.of, PlaceName(cut->first)) + "; " +
           RowName(cut->first, cut->last, cut->places) + CutShort(marks_, cut->last, taken) +
           ". Go on with: " + ContinuationCommand(parts_.request, parts_.printer_name, cut->first);
  }

  // The spooler took the job whole and then refused it: none of it printed.
  std::string JobRefusedText(const devices::JobFate& fate) const {
    return "printer " + text::Visible(parts_.printer_name) + ": " +
           std::string(runtime::MessageText(runtime::error::kDeviceIoError)) + ": job " +
           std::to_string(fate.id) + " " + fate.reason +
           "; nothing of the list was printed; start again with: " +
           ContinuationCommand(parts_.request, parts_.printer_name, order_.FirstPlace());
  }

  // What the spooler said of the job, when it keeps one: printed, or
  // queued and why it waits.
  std::string ClosingLine() const {
    std::string line = Plural(order_.printed(), "label");
    if (order_.blanks() > 0) line = Plural(order_.blanks(), "blank label") + " and " + line;
    const std::string printer = text::Visible(parts_.printer_name);
    if (fate_ && fate_->kind == devices::JobFate::Kind::Queued) {
      return line + " sent to " + printer + parts_.closing_notes() + ", queued as job " +
             std::to_string(fate_->id) + " (" + fate_->reason + "), not yet printed\n";
    }
    return line + " printed to " + printer + parts_.closing_notes() + "\n";
  }

  const ListRunParts& parts_;
  RunOrder order_;
  devices::PrinterDevice& device_;
  printer::PrinterChannel channel_;
  ProgressLine progress_;
  RowMarks marks_;
  std::uint64_t looked_at_ = 0;
  std::optional<devices::JobFate> fate_;
};

class StreamPrinting {
 public:
  explicit StreamPrinting(const ListRunParts& parts)
      : parts_(parts),
        stock_(StockLayoutFor(parts.request.stock)),
        device_(parts.printer),
        channel_(device_, printer::SendPoint::EachStatement, printer::PrinterChannel::Wrap::Never) {}

  int Run(const LabelFeed& feed) {
    try {
      feed([this](const ListLabel& label) { Take(label); });
      PrintBlanks();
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
      PrintOneLabelRow(&label.lines);
      channel_.Flush();
      LookAtPrinter();
      ++printed_;
    }
  }

  void PrintBlanks() {
    for (; blanks_printed_ < blanks(); ++blanks_printed_) {
      current_ = Place{Place::Kind::Blank, blanks_printed_ + 1, blanks()};
      PrintOneLabelRow(nullptr);
      channel_.Flush();
      LookAtPrinter();
    }
  }

  // A stream prints a label as it comes, so each is a row of its own;
  // after it, what the printer is known to have by now.
  void PrintOneLabelRow(const std::vector<std::string>* lines) {
    Row row;
    row.Add(*current_, nullptr);
    marks_.Begin(row, channel_.BytesPut());
    const std::array<const std::vector<std::string>*, 1> place{lines};
    printer::PrintRow(channel_, stock_, std::span<const std::vector<std::string>* const>(place));
    marks_.End(channel_.BytesPut());
  }

  void LookAtPrinter() { marks_.Vouched(device_.Vouched(channel_.BytesTaken())); }

  int Stop(int status, const std::string& what) {
    channel_.Close();
    parts_.messages.Write("labels: " + what + "\n");
    return status;
  }

  // From the first label the printer is not known to have whole, never
  // later; how many there are is not known before the end, so not said.
  std::string Whereabouts() {
    const std::uint64_t taken = channel_.BytesTaken();
    if (taken == 0) return "";
    LookAtPrinter();
    const std::optional<RowMarks::Span> span = marks_.FirstNotWhole();
    if (!span) return " at the end of the list; check what was printed";
    const Place& cut = span->first;
    const std::string done = cut.kind == Place::Kind::Blank
                                 ? std::to_string(cut.number - 1) + " of " +
                                       Plural(cut.of, PlaceName(cut))
                                 : Plural(cut.number - 1, PlaceName(cut));
    return " after " + done + "; " + PlaceName(cut) + " " + std::to_string(cut.number) +
           CutShort(marks_, cut, taken) +
           ". Go on with: " + ContinuationCommand(parts_.request, parts_.printer_name, cut);
  }

  std::string ClosingLine() const {
    std::string line = Plural(printed_, "label");
    if (blanks() > 0) line = Plural(blanks(), "blank label") + " and " + line;
    return line + " printed to " + text::Visible(parts_.printer_name) + parts_.closing_notes() + "\n";
  }

  const ListRunParts& parts_;
  printer::StockLayout stock_;
  devices::PrinterDevice& device_;
  printer::PrinterChannel channel_;
  std::uint64_t blanks_printed_ = 0;
  std::uint64_t number_ = 0;  // of the labels with their copies, skipped ones too
  std::uint64_t printed_ = 0;
  std::optional<Place> current_;
  RowMarks marks_;
};

// The printer stream in memory, for the preview.
class MemoryPrinter : public devices::PrinterDevice {
 public:
  explicit MemoryPrinter(text::CodePage code_page) : code_page_(code_page) {}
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
        rows += text::CodePageGlyphUtf8(code_page_, static_cast<std::uint8_t>(c));
      }
    }
    bytes_.clear();
    return rows;
  }

 private:
  text::CodePage code_page_;
  std::string bytes_;
};

}  // namespace

int PrintList(const ListRunParts& parts, const LabelSource& labels) {
  return ListPrinting(parts, labels).Run();
}

int StreamList(const ListRunParts& parts, const LabelFeed& feed) {
  return StreamPrinting(parts).Run(feed);
}

void PreviewList(const options::ListRequest& request, const LabelSource& labels, TextSink& out) {
  const RunOrder order(request, labels);
  MemoryPrinter memory(request.code_page);
  printer::PrinterChannel channel(memory, printer::SendPoint::EachStatement,
                                 printer::PrinterChannel::Wrap::Never);
  const std::string rule = RuleFor(order.stock());
  bool first = true;
  order.ForEachRow([&](const Row& row) {
    order.Print(channel, row);
    out.Write((first ? "" : rule) + memory.TakeRows());
    first = false;
  });
}

}  // namespace labels::listing
