#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/channels.h"
#include "runtime/control_codes.h"
#include "console/counted_string.h"
#include "console/keyboard.h"

namespace labels::console {

// The reply being edited and its cursor; plain operations, no output.
// The cursor stays within 0..length and the length within 0..255.
class LineBuffer {
 public:
  static constexpr std::size_t kTabStop = runtime::control::kTabStop;

  std::string_view text() const { return text_; }
  std::size_t length() const { return text_.size(); }
  std::size_t cursor() const { return cursor_; }
  bool AtEnd() const { return cursor_ == text_.size(); }

  // The run goes in at the cursor, which moves to its end. A run that
  // would make the line longer than 255 is refused whole: false.
  bool PutRun(std::string_view run, bool insert);
  // The blanks of a Tab from the cursor to the next stop (1 to 8).
  std::size_t TabWidth() const { return kTabStop - cursor_ % kTabStop; }

  void Backspace();
  void Delete();
  void EraseToEnd() { text_.resize(cursor_); }
  void Clear();
  void MoveTo(std::size_t position);

  std::size_t WordRightTarget() const;
  std::size_t WordLeftTarget() const;

 private:
  std::string text_;
  std::size_t cursor_ = 0;
};

// ReadLine: one reply of 0 to 255 bytes typed and edited in place.
// Returns on Enter with the cursor record where the cursor stood; throws
// runtime::ProgramBreak on the break key and raises error 62 at the end of
// redirected input, both after writing the rest of the line as for End.
// The longest reply the editor takes, in bytes.
inline constexpr std::size_t kMaxReply = 255;

class LineEditor {
 public:
  LineEditor(ScreenChannel& channel, Screen& screen, Keyboard& keyboard, ScreenOutput& output,
             const ConsoleFlags& flags);

  CountedString ReadLine();

 private:
  class Session;

  ScreenChannel& channel_;
  Screen& screen_;
  Keyboard& keyboard_;
  ScreenOutput& output_;
  const ConsoleFlags& flags_;
};

}  // namespace labels::console
