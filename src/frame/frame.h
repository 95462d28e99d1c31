#pragma once

#include <functional>
#include <optional>
#include <string>

#include "terminal/keyboard_port.h"
#include "devices/printer_device.h"
#include "terminal/screen_view.h"
#include "system/streams.h"

namespace labels::frame {

// What the frame needs of the machine it runs on. Linux gives the real
// parts; tests and the fuzzer give fakes.
struct Machine {
  system::StandardStreams& streams;
  devices::PrinterDevice& printer;
  // Null when standard input is not the terminal.
  terminal::KeyboardPort* keyboard = nullptr;
  // Null when there is no terminal to show the screen on.
  terminal::Display* display = nullptr;
  bool input_redirected = false;
  bool output_redirected = false;
  int rows = 25;
  int columns = 80;
  // The value of NO87, when the environment has it.
  std::optional<std::string> no87 = std::nullopt;
  // The moment before the key prompt waits, so that keys still arriving
  // from the last typing are discarded with the rest.
  std::function<void()> key_prompt_pause = [] {};
};

// How a run ended: the exit status, and the line for standard error that
// the caller writes once the terminal is back (empty: none).
struct RunEnd {
  int status = 0;
  std::string diagnostic;
};

// Start-up, the label workflow, and the one termination sequence.
// Putting the terminal mode back is the caller's, after.
RunEnd RunFrame(Machine& machine);

}  // namespace labels::frame
