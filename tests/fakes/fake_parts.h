#pragma once

// Small stand-ins for the system, terminal and device interfaces, shared by the unit tests.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fakes/pc_keys.h"
#include "terminal/keyboard_port.h"
#include "devices/printer_device.h"
#include "terminal/screen_view.h"
#include "system/streams.h"

namespace labels::fakes {

// Standard input from a string, standard output into a string.
class FakeStreams : public system::StandardStreams {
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
class FakeDisplay : public terminal::Display {
 public:
  void Show(const terminal::ScreenView& view) override {
    ++shows;
    last = view;
    cells.assign(view.cells.begin(), view.cells.end());
    last.cells = cells;
  }
  void Bell() override { ++bells; }
  std::optional<terminal::WindowSize> Window() const override { return window; }

  int shows = 0;
  int bells = 0;
  std::optional<terminal::WindowSize> window;  // the size a window has now
  terminal::ScreenView last;
  std::vector<terminal::Cell> cells;
};

// Keys in a script. A wait on an empty script is a test failure, since the
// program would hang there.
class FakeKeyboardPort : public terminal::KeyboardPort {
 public:
  struct OutOfKeys : std::runtime_error {
    OutOfKeys() : std::runtime_error("the program waited for a key the test did not give") {}
  };

  // One plain key per character.
  static std::vector<terminal::KeyEvent> Events(std::string_view text) {
    std::vector<terminal::KeyEvent> events;
    for (char c : text) events.push_back(testing::Ch(static_cast<std::uint8_t>(c)));
    return events;
  }

  void Type(std::string_view text) {
    for (const terminal::KeyEvent& event : Events(text)) Press(event);
  }
  void Press(terminal::KeyEvent event) { keys.push_back(event); }
  // Keys that arrive only once the program waits (typed "later").
  void TypeLater(std::string_view text) {
    for (const terminal::KeyEvent& event : Events(text)) later.push_back(event);
  }

  std::optional<terminal::KeyEvent> Poll() override {
    if (keys.empty()) return std::nullopt;
    terminal::KeyEvent event = keys.front();
    keys.pop_front();
    return event;
  }
  std::optional<terminal::KeyEvent> Wait() override {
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

  std::deque<terminal::KeyEvent> keys;
  std::deque<terminal::KeyEvent> later;
  int waits = 0;
  int discards = 0;
};

// Each failure a printer can report, with the report's text for it.
inline constexpr std::pair<devices::DeviceStatus, std::string_view> kDeviceFailures[] = {
    {devices::DeviceStatus::Timeout, "Device timeout"},
    {devices::DeviceStatus::Fault, "Device fault"},
    {devices::DeviceStatus::OutOfPaper, "Out of paper"},
    {devices::DeviceStatus::IoError, "Device I/O error"},
    {devices::DeviceStatus::Unavailable, "Device unavailable"},
};

// A printer that records its bytes and can fail: at the open, or at byte
// fail_at (counted from 0) and every one after it.
class FakePrinter : public devices::PrinterDevice {
 public:
  static constexpr std::string_view kName = "/dev/usb/lp9";

  devices::DeviceStatus Open() override {
    ++opens;
    if (fail_open != devices::DeviceStatus::Ok) return fail_open;
    open = true;
    return devices::DeviceStatus::Ok;
  }
  // Takes the bytes before fail_at; with fail_at in them, fails there.
  // At most most_per_write bytes a write, as when a signal cuts one short.
  devices::WriteResult Write(devices::Bytes span) override {
    ++writes;
    const devices::Bytes offered = span.first(std::min(span.size(), most_per_write));
    std::size_t take = offered.size();
    if (fail_at) take = std::min(take, *fail_at > bytes.size() ? *fail_at - bytes.size() : 0);
    bytes.append(reinterpret_cast<const char*>(offered.data()), take);
    attempts += take < offered.size() ? take + 1 : take;
    if (take < offered.size()) return {take, fail_status};
    return {take, devices::DeviceStatus::Ok};
  }
  void Close() override {
    ++closes;
    open = false;
  }
  devices::DeviceFailure Failure() const override { return {std::string(kName), reason}; }

  std::string bytes;
  bool open = false;
  int opens = 0;
  int closes = 0;
  std::size_t attempts = 0;  // bytes offered up to the refused one, that one included
  int writes = 0;
  devices::DeviceStatus fail_open = devices::DeviceStatus::Ok;
  std::optional<std::size_t> fail_at;
  devices::DeviceStatus fail_status = devices::DeviceStatus::IoError;
  std::size_t most_per_write = std::string::npos;
  std::string reason = "paper out";
};

}  // namespace labels::fakes
