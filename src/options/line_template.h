#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace labels::options {

// A piece of a --line template: text as it stands, or a field by its
// column's number (from 1) or name.
struct TemplatePart {
  enum class Kind { Text, Column, Name };
  Kind kind = Kind::Text;
  std::string text;  // the text, or the name
  std::size_t column = 0;
  bool operator==(const TemplatePart&) const = default;
};

struct TemplateParsing {
  std::vector<TemplatePart> parts;
  std::string error;  // empty when parsed, else without the option's name
};

// "{First} {Last}", "{3}", "{{" and "}}" for the braces themselves.
TemplateParsing ParseLineTemplate(std::string_view source);

}  // namespace labels::options
