#include "listing/label_list.h"

#include <csv.h>

#include <algorithm>
#include <new>

#include "listing/line_conversion.h"

namespace labels::listing {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

std::string Lines(std::size_t count) { return std::to_string(count) + (count == 1 ? " line" : " lines"); }

std::string TooManyLinesReason(std::size_t most) {
  return "a label has at most " + Lines(most) + " (an empty line ends a label)";
}

std::string TooManyFieldsReason(std::size_t fields, std::size_t most) {
  return "record has " + std::to_string(fields) + " fields; a label has at most " + Lines(most);
}

ListLabel EmptyLabel(const LabelShape& shape) { return ListLabel{std::vector<std::string>(shape.lines)}; }

ConvertedLine ConvertFor(const LabelShape& shape, std::string_view utf8) {
  return ConvertLine(utf8, shape.code_page, shape.width);
}

bool IsBlankOnly(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// A line break is LF, CR LF, or a CR on its own.
bool EndsLineAt(std::string_view text, std::size_t at) {
  return text[at] == kLineFeed ||
         (text[at] == kCarriageReturn && (at + 1 == text.size() || text[at + 1] != kLineFeed));
}

std::size_t LineBreaksIn(std::string_view text) {
  std::size_t breaks = 0;
  for (std::size_t at = 0; at < text.size(); ++at) breaks += EndsLineAt(text, at) ? 1 : 0;
  return breaks;
}

class TextReader {
 public:
  explicit TextReader(const LabelShape& shape) : shape_(shape), current_(EmptyLabel(shape)) {}

  ListReading Read(std::string_view bytes) {
    std::size_t number = 1;
    while (!bytes.empty() && !reading_.refusal) {
      const std::size_t end = bytes.find(kLineFeed);
      std::string_view line = bytes.substr(0, end);
      if (end != std::string_view::npos && line.ends_with(kCarriageReturn)) line.remove_suffix(1);
      TakeLine(line, number++);
      bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    }
    EndEntry();
    return std::move(reading_);
  }

 private:
  void TakeLine(std::string_view line, std::size_t number) {
    if (IsBlankOnly(line)) {
      EndEntry();
      return;
    }
    if (count_ == shape_.lines) {
      reading_.refusal = ListRefusal{number, TooManyLinesReason(shape_.lines)};
      return;
    }
    ConvertedLine converted = ConvertFor(shape_, line);
    if (converted.fault) {
      reading_.refusal = ListRefusal{number, std::move(converted.fault->reason)};
      return;
    }
    current_.lines[count_++] = std::move(converted.bytes);
  }

  void EndEntry() {
    if (count_ == 0 || reading_.refusal) return;
    reading_.labels.push_back(std::move(current_));
    current_ = EmptyLabel(shape_);
    count_ = 0;
  }

  const LabelShape& shape_;
  ListReading reading_;
  ListLabel current_;
  std::size_t count_ = 0;
};

// libcsv does the parsing; it is fed byte by byte so that each field and
// record can be tied to its line in the file.
class CsvReader {
 public:
  CsvReader(bool skip_header, const LabelShape& shape) : shape_(shape), skip_header_(skip_header) {
    // Strict: a stray quote or an open quote at the end is an error, not
    // guessed at. Blanks around a field are part of it, as RFC 4180 says.
    if (csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI) != 0) throw std::bad_alloc();
    csv_set_space_func(&parser_, [](unsigned char) { return 0; });
  }
  ~CsvReader() { csv_free(&parser_); }
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  ListReading Read(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size() && !reading_.refusal; ++at) {
      if (record_pending_ && bytes[at] != kCarriageReturn && bytes[at] != kLineFeed) {
        record_line_ = line_;
        record_pending_ = false;
      }
      if (csv_parse(&parser_, &bytes[at], 1, OnField, OnRecord, this) != 1) {
        Refuse(line_, ParseErrorReason());
      }
      if (EndsLineAt(bytes, at)) ++line_;
    }
    if (!reading_.refusal && csv_fini(&parser_, OnField, OnRecord, this) != 0) {
      Refuse(record_line_, "a quoted field is not closed before the end of the file");
    }
    return std::move(reading_);
  }

 private:
  struct Field {
    std::string text;
    std::size_t first_line;
  };

  static void OnField(void* text, std::size_t length, void* self) {
    static_cast<CsvReader*>(self)->TakeField({static_cast<const char*>(text), length});
  }
  static void OnRecord(int, void* self) { static_cast<CsvReader*>(self)->TakeRecord(); }

  std::string ParseErrorReason() {
    if (csv_error(&parser_) == CSV_ENOMEM) throw std::bad_alloc();
    return "misplaced quote (a quoted field starts and ends with a quote, and a quote inside "
           "it is doubled)";
  }

  // Called at the byte after the field, which is on the field's last line.
  void TakeField(std::string_view text) {
    if (reading_.refusal) return;
    fields_.push_back({std::string(text), line_ - LineBreaksIn(text)});
  }

  void TakeRecord() {
    record_pending_ = true;
    if (reading_.refusal) return;
    std::vector<Field> fields = std::move(fields_);
    fields_.clear();
    if (skip_header_) {
      skip_header_ = false;
      return;
    }
    if (fields.size() > shape_.lines) {
      Refuse(fields.front().first_line, TooManyFieldsReason(fields.size(), shape_.lines));
      return;
    }
    ListLabel label = EmptyLabel(shape_);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!Convert(fields[i], label.lines[i])) return;
    }
    reading_.labels.push_back(std::move(label));
  }

  bool Convert(const Field& field, std::string& line) {
    ConvertedLine converted = ConvertFor(shape_, field.text);
    if (!converted.fault) {
      line = std::move(converted.bytes);
      return true;
    }
    const std::size_t at = converted.fault->offset;
    const std::string_view before = std::string_view(field.text).substr(0, at);
    const bool line_break = at < field.text.size() &&
                            (field.text[at] == kCarriageReturn || field.text[at] == kLineFeed);
    Refuse(field.first_line + LineBreaksIn(before),
           line_break ? "line break inside a quoted field; a label line cannot hold one"
                      : std::move(converted.fault->reason));
    return false;
  }

  void Refuse(std::size_t line, std::string reason) {
    if (!reading_.refusal) reading_.refusal = ListRefusal{line, std::move(reason)};
  }

  const LabelShape& shape_;
  csv_parser parser_{};
  ListReading reading_;
  std::vector<Field> fields_;
  std::size_t line_ = 1;
  std::size_t record_line_ = 1;
  bool record_pending_ = true;
  bool skip_header_;
};

}  // namespace

ListReading ReadTextList(std::string_view bytes, const LabelShape& shape) {
  return TextReader(shape).Read(WithoutByteOrderMark(bytes));
}

ListReading ReadCsvList(std::string_view bytes, bool skip_header, const LabelShape& shape) {
  return CsvReader(skip_header, shape).Read(WithoutByteOrderMark(bytes));
}

}  // namespace labels::listing
