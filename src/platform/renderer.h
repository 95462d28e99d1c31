#pragma once

#include <string>
#include <vector>

#include "platform/screen_view.h"

namespace labels::platform {

// Screen model -> terminal bytes. Keeps a shadow of what the terminal shows
// and writes only the cells that changed, with cheap cursor moves, in one
// buffer. Shows each byte as its code page 437 glyph (UTF-8 when utf8 is
// set, otherwise printable ASCII with '?' for the rest), so that no byte of
// the model ever reaches the terminal as a control code.
class Renderer {
 public:
  explicit Renderer(bool utf8);

  // Bytes that make the terminal show the view.
  std::string Render(const ScreenView& view);
  // Forget the shadow: the next Render draws every cell (resize, continue).
  void Invalidate();
  // The terminal's cursor position is no longer known.
  void ForgetCursor();
  // Sequences for taking the terminal (auto-wrap off) and putting it back
  // (auto-wrap on, normal attributes, cursor visible in its usual shape).
  static std::string_view TakeSequence();
  static std::string_view ReleaseSequence();

 private:
  bool utf8_;
  bool shadow_valid_ = false;
  bool cursor_known_ = false;
  int rows_ = 0;
  int columns_ = 0;
  std::vector<Cell> shadow_;
  int cursor_row_ = 0;
  int cursor_column_ = 0;
  CursorShape shape_ = CursorShape::Hidden;
  bool shape_known_ = false;
  std::uint8_t attribute_ = 0x07;
  bool attribute_known_ = false;
};

}  // namespace labels::platform
