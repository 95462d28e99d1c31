/*
 * Turns one record into the lines of a label, either one field to a line or by templates that are
 * parsed once, when the layout is built. The constructor converts the templates' fixed text and
 * keeps the first error, which Name and Unnamed hand out; one of them has to come back empty
 * before Make is called. Make fills an Assembly, which converts and measures the text and gathers
 * refusals, then delivers either the label or its refusals, not both. The label's storage is
 * shared between calls, so a layout makes one label at a time.
 */
#include "listing/record_layout.h"

#include <algorithm>
#include <cctype>

#include "listing/record_reader.h"
#include "text/quoting.h"

namespace labels::listing {

namespace {

using options::TemplatePart;

std::string Quoted(std::string_view text) { return text::InQuotes(text); }

// Works byte by byte, so a letter of several UTF-8 bytes is not folded as one letter. The cast is
// needed because std::tolower is undefined for negative values other than EOF.
std::string Lower(std::string_view text) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string Trimmed(std::string_view text) {
  // In "  Zip " the first non-blank is at 2 and the last at 4, so three characters are kept;
  // blanks alone give an empty string.
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + text::Visible(name);
  return text;
}

std::string Lines(std::size_t count) { return std::to_string(count) + (count == 1 ? " line" : " lines"); }

std::string TooManyFieldsReason(std::size_t fields, std::size_t most) {
  return "record has " + std::to_string(fields) + " fields; a label has at most " + Lines(most);
}

// Template text made up wholly of these may be dropped beside an empty field. One other character
// keeps it, as the c in " c/o " does.
constexpr const char* kJoiningMarks = " \t,;/-";

bool EndsLine(char c) { return c == '\r' || c == '\n'; }

std::string TooManyLinesReason(std::size_t most) {
  return "a label has at most " + Lines(most) + " (a line break in a field starts a line)";
}

}  // namespace

// The lines of one label as they are made, and what is wrong with them.
// By templates, a line break in a field starts a new line of the label
// (a street of two lines); else it is refused.
class RecordLayout::Assembly {
 public:
  // label is made anew in the room of the one before.
  Assembly(const LayoutSettings& settings, const Record& record, bool breaks_start_lines,
           ListLabel& label)
      : settings_(settings), record_(record), breaks_start_lines_(breaks_start_lines), label_(label) {
    // Clearing the strings instead of replacing them keeps their capacity. The label has
    // shape.lines lines whatever the record holds, and those not reached stay empty.
    label_.lines.resize(settings.shape.lines);
    for (std::string& line : label_.lines) line.clear();
  }

  void StartLine() {
    StartLineAt({record_.start.line, 0});
    first_field_ = true;
  }

  void AddBytes(std::string_view bytes) { line_->append(bytes); }

  void AddField(const Field& field) {
    // Refusals of a whole line then point at its first field. If that field is empty, they keep
    // the record's first line and column 0.
    if (first_field_ && field.Placed() && !field.text.empty()) line_at_ = field.At(0);
    first_field_ = false;
    std::size_t start = 0;
    // "Hall\r\nMill" breaks at 4: bytes 0 to 3 end the current line, the line feed is stepped over
    // so that the pair counts as one break, and the rest goes on from 6. Without
    // breaks_start_lines_ the loop does not run, and the field is converted as one piece, breaks
    // included.
    for (std::size_t i = 0; breaks_start_lines_ && i < field.text.size(); ++i) {
      if (!EndsLine(field.text[i])) continue;
      AddPiece(field, start, i);
      if (field.text[i] == '\r' && i + 1 < field.text.size() && field.text[i + 1] == '\n') ++i;
      BreakLine(field.At(i));
      start = i + 1;
    }
    AddPiece(field, start, field.text.size());
  }

  void EndLine() {
    // The address tells a line past the last from one of the label's own. Its width is not
    // measured, as it is refused anyway.
    if (line_ == &overflow_) {
      if (!overflow_refused_) {
        refusals_.push_back(
            {line_at_.line, line_at_.column, TooManyLinesReason(settings_.shape.lines), RefusalKind::TooManyLines});
      }
      overflow_refused_ = true;
      return;
    }
    // The width is compared with the converted bytes of the whole line, template text included, so
    // it can be checked only once the line is complete.
    if (std::optional<std::string> fault = LengthFault(line_->size(), settings_.shape.width)) {
      refusals_.push_back({line_at_.line, 0, std::move(*fault)});
    }
  }

