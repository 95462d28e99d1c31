#include "listing/label_list.h"

#include <csv.h>

#include <algorithm>
#include <new>

#include "listing/line_conversion.h"

namespace labels::listing {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

std::string TooManyLinesReason() {
  return "a label has at most " + std::to_string(kLabelLines) +
         " lines (an empty line ends a label)";
}

std::string TooManyFieldsReason(std::size_t fields) {
  return "record has " + std::to_string(fields) + " fields; a label has at most " +
         std::to_string(kLabelLines) + " lines";
}

bool IsBlankOnly(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// A line break is LF, CR LF, or a CR on its own.
bool EndsLineAt(std::string_view text, std::size_t at) {
  return text[at] == kLineFeed ||
         (text[at] == kCarriageReturn && (at + 1 == text.size() || text[at + 1] != kLineFeed));
}

// CR LF counts once, at the LF, so a, CR LF, b, CR, c holds two breaks.
std::size_t LineBreaksIn(std::string_view text) {
  std::size_t breaks = 0;
  for (std::size_t at = 0; at < text.size(); ++at) breaks += EndsLineAt(text, at) ? 1 : 0;
  return breaks;
}

// Longer than any line a label takes, even at four bytes a character: a
// line or field that grows past it is refused without reading on, for the
// first fault in that much of it (its length, where a bad character
// further on would otherwise have been named).
constexpr std::size_t kMostLineBytes = 4 * kLongestLine + 1;

// A line longer than that is judged by its start, whether or not it has
// ended, so that a list reads the same in any blocks. A blank start may
// still end as a blank line, which ends a label: that line is read whole.
std::optional<std::string_view> TooLongToRead(std::string_view line) {
  if (line.size() <= kMostLineBytes) return std::nullopt;
  const std::string_view start = line.substr(0, kMostLineBytes + 1);
  if (IsBlankOnly(start)) return std::nullopt;
  return start;
}

class TextReader : public ListParser {
 public:
  explicit TextReader(LabelTaker take) : take_(std::move(take)) {}

  bool Feed(std::string_view bytes) override {
    while (!bytes.empty() && !refusal_) {
      const std::size_t end = bytes.find(kLineFeed);
      if (end == std::string_view::npos) {
        partial_.append(bytes);
        if (const std::optional<std::string_view> start = TooLongToRead(partial_)) TakeLine(*start);
        break;
      }
      std::string_view line = bytes.substr(0, end);
      if (!partial_.empty()) line = partial_.append(line);  // begun in an earlier block
      if (line.ends_with(kCarriageReturn)) line.remove_suffix(1);
      TakeLine(TooLongToRead(line).value_or(line));
      partial_.clear();
      bytes.remove_prefix(end + 1);
    }
    return !refusal_;
  }

  std::optional<ListRefusal> End() override {
    if (!partial_.empty() && !refusal_) TakeLine(partial_);
    EndEntry();
    return refusal_;
  }

 private:
  void TakeLine(std::string_view line) {
    const std::size_t number = number_++;
    if (IsBlankOnly(line)) {
      EndEntry();
      return;
    }
    if (count_ == kLabelLines) {
      refusal_ = ListRefusal{number, TooManyLinesReason()};
      return;
    }
    ConvertedLine converted = ConvertLine(line);
    if (converted.fault) {
      refusal_ = ListRefusal{number, std::move(converted.fault->reason)};
      return;
    }
    current_.lines[count_++] = std::move(converted.bytes);
  }

  void EndEntry() {
    if (count_ == 0 || refusal_) return;
    take_(std::move(current_));
    current_ = {};
    count_ = 0;
  }

  LabelTaker take_;
  std::optional<ListRefusal> refusal_;
  std::string partial_;  // the line so far, without its end
  std::size_t number_ = 1;
  ListLabel current_;
  std::size_t count_ = 0;
};

// libcsv does the parsing; it is fed byte by byte so that each field and
// record can be tied to its line in the file.
class CsvReader : public ListParser {
 public:
  CsvReader(bool skip_header, LabelTaker take) : take_(std::move(take)), skip_header_(skip_header) {
    // Strict: a stray quote or an open quote at the end is an error, not
    // guessed at. Blanks around a field are part of it, as RFC 4180 says.
    if (csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI) != 0) throw std::bad_alloc();
    csv_set_space_func(&parser_, [](unsigned char) { return 0; });
  }
  ~CsvReader() { csv_free(&parser_); }
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // A CR ends a line unless an LF follows, which may be in the next block.
  bool Feed(std::string_view bytes) override {
    for (std::size_t at = 0; at < bytes.size() && !refusal_; ++at) {
      const char byte = bytes[at];
      if (after_carriage_return_ && byte != kLineFeed) ++line_;
      after_carriage_return_ = false;
      if (record_pending_ && byte != kCarriageReturn && byte != kLineFeed) {
        record_line_ = line_;
        record_pending_ = false;
      }
      if (csv_parse(&parser_, &bytes[at], 1, OnField, OnRecord, this) != 1) {
        Refuse(line_, ParseErrorReason());
      }
      if (parser_.entry_pos > kMostLineBytes && byte != kCarriageReturn && byte != kLineFeed) {
        RefuseLongField();
      }
      if (byte == kLineFeed) ++line_;
      after_carriage_return_ = byte == kCarriageReturn;
    }
    return !refusal_;
  }

  std::optional<ListRefusal> End() override {
    if (after_carriage_return_) ++line_;
    after_carriage_return_ = false;
    if (!refusal_ && csv_fini(&parser_, OnField, OnRecord, this) != 0) {
      Refuse(record_line_, "a quoted field is not closed before the end of the file");
    }
    return refusal_;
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
    // Lack of memory is no fault of the list, so it leaves as an exception and not as a refusal.
    if (csv_error(&parser_) == CSV_ENOMEM) throw std::bad_alloc();
    return "misplaced quote (a quoted field starts and ends with a quote, and a quote inside "
           "it is doubled)";
  }

  // Called at the byte after the field, which is on the field's last line.
  void TakeField(std::string_view text) {
    if (refusal_) return;
    fields_.push_back({std::string(text), line_ - LineBreaksIn(text)});
  }

  void TakeRecord() {
    record_pending_ = true;
    if (refusal_) return;
    std::vector<Field> fields = std::move(fields_);
    fields_.clear();
    if (skip_header_) {
      skip_header_ = false;
      return;
    }
    if (fields.size() > kLabelLines) {
      Refuse(fields.front().first_line, TooManyFieldsReason(fields.size()));
      return;
    }
    ListLabel label;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!Convert(fields[i], label.lines[i])) return;
    }
    take_(std::move(label));
  }

  bool Convert(const Field& field, std::string& line) {
    ConvertedLine converted = ConvertLine(field.text);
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

  // A field that grows past any label line is refused without reading
  // on; a header's is not printed, so nothing in it is refused.
  void RefuseLongField() {
    if (refusal_ || skip_header_) return;
    const std::string_view text(reinterpret_cast<const char*>(parser_.entry_buf), parser_.entry_pos);
    std::string unused;
    (void)Convert({std::string(text), line_ - LineBreaksIn(text)}, unused);
  }

  void Refuse(std::size_t line, std::string reason) {
    if (!refusal_) refusal_ = ListRefusal{line, std::move(reason)};
  }

  csv_parser parser_{};
  LabelTaker take_;
  std::optional<ListRefusal> refusal_;
  std::vector<Field> fields_;
  std::size_t line_ = 1;
  std::size_t record_line_ = 1;
  bool record_pending_ = true;
  bool after_carriage_return_ = false;
  bool skip_header_;
};

