#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace labels::listing {

inline constexpr std::size_t kLabelLines = 4;

// One entry of a list: its lines in code page 437, missing ones empty.
struct ListLabel {
  std::array<std::string, kLabelLines> lines;
  bool operator==(const ListLabel&) const = default;
};

// What a refusal is about, where a hint follows from it.
enum class RefusalKind { Other, MissingCharacter, TooManyLines };

// Why an entry of a list is refused: the line of the file and the column
// (from 1; 0 where the fault is the line's or the entry's as a whole).
struct ListRefusal {
  std::size_t line;
  std::size_t column;
  std::string reason;
  RefusalKind kind = RefusalKind::Other;
  bool operator==(const ListRefusal&) const = default;
};

}  // namespace labels::listing