  void Refuse(ListRefusal refusal) { refusals_.push_back(std::move(refusal)); }

  void Deliver(ListSink& sink, ReadingCounts& counts) {
    for (ListRefusal& refusal : refusals_) sink.TakeRefusal(std::move(refusal));
    // A single refusal withholds the whole label, and its replaced characters then stay out of the
    // counts.
    if (!refusals_.empty()) return;
    counts.replaced += replaced_;
    sink.TakeLabel(label_);
  }

 private:
  // A line past the last goes nowhere, and is refused once, where its
  // first field is.
  void StartLineAt(Position at) {
    line_at_ = at;
    if (count_ < settings_.shape.lines) {
      line_ = &label_.lines[count_++];
      return;
    }
    line_ = &overflow_;
  }

  void AddPiece(const Field& field, std::size_t from, std::size_t to) {
    const std::string_view text = std::string_view(field.text).substr(from, to - from);
    // The line so far is moved in, appended to and moved back, so the pieces added before stay in
    // front.
    ConvertedText converted{std::move(*line_), {}, 0};
    ConvertTextOnto(text, settings_.characters, settings_.missing, converted);
    *line_ = std::move(converted.bytes);
    for (LineFault& fault : converted.faults) {
      // Faults count from the start of the piece, positions from the start of the field: with a
      // piece from 6, a fault at 1 is at 7 in the field.
      const std::size_t offset = from + fault.offset;
      const Position at = field.At(offset);
      const bool line_break = EndsLine(field.text[offset]) && !settings_.line_break_reason.empty();
      refusals_.push_back(
          {at.line, at.column, line_break ? settings_.line_break_reason : std::move(fault.reason),
           fault.missing_character ? RefusalKind::MissingCharacter : RefusalKind::Other});
    }
    replaced_ += converted.replaced;
  }

  void BreakLine(Position at) {
    // The finished line must be checked first, since StartLineAt moves both line_ and line_at_ on.
    EndLine();
    StartLineAt(at);
  }

