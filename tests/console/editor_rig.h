#pragma once

// A console wired to the fakes of the terminal and the streams, for key
// scripts against the line editor and the keyboard layer.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "fakes/fake_parts.h"

namespace labels::testing {

// The fake port, with scripted waits: each step arrives whole at one wait
// (a burst typed at once), or cuts the wait short (a resize).
class ScriptedPort : public fakes::FakeKeyboardPort {
 public:
  using Event = terminal::KeyEvent;

  void BurstLater(std::vector<Event> events) { steps_.push_back(std::move(events)); }
  void BurstLater(std::string_view text) { BurstLater(Events(text)); }
  void KeyLater(const Event& event) { BurstLater({event}); }
  // Each character arrives at a wait of its own.
  void OneByOneLater(std::string_view text) {
    for (const Event& event : Events(text)) BurstLater({event});
  }
  void CutShortNextWait() { steps_.push_back(std::nullopt); }

  std::optional<Event> Wait() override {
    if (keys.empty() && !steps_.empty()) {
      std::optional<std::vector<Event>> step = std::move(steps_.front());
      steps_.pop_front();
      if (!step) {
        ++waits;
        return std::nullopt;
      }
      keys.insert(keys.end(), step->begin(), step->end());
    }
    return FakeKeyboardPort::Wait();
  }

 private:
  std::deque<std::optional<std::vector<Event>>> steps_;
};

// A screen row's characters, all of them.
inline std::string FullRow(const console::Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= screen.columns(); ++column) {
    text.push_back(static_cast<char>(screen.At(row, column).character));
  }
  return text;
}

// The row with its trailing blanks cut.
inline std::string RowText(const console::Screen& screen, int row) {
  std::string text = FullRow(screen, row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

class RecordingTap : public console::PaperTap {
 public:
  void CopyByte(std::uint8_t byte) override { bytes.push_back(static_cast<char>(byte)); }
  std::string bytes;
};

struct RigOptions {
  bool input_redirected = false;
  bool output_redirected = false;
  std::string input = {};
  int rows = 25;
  int columns = 80;
};

inline console::ConsoleFlags FlagsFor(const RigOptions& options) {
  console::ConsoleFlags flags;
  flags.input_redirected = options.input_redirected;
  flags.output_redirected = options.output_redirected;
  return flags;
}

// The rig owns the console's parts, as the frame does in a run, and looks
// into them directly.
struct Rig {
  explicit Rig(RigOptions options = {})
      : streams(options.input),
        parts(options.rows, options.columns, FlagsFor(options), streams,
              options.input_redirected ? nullptr : &port, &display) {
    console.SetPaperTap(&tap);
  }

  void Prompt(std::string_view text) { console.screen_channel().PutText(text); }
  console::CountedString ReadLine() { return console.ReadLine(); }
  console::Screen& screen() { return parts.screen; }
  console::ConsoleFlags& flags() { return parts.flags; }
  console::Keyboard& keyboard() { return parts.keyboard; }
  console::CursorRecord Cursor() { return screen().cursor(); }

  std::string Row(int row) { return FullRow(screen(), row); }
  std::string Text(int row) { return RowText(screen(), row); }
  int Bells() {
    int bells = display.bells;
    for (char c : streams.output) bells += c == '\a';
    return bells;
  }

  fakes::FakeStreams streams;
  ScriptedPort port;
  fakes::FakeDisplay display;
  RecordingTap tap;
  console::ConsoleParts parts;
  console::Console console{parts};
};

}  // namespace labels::testing
