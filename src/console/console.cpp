#include "console/console.h"

#include <optional>

namespace labels::console {

Console::Console(int rows, int columns, ConsoleFlags flags,
                 platform::StandardStreams& streams, platform::KeyboardPort* port,
                 platform::Display* display)
    : flags_(flags),
      screen_(rows, columns),
      screen_channel_(screen_, streams, flags_),
      keyboard_(screen_, flags_, streams, port, display),
      editor_(screen_channel_, screen_, keyboard_, flags_),
      display_(display) {}

void Console::EndReply() {
  const PhaseScope finishing(screen_channel_, Phase::Finishing);
  screen_channel_.EndLine();
}

void Console::WriteDirect(std::string_view bytes) {
  const PhaseScope direct(screen_channel_, Phase::Direct);
  screen_channel_.PutText(bytes);
}

void Console::RemoveFunctionKeyLine() {
  if (screen_.function_key_line()) screen_.SetFunctionKeyLine(false);
}

void Console::ClearScreen() {
  const std::optional<platform::WindowSize> window =
      display_ != nullptr ? display_->Window() : std::nullopt;
  if (window && (window->rows != screen_.rows() || window->columns != screen_.columns())) {
    screen_.ClearResized(window->rows, window->columns);
  } else {
    screen_.Clear();
  }
}

}  // namespace labels::console
