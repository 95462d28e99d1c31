/*
 * Splits a line template into parts, literal text and fields in braces, in one pass from left to
 * right that stops at the first error.
 */
#include "options/line_template.h"

#include <charconv>

namespace labels::options {

namespace {

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

void AppendText(std::vector<TemplatePart>& parts, char c) {
  // A character joins the text before it, so "a{{b" is one Text part, "a{b".
  if (parts.empty() || parts.back().kind != TemplatePart::Kind::Text) parts.push_back({});
  parts.back().text.push_back(c);
}

// The inside of a pair of braces: all digits is a column's number.
TemplatePart FieldPart(std::string_view inside) {
  std::size_t column = 0;
  const char* end = inside.data() + inside.size();
  const auto [stop, error] = std::from_chars(inside.data(), end, column);
  // Both tests are needed: "3rd" parses as 3 but stops early, and too many digits reach the end
  // but overflow. Either becomes a name.
  if (error == std::errc() && stop == end) return {TemplatePart::Kind::Column, {}, column};
  return {TemplatePart::Kind::Name, std::string(inside), 0};
}

}  // namespace

TemplateParsing ParseLineTemplate(std::string_view source) {
  TemplateParsing parsing;
  const std::string where = Quoted(source) + ": ";
  for (std::size_t at = 0; at < source.size(); ++at) {
    const char c = source[at];
    // Doubled braces are tested first, or "{{" would open a field. "{{{1}}}" gives the text "{",
    // column 1 and the text "}".
    const bool doubled = at + 1 < source.size() && source[at + 1] == c;
    if ((c == '{' || c == '}') && doubled) {
      AppendText(parsing.parts, c);
      ++at;
    } else if (c == '}') {
      parsing.error = where + "'}' without its '{' (a brace itself is written '}}')";
      return parsing;
    } else if (c == '{') {
      const std::size_t close = source.find('}', at);
      if (close == std::string_view::npos) {
        parsing.error = where + "'{' without its '}' (a brace itself is written '{{')";
        return parsing;
      }
      const std::string_view inside = source.substr(at + 1, close - at - 1);
      const TemplatePart part = FieldPart(inside);
      // Catches "{}" and also "{a{b}", where the first '}' closes "a{b".
      if (inside.empty() || inside.find('{') != std::string_view::npos) {
        parsing.error = where + "a field is a column's name or number between braces";
        return parsing;
      }
      if (part.kind == TemplatePart::Kind::Column && part.column == 0) {
        parsing.error = where + "columns are numbered from 1";
        return parsing;
      }
      parsing.parts.push_back(part);
      // The loop's ++at then steps past the closing brace.
      at = close;
    } else {
      AppendText(parsing.parts, c);
    }
  }
  return parsing;
}

}  // namespace labels::options
