#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace labels::terminal {

inline constexpr std::uint8_t kNormalAttribute = 0x07;

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = kNormalAttribute;
  friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape : std::uint8_t { Hidden, Overwrite, Insert };

// What the renderer reads of the console's screen: rows * columns cells,
// row-major, and the visible cursor (1-based; column at most columns).
struct ScreenView {
  int rows = 0;
  int columns = 0;
  std::span<const Cell> cells;
  int cursor_row = 1;
  int cursor_column = 1;
  CursorShape cursor = CursorShape::Hidden;
};

struct WindowSize {
  // The most rows a window is taken to have: a taller one shows its top.
  static constexpr int kMostRows = 255;

  int rows = 25;
  int columns = 80;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// The device that shows the screen. The console calls Show when it is
// about to wait for a key and at the end; Bell sounds after what was shown.
class Display {
 public:
  virtual ~Display() = default;
  virtual void Show(const ScreenView& view) = 0;
  virtual void Bell() = 0;
  // The size of the window the screen is shown in, when it can change.
  virtual std::optional<WindowSize> Window() const { return std::nullopt; }
};

}  // namespace labels::terminal
