/*
 * Checks that ParseLineTemplate cuts a label line's template into text, named fields and numbered
 * columns, or gives an error that quotes the template. Text, Name and Column build the expected
 * parts, with the member a kind does not use left empty or 0.
 */
#include "options/line_template.h"

#include <gtest/gtest.h>

namespace labels::options {
namespace {

using Kind = TemplatePart::Kind;

TemplatePart Text(std::string text) { return {Kind::Text, std::move(text), 0}; }
TemplatePart Name(std::string name) { return {Kind::Name, std::move(name), 0}; }
TemplatePart Column(std::size_t n) { return {Kind::Column, "", n}; }

TEST(LineTemplate, FieldsAndTextBetweenThem) {
  struct Case {
    const char* source;
    std::vector<TemplatePart> parts;
  };
  // In "{{x}} {{{1}}}" doubled braces become single ones and join the text around them, giving
  // "{x} {", then column 1, then "}". Blanks inside braces are kept, so "{ 2 }" is a name and not
  // column 2.
  const Case cases[] = {
      {"{First} {Last}", {Name("First"), Text(" "), Name("Last")}},
      {"{3}", {Column(3)}},
      {"Attn: {2}, {Zip}", {Text("Attn: "), Column(2), Text(", "), Name("Zip")}},
      {"{{x}} {{{1}}}", {Text("{x} {"), Column(1), Text("}")}},
      {"{postal-code} {locality}", {Name("postal-code"), Text(" "), Name("locality")}},
      {"{ 2 }", {Name(" 2 ")}},
      {"", {}},
  };
  for (const Case& c : cases) {
    const TemplateParsing parsing = ParseLineTemplate(c.source);
    EXPECT_EQ(parsing.error, "") << c.source;
    EXPECT_EQ(parsing.parts, c.parts) << c.source;
  }
}

TEST(LineTemplate, RefusalsNameTheTemplate) {
  struct Case {
    const char* source;
    const char* error;
  };
  const Case cases[] = {
      {"{First", "'{First': '{' without its '}' (a brace itself is written '{{')"},
      {"a}b", "'a}b': '}' without its '{' (a brace itself is written '}}')"},
      {"{}", "'{}': a field is a column's name or number between braces"},
      {"{a{b}", "'{a{b}': a field is a column's name or number between braces"},
      {"{0}", "'{0}': columns are numbered from 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseLineTemplate(c.source).error, c.error) << c.source;
}

}  // namespace
}  // namespace labels::options
