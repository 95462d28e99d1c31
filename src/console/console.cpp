/*
 * Wires the console's parts together and runs the steps that need more than one call on them.
 * Phases are set through a scope object, so the earlier one returns on every exit.
 */
#include "console/console.h"

#include <optional>

namespace labels::console {

// The parts must get this->flags: the plain name is the parameter, which ends with the
// constructor, while the screen channel keeps its reference.
ConsoleParts::ConsoleParts(int rows, int columns, ConsoleFlags flags,
                           system::StandardStreams& streams, terminal::KeyboardPort* port,
                           terminal::Display* display)
    : flags(flags),
      screen(rows, columns),
      screen_channel(screen, streams, this->flags),
      output(screen, this->flags, streams, display),
      keyboard(this->flags, streams, port, output),
      editor(screen_channel, screen, keyboard, output, this->flags),
      display(display) {}

void Console::EndReply() {
  const PhaseScope finishing(parts_.screen_channel, Phase::Finishing);
  parts_.screen_channel.EndLine();
}

void Console::WriteDirect(std::string_view bytes) {
  const PhaseScope direct(parts_.screen_channel, Phase::Direct);
  parts_.screen_channel.PutText(bytes);
}

void Console::RemoveFunctionKeyLine() {
  if (parts_.screen.function_key_line()) parts_.screen.SetFunctionKeyLine(false);
}

void Console::ClearScreen() {
  Screen& screen = parts_.screen;
  const std::optional<terminal::WindowSize> window =
      parts_.display != nullptr ? parts_.display->Window() : std::nullopt;
  // Without a display or a known window size the screen keeps its dimensions and is just cleared.
  if (window && (window->rows != screen.rows() || window->columns != screen.columns())) {
    screen.ClearResized(window->rows, window->columns);
  } else {
    screen.Clear();
  }
}

}  // namespace labels::console