  const LayoutSettings& settings_;
  const Record& record_;
  bool breaks_start_lines_;
  ListLabel& label_;
  std::string overflow_;  // the lines past the last, refused
  bool overflow_refused_ = false;
  std::string* line_ = nullptr;
  std::size_t count_ = 0;
  Position line_at_;
  bool first_field_ = true;
  std::vector<ListRefusal> refusals_;
  std::size_t replaced_ = 0;
};

// The settings are kept by reference and read again for each record, so they must outlive the
// layout.
RecordLayout::RecordLayout(const LayoutSettings& settings) : settings_(settings) {
  if (settings.templates.size() > settings.shape.lines) {
    error_ = std::to_string(settings.templates.size()) + " --line templates; a label has at most " +
             Lines(settings.shape.lines);
  }
  for (const std::string& source : settings.templates) {
    Line line{source, options::ParseLineTemplate(source).parts, {}};
    for (const TemplatePart& part : line.parts) {
      if (part.kind == TemplatePart::Kind::Column) {
        // Templates number columns from 1, fields from 0: {2} reads fields[1]. Every part gets
        // exactly one piece, so that Name can use the same index for both.
        line.pieces.push_back({{}, part.column - 1, true});
        continue;
      }
      if (part.kind == TemplatePart::Kind::Name) {
        // Field 0 only holds the place until Name looks the column up.
        line.pieces.push_back({{}, 0, true});
        continue;
      }
      ConvertedText converted = ConvertText(part.text, settings.characters, settings.missing);
      // The first error stands; too many templates, found above, goes before a fault in their
      // text.
      if (!converted.faults.empty() && !error_) {
        error_ = "--line " + Quoted(source) + ": " + converted.faults.front().reason;
      }
      line.pieces.push_back({std::move(converted.bytes), 0, false});
    }
    lines_.push_back(std::move(line));
  }
}

std::optional<std::string> RecordLayout::Name(const std::vector<std::string>& names,
                                              std::string_view what) {
  if (error_) return error_;
  std::vector<std::string> shown;
  for (const std::string& name : names) shown.push_back(Trimmed(name));
  const std::string choice = "; the " + std::string(what) + "s are: " + Joined(shown);
  for (Line& line : lines_) {
    for (std::size_t i = 0; i < line.parts.size(); ++i) {
      const TemplatePart& part = line.parts[i];
      if (part.kind == TemplatePart::Kind::Column && part.column > names.size()) {
        return "--line " + Quoted(line.source) + ": no " + std::string(what) + " " +
               std::to_string(part.column) + choice;
      }
      if (part.kind != TemplatePart::Kind::Name) continue;
      // Both sides are trimmed and lowered, so { zip } finds "Zip". Of columns with the same name,
      // the first is taken.
      const auto found = std::find_if(shown.begin(), shown.end(), [&](const std::string& name) {
        return Lower(name) == Lower(Trimmed(part.text));
      });
      if (found == shown.end()) {
        return "--line " + Quoted(line.source) + ": no " + std::string(what) + " " +
               Quoted(part.text) + choice;
      }
      line.pieces[i].field = static_cast<std::size_t>(found - shown.begin());
    }
  }
  return std::nullopt;
}

std::optional<std::string> RecordLayout::Unnamed() const {
  if (error_) return error_;
  for (const Line& line : lines_) {
    for (const TemplatePart& part : line.parts) {
      if (part.kind == TemplatePart::Kind::Name) {
        return "--line " + Quoted(line.source) + ": the columns have names only with --csv " +
               "--header; number them instead ({1}, {2}, ...)";
      }
    }
  }
  return std::nullopt;
}

void RecordLayout::Make(const Record& record, ListSink& sink, ReadingCounts& counts) const {
  // Line breaks start lines just when there are templates; without them, the fields and the lines
  // stay one to one.
  Assembly assembly(settings_, record, !lines_.empty(), label_);
  if (lines_.empty()) {
    MakeByFields(record, assembly);
  } else {
    MakeByTemplates(record, assembly);
  }
  assembly.Deliver(sink, counts);
}

void RecordLayout::MakeByFields(const Record& record, Assembly& assembly) const {
  // Checked before a line is started, so the overflow line is not reached this way. Blank fields
  // count too: each takes its line, whatever keep_empty_lines says.
  if (record.fields.size() > settings_.shape.lines) {
    assembly.Refuse({record.start.line, 0, TooManyFieldsReason(record.fields.size(), settings_.shape.lines),
                     RefusalKind::TooManyLines});
    return;
  }
  for (const Field& field : record.fields) {
    assembly.StartLine();
    assembly.AddField(field);
    assembly.EndLine();
  }
}

// "{Zip} {City}" without a postcode is "City", not " City": the text
// between fields, when it is only blanks and marks that join them, goes
// with a field left empty beside it.
template <typename FieldOf>
bool RecordLayout::SeparatesAnEmptyField(const std::vector<Piece>& pieces, std::size_t at,
                                         const FieldOf& field_of) {
  if (pieces[at].bytes.find_first_not_of(kJoiningMarks) != std::string::npos) return false;
  // The bounds are tested here for the piece after the last; the one before the first is ruled out
  // by at > 0, as at - 1 would wrap round.
  const auto empty_field = [&](std::size_t i) {
    return i < pieces.size() && pieces[i].is_field && IsBlank(field_of(pieces[i]).text);
  };
  return (at > 0 && empty_field(at - 1)) || empty_field(at + 1);
}

void RecordLayout::MakeByTemplates(const Record& record, Assembly& assembly) const {
  // Static because field_of returns a reference to it. Being empty, it counts as blank, so a short
  // record is treated like one with empty fields at its end.
  static const Field kNoField;  // a column past the last of a short record
  const auto field_of = [&](const Piece& piece) -> const Field& {
    return piece.field < record.fields.size() ? record.fields[piece.field] : kNoField;
  };
  for (const Line& line : lines_) {
    // A line of fixed text alone also passes the all_empty test, so has_fields is what keeps it on
    // the label. A line left out takes no room: those after it move up.
    const bool has_fields = std::any_of(line.pieces.begin(), line.pieces.end(),
                                        [](const Piece& piece) { return piece.is_field; });
    const bool all_empty = std::all_of(line.pieces.begin(), line.pieces.end(), [&](const Piece& p) {
      return !p.is_field || IsBlank(field_of(p).text);
    });
    if (has_fields && all_empty && !settings_.keep_empty_lines) continue;
    assembly.StartLine();
    for (std::size_t i = 0; i < line.pieces.size(); ++i) {
      const Piece& piece = line.pieces[i];
      if (piece.is_field) {
        assembly.AddField(field_of(piece));
      } else if (!SeparatesAnEmptyField(line.pieces, i, field_of)) {
        assembly.AddBytes(piece.bytes);
      }
    }
    assembly.EndLine();
  }
}

}  // namespace labels::listing
