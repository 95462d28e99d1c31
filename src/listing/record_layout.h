#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "listing/label_list.h"
#include "listing/line_conversion.h"
#include "listing/list_reading.h"
#include "listing/list_record.h"
#include "options/line_template.h"

namespace labels::listing {

struct LayoutSettings {
  std::vector<std::string> templates;  // none: field n on line n
  bool keep_empty_lines = false;
  MissingCharacters missing = MissingCharacters::Refuse;
  PrinterCharacters characters;
  std::string line_break_reason;  // for a line break inside a field
  LabelShape shape;               // how many lines a label holds, how wide
};

// How a record becomes a label: each field on its own line, or by the
// templates, their lines with nothing in their fields left out.
class RecordLayout {
 public:
  explicit RecordLayout(const LayoutSettings& settings);

  // The templates' names looked up among the columns' (ignoring case);
  // the error for a name there is not, or a number past the last column.
  std::optional<std::string> Name(const std::vector<std::string>& names, std::string_view what);
  // The error for templates that name columns where none have names.
  std::optional<std::string> Unnamed() const;

  void Make(const Record& record, ListSink& sink, ReadingCounts& counts) const;

 private:
  struct Piece {
    std::string bytes;      // text of the template, converted
    std::size_t field = 0;  // else the field, from 0
    bool is_field = false;
  };
  struct Line {
    std::string source;
    std::vector<options::TemplatePart> parts;
    std::vector<Piece> pieces;
  };
  class Assembly;

  template <typename FieldOf>
  static bool SeparatesAnEmptyField(const std::vector<Piece>& pieces, std::size_t at,
                                    const FieldOf& field_of);
  void MakeByTemplates(const Record& record, Assembly& assembly) const;
  void MakeByFields(const Record& record, Assembly& assembly) const;

  const LayoutSettings& settings_;
  std::vector<Line> lines_;
  // The label being made, its room kept from one record to the next.
  mutable ListLabel label_;
  std::optional<std::string> error_;
};

}  // namespace labels::listing
