/*
 * Replaces a character with the closest form that the caller's test accepts. The form with fewer
 * marks is tried first, then the plain ASCII text, and "?" stands for whatever has neither. Rows
 * are found by binary search, in a table whose order is checked at compile time.
 */
#include "text/nearest_form.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace labels::text {

namespace {

struct FormRow {
  std::uint32_t code_point;
  std::string_view fewer_marks;  // one character, or empty
  std::string_view plain;        // printable ASCII
};

constexpr FormRow kForms[] = {
#include "text/nearest_form_table.inc"
};

constexpr bool SortedByCodePoint() {
  for (std::size_t i = 1; i < std::size(kForms); ++i) {
    // Equal neighbours fail too, so a character has one row at most.
    if (kForms[i - 1].code_point >= kForms[i].code_point) return false;
  }
  return true;
}
static_assert(SortedByCodePoint(), "the table is searched by halves");

constexpr std::string_view kNoForm = "?";

// The text must not be empty, as its first byte is read unchecked.
std::uint32_t FirstCodePoint(std::string_view utf8) {
  const auto lead = static_cast<unsigned char>(utf8[0]);
  if (lead < 0x80) return lead;
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  // Keeps the lead byte's payload bits: for C3 A9 the mask is 0x1F, leaving 3, and the next byte
  // makes it 0xE9.
  std::uint32_t code = lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length && i < utf8.size(); ++i) {
    code = (code << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3Fu);
  }
  return code;
}

bool HasAll(std::string_view plain, const CharacterTest& has) {
  return std::all_of(plain.begin(), plain.end(),
                     [&](char c) { return has(static_cast<unsigned char>(c)); });
}

}  // namespace

std::string NearestForm(std::uint32_t code_point, const CharacterTest& has) {
  const FormRow* row = std::lower_bound(
      std::begin(kForms), std::end(kForms), code_point,
      [](const FormRow& entry, std::uint32_t code) { return entry.code_point < code; });
  if (row == std::end(kForms) || row->code_point != code_point) return std::string(kNoForm);
  if (!row->fewer_marks.empty() && has(FirstCodePoint(row->fewer_marks))) {
    return std::string(row->fewer_marks);
  }
  // All or nothing: one character that the test refuses rejects the whole plain text.
  return std::string(HasAll(row->plain, has) ? row->plain : kNoForm);
}

}  // namespace labels::text
