// The whole program in-process: redirected input bytes, or terminal bytes
// through the real key decoder, the screen through the real renderer into a
// strict terminal, and a recording printer that may fail at a chosen byte.
//
// Input: byte 0: bits 0-1 which streams are the terminal, bit 2 UTF-8,
// bits 3-5 the printer's failure, bit 6 a small screen, bit 7 a printer
// that takes at most a few bytes a write; bytes 1-2: the
// printer byte that fails (little-endian); bytes 3-4: the small screen's
// rows and columns; the rest: standard input or the terminal's bytes, where
// 0xFE x is an event (x < 0x80: x * 2 ms pass; x < 0xC0: the wait is cut
// short by a continue (x < 0x90) or a resize to a size made from x, which
// the screen takes at its next clear; otherwise the byte x itself).
// Event 0xBF is SIGTERM during the wait, and failure 6 a spooler's printer
// that refuses, at a wait, the job holding the byte that fails.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/fake_parts.h"
#include "terminal/key_decoder.h"
#include "terminal/renderer.h"
#include "system/signals.h"
#include "require.h"
#include "frame/frame.h"
#include "runtime/errors.h"
#include "support/strict_terminal.h"

namespace {

using labels::fuzz::Require;
using labels::devices::DeviceStatus;
using labels::terminal::KeyEvent;

constexpr std::uint8_t kEventMarker = 0xFE;
constexpr std::size_t kHeaderSize = 5;
// A blank count in the millions would feed for ever: the paper runs out here.
constexpr std::size_t kPaperBytes = 1 << 11;
// After the last byte the operator presses Ctrl-C this often, then the
// program is sent SIGTERM.
constexpr int kKeysAfterTheEnd = 16;
constexpr int kTerminate = 15;
constexpr std::uint8_t kTerminateEvent = 0xBF;

struct Setup {
  bool input_is_terminal = false;
  bool output_is_terminal = false;
  bool utf8 = false;
  std::optional<DeviceStatus> open_failure;
  std::optional<std::size_t> fail_at;
  DeviceStatus fail_status = DeviceStatus::IoError;
  bool short_writes = false;
  int rows = 25;
  int columns = 80;
  std::optional<std::size_t> refused_job_at;  // a spooler's printer
};

// As many bytes as a write cut short by a signal may leave taken.
constexpr std::size_t kShortWrite = 3;

Setup ReadSetup(std::span<const std::uint8_t> header) {
  Setup setup;
  setup.input_is_terminal = (header[0] & 1) != 0;
  setup.output_is_terminal = (header[0] & 2) != 0;
  setup.utf8 = (header[0] & 4) != 0;
  // One value past the failures at a write is a failure at the open, two
  // past a spooler that refuses a job.
  constexpr std::size_t kKinds = std::size(labels::fakes::kDeviceFailures);
  const std::size_t failure = (header[0] >> 3) & 7;
  const std::size_t at = header[1] | (header[2] << 8);
  if (failure == kKinds) {
    setup.open_failure = labels::fakes::kDeviceFailures[at % kKinds].first;
  } else if (failure == kKinds + 1) {
    setup.refused_job_at = at;
  } else if (failure < kKinds) {
    setup.fail_at = at;
    setup.fail_status = labels::fakes::kDeviceFailures[failure].first;
  }
  setup.short_writes = (header[0] & 0x80) != 0;
  if ((header[0] & 0x40) != 0) {
    setup.rows = 2 + header[3] % 40;
    setup.columns = 2 + header[4] % 120;
  }
  return setup;
}

// UTF-8, or ASCII alone as in the C locale.
labels::text::TerminalCharset Charset(bool utf8) {
  return utf8 ? labels::text::TerminalCharset::Utf8() : labels::text::TerminalCharset::Ascii();
}

// The terminal as the renderer sees it, checked after every frame.
class StrictDisplay : public labels::terminal::Display {
 public:
  StrictDisplay(bool utf8, int rows, int columns)
      : renderer_(Charset(utf8)), terminal_(utf8, rows, columns), window_{rows, columns} {
    const std::string fault = terminal_.Take(labels::terminal::Renderer::TakeSequence());
    if (!fault.empty()) Fail("the take sequence " + fault);
  }

  void Show(const labels::terminal::ScreenView& view) override {
    const std::string bytes = renderer_.Render(view);
    const std::string fault = terminal_.Take(bytes);
    if (!fault.empty()) Fail("the renderer sent " + fault);
    const std::string difference = terminal_.Differences(view);
    if (!difference.empty()) Fail("after a frame " + difference);
  }
  void Bell() override {}
  std::optional<labels::terminal::WindowSize> Window() const override { return window_; }

  void Continued() {
    terminal_.Garble();
    renderer_.Invalidate();
  }
  void Resized(labels::terminal::WindowSize window) {
    window_ = window;
    terminal_.Resize(window.rows, window.columns);
    renderer_.SetWindow(window);
  }