// The byte order mark may come split over the first blocks.
class WithoutMark : public ListParser {
 public:
  explicit WithoutMark(std::unique_ptr<ListParser> parser) : parser_(std::move(parser)) {}

  bool Feed(std::string_view block) override {
    if (start_done_) return parser_->Feed(block);
    const std::size_t wanted = kByteOrderMark.size() - start_.size();
    start_.append(block.substr(0, wanted));
    block.remove_prefix(std::min(wanted, block.size()));
    if (start_.size() < kByteOrderMark.size()) return true;
    return PassStart() && parser_->Feed(block);
  }

  std::optional<ListRefusal> End() override {
    if (!start_done_) (void)PassStart();  // a refusal is what End tells
    return parser_->End();
  }

 private:
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

  bool PassStart() {
    start_done_ = true;
    return parser_->Feed(WithoutByteOrderMark(start_));
  }

  std::unique_ptr<ListParser> parser_;
  std::string start_;
  bool start_done_ = false;
};

ListReading ReadWhole(options::ListFormat format, bool skip_header, std::string_view bytes) {
  ListReading reading;
  const std::unique_ptr<ListParser> parser = MakeListParser(
      format, skip_header, [&](ListLabel&& label) { reading.labels.push_back(std::move(label)); });
  parser->Feed(bytes);
  reading.refusal = parser->End();
  return reading;
}

}  // namespace

std::unique_ptr<ListParser> MakeListParser(options::ListFormat format, bool skip_header,
                                           LabelTaker take) {
  std::unique_ptr<ListParser> parser;
  if (format == options::ListFormat::Csv) {
    parser = std::make_unique<CsvReader>(skip_header, std::move(take));
  } else {
    parser = std::make_unique<TextReader>(std::move(take));
  }
  return std::make_unique<WithoutMark>(std::move(parser));
}

ListReading ReadTextList(std::string_view bytes) {
  return ReadWhole(options::ListFormat::Text, false, bytes);
}

ListReading ReadCsvList(std::string_view bytes, bool skip_header) {
  return ReadWhole(options::ListFormat::Csv, skip_header, bytes);
}

}  // namespace labels::listing
