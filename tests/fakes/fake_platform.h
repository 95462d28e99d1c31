#pragma once

// Small stand-ins for the platform interfaces, shared by the unit tests.

#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fakes/pc_keys.h"
#include "platform/keyboard_port.h"
#include "platform/printer_device.h"
#include "platform/screen_view.h"
#include "platform/streams.h"

namespace labels::fakes {

// Standard input from a string, standard output into a string.
class FakeStreams : public platform::StandardStreams {
 public:
  explicit FakeStreams(std::string input = {}) : input_(std::move(input)) {}
  std::optional<std::uint8_t> ReadInputByte() override {
    if (position_ >= input_.size()) return std::nullopt;
    return static_cast<std::uint8_t>(input_[position_++]);
  }
  void WriteOutput(std::string_view bytes) override { output.append(bytes); }
  void FlushOutput() override { flushed = output.size(); }
  bool InputWaiting() override { return input_waiting; }

  std::string output;
  std::size_t flushed = 0;  // how much output there was at the last flush
  bool input_waiting = true;  // false: a read would wait (a slow pipe)

 private:
  std::string input_;
  std::size_t position_ = 0;
};

// Records what the console showed.
class FakeDisplay : public platform::Display {
 public:
  void Show(const platform::ScreenView& view) override {
    ++shows;
    last = view;
    cells.assign(view.cells.begin(), view.cells.end());
    last.cells = cells;
  }
  void Bell() override { ++bells; }
  std::optional<platform::WindowSize> Window() const override { return window; }

  int shows = 0;
  int bells = 0;
  std::optional<platform::WindowSize> window;  // the size a window has now
  platform::ScreenView last;
  std::vector<platform::Cell> cells;
};

// Keys in a script. A wait on an empty script is a test failure, since the
// program would hang there.
class FakeKeyboardPort : public platform::KeyboardPort {
 public:
  struct OutOfKeys : std::runtime_error {
    OutOfKeys() : std::runtime_error("the program waited for a key the test did not give") {}
  };

  // One plain key per character.
  static std::vector<platform::KeyEvent> Events(std::string_view text) {
    std::vector<platform::KeyEvent> events;
    for (char c : text) events.push_back(testing::Ch(static_cast<std::uint8_t>(c)));
    return events;
  }

  void Type(std::string_view text) {
    for (const platform::KeyEvent& event : Events(text)) Press(event);
  }
  void Press(platform::KeyEvent event) { keys.push_back(event); }
  // Keys that arrive only once the program waits (typed "later").
  void TypeLater(std::string_view text) {
    for (const platform::KeyEvent& event : Events(text)) later.push_back(event);
  }

  std::optional<platform::KeyEvent> Poll() override {
    if (keys.empty()) return std::nullopt;
    platform::KeyEvent event = keys.front();
    keys.pop_front();
    return event;
  }
  std::optional<platform::KeyEvent> Wait() override {
    ++waits;
    if (keys.empty() && !later.empty()) {
      keys.push_back(later.front());
      later.pop_front();
    }
    if (keys.empty()) throw OutOfKeys();
    return Poll();
  }
  void Discard() override {
    ++discards;
    keys.clear();
  }

  std::deque<platform::KeyEvent> keys;
  std::deque<platform::KeyEvent> later;
  int waits = 0;
  int discards = 0;
};

// Each failure a printer can report, with the report's text for it.
inline constexpr std::pair<platform::DeviceStatus, std::string_view> kDeviceFailures[] = {
    {platform::DeviceStatus::Timeout, "Device timeout"},
    {platform::DeviceStatus::Fault, "Device fault"},
    {platform::DeviceStatus::OutOfPaper, "Out of paper"},
    {platform::DeviceStatus::IoError, "Device I/O error"},
    {platform::DeviceStatus::Unavailable, "Device unavailable"},
};

// A printer that records its bytes and can fail: at the open, or at the
// write of byte fail_at (counted from 0) and every one after it.
class FakePrinter : public platform::PrinterDevice {
 public:
  static constexpr std::string_view kName = "/dev/usb/lp9";

  platform::DeviceStatus Open() override {
    ++opens;
    if (fail_open != platform::DeviceStatus::Ok) return fail_open;
    open = true;
    return platform::DeviceStatus::Ok;
  }
  platform::DeviceStatus Write(std::uint8_t byte) override {
    ++attempts;
    if (fail_at && bytes.size() >= *fail_at) return fail_status;
    bytes.push_back(static_cast<char>(byte));
    return platform::DeviceStatus::Ok;
  }
  void Close() override {
    ++closes;
    open = false;
  }
  platform::DeviceFailure Failure() const override { return {std::string(kName), reason}; }

  std::string bytes;
  bool open = false;
  int opens = 0;
  int closes = 0;
  std::size_t attempts = 0;
  platform::DeviceStatus fail_open = platform::DeviceStatus::Ok;
  std::optional<std::size_t> fail_at;
  platform::DeviceStatus fail_status = platform::DeviceStatus::IoError;
  std::string reason = "paper out";
};

}  // namespace labels::fakes
