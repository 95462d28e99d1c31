#pragma once

#include <cstdint>

namespace labels::runtime::control {

// The bytes the screen acts on instead of showing, and the tab stop both
// the screen and standard output keep.
inline constexpr std::uint8_t kNul = 0;
inline constexpr std::uint8_t kBell = 7;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kLineFeed = 10;
inline constexpr std::uint8_t kHome = 11;
inline constexpr std::uint8_t kFormFeed = 12;
inline constexpr std::uint8_t kCarriageReturn = 13;
inline constexpr std::uint8_t kCursorRight = 28;
inline constexpr std::uint8_t kCursorLeft = 29;
inline constexpr std::uint8_t kCursorUp = 30;
inline constexpr std::uint8_t kCursorDown = 31;

inline constexpr int kTabStop = 8;

}  // namespace labels::runtime::control
