// Runs the whole program in-process, keys delivered in steps, with the real
// renderer behind a display that counts its bytes. For each step (the keys
// that arrive while the program waits once) it prints the bytes we wrote
// and the floor: the UTF-8 bytes of the cells that differ from the screen
// at the end of the step before. The screens go to a file, so that another
// program can make the same changes through curses.
//
//   bench_screen_trace FRAMES_FILE [BYTES_FILE] > steps.tsv
//
// BYTES_FILE, when given, gets each step's bytes, escapes made visible.

#include <cstdint>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/scenario.h"
#include "text/cp437.h"
#include "terminal/renderer.h"
#include "frame/frame.h"

namespace {

using namespace labels;
using bench::Step;

struct Snapshot {
  std::vector<terminal::Cell> cells;
  int cursor_row = 1;
  int cursor_column = 1;
  terminal::CursorShape cursor = terminal::CursorShape::Hidden;
};

struct StepResult {
  std::string group;
  std::string name;
  std::string bytes;
  Snapshot screen;
};

class Recorder {
 public:
  void Open(const Step& step) { results_.push_back({step.group, step.name, {}, last_}); }
  void Add(std::string_view bytes) { results_.back().bytes += bytes; }
  void Seen(const terminal::ScreenView& view) {
    last_.cells.assign(view.cells.begin(), view.cells.end());
    last_.cursor_row = view.cursor_row;
    last_.cursor_column = view.cursor_column;
    last_.cursor = view.cursor;
    results_.back().screen = last_;
  }
  const std::vector<StepResult>& results() const { return results_; }

 private:
  Snapshot last_;
  std::vector<StepResult> results_;
};

// The real renderer, its bytes counted instead of written.
class CountingDisplay : public terminal::Display {
 public:
  // The comparison runs with TERM=xterm-256color.
  explicit CountingDisplay(Recorder& recorder)
      : renderer_(text::TerminalCharset::Utf8(), terminal::ShapeDialectOf("xterm-256color")), recorder_(recorder) {}
  void Show(const terminal::ScreenView& view) override {
    recorder_.Add(renderer_.Render(view));
    recorder_.Seen(view);
  }
  void Bell() override { recorder_.Add("\a"); }

 private:
  terminal::Renderer renderer_;
  Recorder& recorder_;
};

// Each wait for a key closes a step and delivers the next step's keys at
// once, as a burst typed while the program waited.
class SteppedKeyboard : public terminal::KeyboardPort {
 public:
  SteppedKeyboard(std::vector<Step> steps, Recorder& recorder)
      : steps_(std::move(steps)), recorder_(recorder) {}

  std::optional<terminal::KeyEvent> Poll() override {
    if (queue_.empty()) return std::nullopt;
    terminal::KeyEvent event = queue_.front();
    queue_.pop_front();
    return event;
  }
  std::optional<terminal::KeyEvent> Wait() override {
    if (queue_.empty() && next_ < steps_.size()) Deliver(steps_[next_++]);
    // Out of script: break, so that the run ends.
    if (queue_.empty()) return terminal::KeyEvent{terminal::KeyEvent::Kind::Key, {3, 46}};
    return Poll();
  }
  void Discard() override { queue_.clear(); }

 private:
  void Deliver(const Step& step) {
    recorder_.Open(step);
    for (terminal::PcKey key : step.keys) queue_.push_back({terminal::KeyEvent::Kind::Key, key});
  }

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  Recorder& recorder_;
  std::deque<terminal::KeyEvent> queue_;
};

class NullStreams : public system::StandardStreams {
 public:
  std::optional<std::uint8_t> ReadInputByte() override { return std::nullopt; }
  void WriteOutput(std::string_view) override {}
};

class NullPrinter : public devices::PrinterDevice {
 public:
  devices::DeviceStatus Open() override { return devices::DeviceStatus::Ok; }
  devices::WriteResult Write(devices::Bytes bytes) override {
    return {bytes.size(), devices::DeviceStatus::Ok};
  }
  void Close() override {}
  devices::DeviceFailure Failure() const override { return {}; }
};

std::size_t FloorBytes(const Snapshot& before, const Snapshot& after) {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < after.cells.size(); ++i) {
    const terminal::Cell shown = i < before.cells.size() ? before.cells[i] : terminal::Cell{};
    if (shown == after.cells[i]) continue;
    bytes += text::Cp437GlyphUtf8(after.cells[i].character).size();
  }
  return bytes;
}

int ShapeNumber(terminal::CursorShape shape) { return static_cast<int>(shape); }

// One header line, then per row the cells as hex pairs: character, attribute.
void WriteFrame(std::ostream& out, std::size_t index, const Snapshot& screen) {
  out << "step " << index << ' ' << bench::kRows << ' ' << bench::kColumns << ' '
      << screen.cursor_row << ' ' << screen.cursor_column << ' ' << ShapeNumber(screen.cursor)
      << '\n';
  char hex[5];
  for (int row = 0; row < bench::kRows; ++row) {
    for (int column = 0; column < bench::kColumns; ++column) {
      const terminal::Cell cell = screen.cells[static_cast<std::size_t>(row) * bench::kColumns + column];
      std::snprintf(hex, sizeof hex, "%02x%02x", cell.character, cell.attribute);
      out << hex;
    }
    out << '\n';
  }
}

std::string Visible(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == '\x1b') {
      text += "\\e";
    } else if (c == '\r') {
      text += "\\r";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      text += hex;
    } else {
      text += c;
    }
  }
  return text;
}

void WriteBytes(const std::vector<StepResult>& results, const char* path) {
  std::ofstream out(path, std::ios::trunc);
  for (std::size_t i = 0; i < results.size(); ++i) {
    out << i << ' ' << results[i].name << ": " << Visible(results[i].bytes) << '\n';
  }
}

// Taking the terminal is written before the first screen: the start-up,
// counted apart as curses' is.
void Report(const std::vector<StepResult>& results, std::ostream& frames) {
  Snapshot blank;
  blank.cells.assign(static_cast<std::size_t>(bench::kRows) * bench::kColumns, terminal::Cell{});
  const Snapshot* before = &blank;
  std::cout << "step\tgroup\tname\tours\tfloor\n";
  std::cout << "start-up\tstart-up strings\ttake\t" << terminal::Renderer::TakeSequence().size() << "\t0\n";
  for (std::size_t i = 0; i < results.size(); ++i) {
    const StepResult& step = results[i];
    std::cout << i << '\t' << step.group << '\t' << step.name << '\t' << step.bytes.size() << '\t'
              << FloorBytes(*before, step.screen) << '\n';
    WriteFrame(frames, i, step.screen);
    before = &step.screen;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: bench_screen_trace FRAMES_FILE [BYTES_FILE]\n";
    return 2;
  }
  const std::vector<Step> steps = bench::Scenario();
  Recorder recorder;
  recorder.Open(steps.front());
  CountingDisplay display(recorder);
  SteppedKeyboard keyboard(std::vector<Step>(steps.begin() + 1, steps.end()), recorder);
  NullStreams streams;
  NullPrinter printer;
  frame::Machine machine{streams, printer, &keyboard, &display};
  machine.rows = bench::kRows;
  machine.columns = bench::kColumns;
  frame::RunFrame(machine);
  std::ofstream frames(argv[1], std::ios::trunc);
  Report(recorder.results(), frames);
  if (argc == 3) WriteBytes(recorder.results(), argv[2]);
  return frames ? 0 : 1;
}
