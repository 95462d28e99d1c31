#pragma once

// The whole program in-process on the fakes of the system, terminal and
// devices: what the frame tests share.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "console/editor_rig.h"
#include "fakes/fake_parts.h"
#include "devices/printer_device.h"
#include "frame/frame.h"

namespace labels::testing {

// A script with redirected input and output.
struct ScriptedRun {
  explicit ScriptedRun(std::string input) : streams(std::move(input)) {}

  int Run() {
    frame::Machine machine{streams, printer};
    machine.input_redirected = true;
    machine.output_redirected = true;
    end = frame::RunFrame(machine);
    return end.status;
  }

  fakes::FakeStreams streams;
  fakes::FakePrinter printer;
  frame::RunEnd end;
};

// A row of what the display showed last, trailing blanks cut.
inline std::string ShownRow(const fakes::FakeDisplay& display, int row) {
  std::string text;
  const auto first = static_cast<std::size_t>((row - 1) * display.last.columns);
  for (std::size_t column = 0; column < static_cast<std::size_t>(display.last.columns); ++column) {
    text.push_back(static_cast<char>(display.cells[first + column].character));
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// At a terminal: keys from the keyboard, the screen on a display.
struct TerminalRun {
  explicit TerminalRun(int columns = 80) : columns(columns) {}

  int Run() {
    frame::Machine machine{streams, printer, &keyboard, &display};
    machine.columns = columns;
    machine.output_redirected = output_redirected;
    machine.key_prompt_pause = [this] { ++pauses; };
    end = frame::RunFrame(machine);
    return end.status;
  }

  std::string Row(int row) const { return ShownRow(display, row); }
  bool ScreenShows(std::string_view text) const {
    for (int row = 1; row <= display.last.rows; ++row) {
      if (Row(row).find(text) != std::string::npos) return true;
    }
    return false;
  }

  int columns;
  bool output_redirected = false;
  fakes::FakeStreams streams;
  fakes::FakePrinter printer;
  ScriptedPort keyboard;
  fakes::FakeDisplay display;
  int pauses = 0;
  frame::RunEnd end;
};

}  // namespace labels::testing