 private:
  static void Fail(const std::string& what) { Require(false, what.c_str()); }

  labels::terminal::Renderer renderer_;
  labels::testing::StrictTerminal terminal_;
  labels::terminal::WindowSize window_;
};

// The fuzz bytes as they arrive from the terminal, decoded by the real
// decoder; when they run out, Ctrl-C, then SIGTERM, so that every run ends.
class DecodingKeyboard : public labels::terminal::KeyboardPort {
 public:
  DecodingKeyboard(std::string_view bytes, bool utf8, StrictDisplay* display)
      : bytes_(bytes), decoder_(Charset(utf8)), display_(display) {}

  std::optional<KeyEvent> Poll() override {
    while (keys_.empty() && NextIsByte()) Feed(TakeByte());
    return Pop();
  }

  std::optional<KeyEvent> Wait() override {
    while (keys_.empty()) {
      if (at_ >= bytes_.size()) return AfterTheEnd();
      if (NextIsByte()) {
        Feed(TakeByte());
        continue;
      }
      if (at_ + 1 == bytes_.size()) {  // a marker with no event after it
        ++at_;
        continue;
      }
      const auto event = static_cast<std::uint8_t>(bytes_[at_ + 1]);
      at_ += 2;
      if (event < 0x80) {
        elapsed_ms_ += event * 2;
        decoder_.Tick(elapsed_ms_, keys_);
      } else if (display_ != nullptr) {
        Interrupt(event);
        return std::nullopt;
      }
    }
    return Pop();
  }

  void Discard() override {
    keys_.clear();
    decoder_.Reset();
    while (NextIsByte()) TakeByte();
  }

 private:
  bool NextIsByte() const {
    if (at_ >= bytes_.size()) return false;
    if (static_cast<std::uint8_t>(bytes_[at_]) != kEventMarker) return true;
    return at_ + 1 < bytes_.size() && static_cast<std::uint8_t>(bytes_[at_ + 1]) >= 0xC0;
  }

  std::uint8_t TakeByte() {
    const auto byte = static_cast<std::uint8_t>(bytes_[at_]);
    if (byte != kEventMarker) {
      ++at_;
      return byte;
    }
    at_ += 2;
    return static_cast<std::uint8_t>(bytes_[at_ - 1]);
  }

  void Interrupt(std::uint8_t event) {
    if (event == kTerminateEvent) throw labels::system::EndSignal{kTerminate};
    const int value = event - 0x80;
    if (value < 0x10) {
      display_->Continued();
    } else {
      display_->Resized({.rows = 2 + value * 7 % 40, .columns = 2 + value * 13 % 120});
    }
  }

  void Feed(std::uint8_t byte) {
    elapsed_ms_ = 0;
    decoder_.Feed(byte, keys_);
  }

  std::optional<KeyEvent> AfterTheEnd() {
    decoder_.Tick(1 << 20, keys_);
    if (!keys_.empty()) return Pop();
    if (keys_after_the_end_++ == kKeysAfterTheEnd) throw labels::system::EndSignal{kTerminate};
    return KeyEvent{KeyEvent::Kind::Key, {0x03, 0}};
  }

  std::optional<KeyEvent> Pop() {
    if (keys_.empty()) return std::nullopt;
    const KeyEvent key = keys_.front();
    keys_.erase(keys_.begin());
    return key;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
  labels::terminal::KeyDecoder decoder_;
  StrictDisplay* display_;
  int elapsed_ms_ = 0;
  int keys_after_the_end_ = 0;
  std::vector<KeyEvent> keys_;  // decoded, not yet taken
};

// A spooler's printer: the bytes since the last wait are one job, sent at
// the next; the first wait after byte refuse_after refuses its job, and
// what it held is lost.
class SpoolerPrinter : public labels::fakes::FakePrinter {
 public:
  DeviceStatus Flush() override {
    if (refuse_after && bytes.size() > *refuse_after) return DeviceStatus::IoError;
    delivered = bytes.size();
    return DeviceStatus::Ok;
  }
  bool PrintsOnlyFinishedJobs() const override { return true; }
  std::string Printed() const { return refuse_after ? bytes.substr(0, delivered) : bytes; }

