#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace labels::text {

// A character set of one byte per character that keeps ASCII as it is
// (WINDOWS-1252, ISO-8859-15, ...), as the system's iconv knows it; its
// table is made once, when the encoding is named.
class OneByteEncoding {
 public:
  // Empty when iconv does not know the name or the encoding is not of one
  // byte per character over ASCII.
  static std::optional<OneByteEncoding> Named(const std::string& name);

  // The Unicode character of a byte; empty for a byte the encoding leaves
  // undefined (0x81 in WINDOWS-1252).
  std::optional<std::uint32_t> CodePoint(std::uint8_t byte) const;

 private:
  static constexpr std::uint32_t kUndefined = 0xFFFFFFFF;
  std::array<std::uint32_t, 256> code_points_{};
};

}  // namespace labels::text
