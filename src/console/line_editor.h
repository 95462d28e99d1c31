#pragma once

#include "console/channels.h"
#include "console/counted_string.h"
#include "console/keyboard.h"

namespace labels::console {

// ReadLine: one reply of 0 to 255 bytes typed and edited in place.
// Returns on Enter with the cursor record where the cursor stood; throws
// runtime::ProgramBreak on the break key and raises error 62 at the end of
// redirected input, both after writing the rest of the line as for End.
class LineEditor {
 public:
  LineEditor(ScreenChannel& screen, Keyboard& keyboard, const ConsoleFlags& flags);

  CountedString ReadLine();

 private:
  ScreenChannel& screen_;
  Keyboard& keyboard_;
  const ConsoleFlags& flags_;
};

}  // namespace labels::console
