#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace labels::listing {

// Where a character stands in the list file: line and column from 1,
// counted in characters.
struct Position {
  std::size_t line = 1;
  std::size_t column = 1;
};

// A field's UTF-8 text and where each of its bytes came from: kept for
// each byte, or, for a field all on one line, found from where it starts
// (a text list's lines, most of any list, then cost nothing to place).
struct Field {
  std::string text;
  std::vector<Position> at;            // each byte's, unless one_line
  std::optional<Position> one_line;    // the first byte's

  void Append(char c, Position from) {
    text.push_back(c);
    at.push_back(from);
  }

  bool Placed() const { return one_line || !at.empty(); }

  // A UTF-8 continuation byte stands where its character does.
  Position At(std::size_t i) const {
    if (!one_line) return at[i];
    std::size_t characters = 0;
    for (std::size_t j = 0; j <= i; ++j) {
      if ((static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) ++characters;
    }
    return {one_line->line, one_line->column + (characters > 0 ? characters - 1 : 0)};
  }
};

// An entry of the list before it is a label: a text entry's lines, a CSV
// record's fields, or a card's parts.
struct Record {
  std::vector<Field> fields;
  Position start;
};

// Lines and columns over UTF-8 text taken byte by byte. A line ends at LF;
// for CSV also at a CR on its own, as spreadsheets once wrote them.
class PositionCounter {
 public:
  explicit PositionCounter(bool lone_cr_ends_line) : lone_cr_ends_line_(lone_cr_ends_line) {}

  // The position of this byte; a UTF-8 continuation byte shares its
  // character's.
  Position Take(char c) {
    const bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    if (continuation) return last_;
    const bool after_cr = after_cr_;
    after_cr_ = c == '\r' && lone_cr_ends_line_;
    last_ = next_;
    if (c == '\n' && after_cr) {
      last_ = cr_;
    } else if (c == '\n' || after_cr_) {
      cr_ = last_;
      next_ = {next_.line + 1, 1};
    } else {
      ++next_.column;
    }
    return last_;
  }

 private:
  bool lone_cr_ends_line_;
  bool after_cr_ = false;
  Position last_;
  Position next_;
  Position cr_;  // the CR of a CR LF, whose LF stands where it does
};

}  // namespace labels::listing
