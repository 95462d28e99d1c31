#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/screen_view.h"

namespace labels::testing {

// A strict terminal that knows only the renderer's own sequences, auto-wrap
// off. Anything else the renderer sends is a fault: a control byte, a
// foreign or unfinished escape sequence, a glyph where the cursor or the
// rendition is not known, a relative move off the screen, across the scroll
// region's bottom or after a glyph in the last column, a line or cell shift
// outside the scroll region.
class StrictTerminal {
 public:
  StrictTerminal(bool utf8, int rows, int columns);

  // Feeds what one Render wrote; returns what was wrong, or nothing.
  std::string Take(std::string_view bytes);
  // Returns how the screen differs from the view, or nothing. A view of
  // another size must show its top-left part, and blanks past it.
  std::string Differences(const terminal::ScreenView& view) const;
  // Something garbled the screen (a resize, a continue): nothing is known.
  void Garble();
  // The window changed size, garbling it.
  void Resize(int rows, int columns);

 private:
  // A glyph's UTF-8 bytes packed into one number, first byte lowest.
  static constexpr std::uint32_t kUnknownGlyph = 0xFFFFFFFF;
  struct Shown {
    std::uint32_t glyph = kUnknownGlyph;
    int attribute = -1;
  };

  std::string Sequence(std::string_view bytes, std::size_t& at);
  std::string Apply(char final, bool private_marker, bool space, const std::vector<int>& params);
  std::string Glyph(std::string_view bytes, std::size_t& at);
  std::string MoveBy(int rows, int columns);
  std::string SetRegion(const std::vector<int>& params);
  std::string LineFeed();
  std::string ShiftLines(char final, int count);
  void ScrollRegionUp(int from_row, int count);
  bool InRegion(int row) const { return row >= region_top_ && row <= region_bottom_; }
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
  int region_top_ = 0;
  int region_bottom_ = 0;
};

}  // namespace labels::testing
