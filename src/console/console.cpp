#include "console/console.h"

namespace labels::console {

Console::Console(int rows, int columns, ConsoleFlags flags,
                 platform::StandardStreams& streams, platform::KeyboardPort* port,
                 platform::Display* display)
    : flags_(flags),
      screen_(rows, columns),
      screen_channel_(screen_, streams, flags_),
      output_(screen_channel_),
      keyboard_(screen_, flags_, streams, port, display),
      editor_(screen_channel_, keyboard_, flags_) {}

}  // namespace labels::console
