#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen_view.h"

namespace labels::testing {

// A strict terminal that knows only the renderer's own sequences, auto-wrap
// off. Anything else the renderer sends is a fault: a control byte, a
// foreign or unfinished escape sequence, a glyph where the cursor or the
// rendition is not known, a relative move off the screen or after a glyph in
// the last column.
class StrictTerminal {
 public:
  StrictTerminal(bool utf8, int rows, int columns);

  // Feeds what one Render wrote; returns what was wrong, or nothing.
  std::string Take(std::string_view bytes);
  // Returns how the screen differs from the view, or nothing.
  std::string Differences(const platform::ScreenView& view) const;
  // Something garbled the screen (a resize, a continue): nothing is known.
  void Garble();

 private:
  struct Shown {
    std::string glyph = "\x01unknown";
    int attribute = -1;
  };

  std::string Sequence(std::string_view bytes, std::size_t& at);
  std::string Apply(char final, bool private_marker, bool space, const std::vector<int>& params);
  std::string Glyph(std::string_view bytes, std::size_t& at);
  std::string MoveBy(int rows, int columns);
  std::string Rendition(const std::vector<int>& params);
  void Erase(int row, int from, int to);
  Shown& At(int row, int column) { return cells_[static_cast<std::size_t>(row) * columns_ + column]; }

  bool utf8_;
  int rows_;
  int columns_;
  std::vector<Shown> cells_;
  bool cursor_known_ = false;
  int row_ = 0;
  int column_ = 0;
  bool after_last_column_ = false;
  int attribute_ = -1;
  bool cursor_visible_ = true;
};

}  // namespace labels::testing