  std::optional<std::size_t> refuse_after;
  std::size_t delivered = 0;
};

struct Outcome {
  int status = 0;
  std::string diagnostic;
  std::string printer;
  std::string output;
  int opens = 0;
  int closes = 0;
};

Outcome Run(const Setup& setup, std::string_view input) {
  labels::fakes::FakeStreams streams(setup.input_is_terminal ? std::string() : std::string(input));
  SpoolerPrinter printer;
  printer.refuse_after = setup.refused_job_at;
  if (setup.open_failure) printer.fail_open = *setup.open_failure;
  printer.fail_at = std::min(setup.fail_at.value_or(kPaperBytes), kPaperBytes);
  printer.fail_status = setup.fail_at ? setup.fail_status : DeviceStatus::OutOfPaper;
  if (setup.short_writes) printer.most_per_write = kShortWrite;

  std::optional<StrictDisplay> display;
  if (setup.input_is_terminal || setup.output_is_terminal) {
    display.emplace(setup.utf8, setup.rows, setup.columns);
  }
  std::optional<DecodingKeyboard> keyboard;
  if (setup.input_is_terminal) keyboard.emplace(input, setup.utf8, display ? &*display : nullptr);

  labels::frame::Machine machine{streams, printer, keyboard ? &*keyboard : nullptr,
                                 display ? &*display : nullptr};
  machine.input_redirected = !setup.input_is_terminal;
  machine.output_redirected = !setup.output_is_terminal;
  machine.rows = setup.rows;
  machine.columns = setup.columns;
  const labels::frame::RunEnd end = labels::frame::RunFrame(machine);
  return {end.status, end.diagnostic, printer.Printed(), streams.output, printer.opens,
          printer.closes};
}

// What the printer channel guarantees of any stream: CR LF line ends, and
// no more than 80 printable bytes on a line. A cut-off stream may end in CR.
void RequirePrinterLines(std::string_view bytes, bool cut_off) {
  int count = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (byte == '\r') {
      const bool last = i + 1 == bytes.size();
      Require((last && cut_off) || (!last && bytes[i + 1] == '\n'), "a CR without LF on the printer");
      count = 0;
    } else if (byte == 0x08) {
      count = std::max(count - 1, 0);
    } else if (byte >= 0x20) {
      Require(++count <= 80, "more than 80 printable bytes on a printer line");
    }
  }
}

bool ErrorEndsWithItsNumber(int status) {
  for (const auto& [failure, text] : labels::fakes::kDeviceFailures) {
    if (status == static_cast<int>(failure)) return true;
  }
  return status == labels::runtime::error::kInputPastEndOfFile ||
         status == labels::runtime::error::kOutOfStringSpace;
}

void RequireOrderlyEnd(const Setup& setup, const Outcome& run) {
  const bool ended_from_outside = setup.input_is_terminal && run.status == 128 + kTerminate;
  if (run.diagnostic.empty()) {
    Require(run.status == 0 || ended_from_outside, "an unexpected exit status");
  } else {
    Require(run.diagnostic.starts_with("labels: ") && run.diagnostic.ends_with("\n"),
            "a diagnostic that is not one line of the program's");
    Require(ErrorEndsWithItsNumber(run.status) || ended_from_outside,
            "an error that did not end with its number");
  }
  Require(run.opens <= 1, "the printer was opened more than once");
  const bool opened = run.opens == 1 && !setup.open_failure;
  Require(run.closes == (opened ? 1 : 0), "the printer was not closed exactly once");
  if (setup.output_is_terminal) Require(run.output.empty(), "bytes on standard output that is the terminal");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderSize) return 0;
  const Setup setup = ReadSetup(std::span(data, kHeaderSize));
  const std::string_view input(reinterpret_cast<const char*>(data) + kHeaderSize, size - kHeaderSize);

  const Outcome run = Run(setup, input);
  RequireOrderlyEnd(setup, run);
  const bool cut_off = setup.fail_at.has_value() || run.printer.size() == kPaperBytes;
  RequirePrinterLines(run.printer, cut_off);
  if (setup.refused_job_at) {
    // The jobs before the refused one are what a sound printer got first.
    Setup sound = setup;
    sound.refused_job_at.reset();
    const Outcome reference = Run(sound, input);
    Require(std::string_view(reference.printer).starts_with(run.printer),
            "a spooler's jobs are not what the sound printer got");
    return 0;
  }
  if (setup.short_writes) {
    // Writes taken in parts: the rest follows, nothing lost or twice.
    Setup whole = setup;
    whole.short_writes = false;
    const Outcome reference = Run(whole, input);
    Require(run.printer == reference.printer, "a write taken in parts changed the printer's bytes");
    Require(run.output == reference.output, "a write taken in parts changed the transcript");
  }
  if (!setup.fail_at || *setup.fail_at >= kPaperBytes) return 0;

  // The same run with a printer that does not fail: the failing one got
  // exactly the bytes before the failure, and nothing after.
  Setup sound = setup;
  sound.fail_at.reset();
  const Outcome reference = Run(sound, input);
  const std::string_view expected = std::string_view(reference.printer).substr(0, *setup.fail_at);
  Require(run.printer == expected, "a failing printer got other bytes than the sound one");
  if (reference.printer.size() <= *setup.fail_at) {
    Require(run.output == reference.output, "a failure that never came changed the transcript");
  }
  return 0;
}
