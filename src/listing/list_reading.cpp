/*
 * Passes a list's bytes through a chain: decoding to UTF-8, a check of line length, the record
 * reader of the format, and the layout that makes labels for the sink. The record reader calls
 * back into the same object that feeds it, with column names, records and refusals. A layout error
 * or an overlong line turns later input away. Finish must follow the last Feed, since it passes on
 * what the decoder still holds and ends the last record. ReadList runs the chain over a whole file
 * and gathers the outcome.
 */
#include "listing/list_reading.h"

#include <algorithm>

#include "listing/list_decoder.h"
#include "listing/record_layout.h"
#include "listing/stock.h"
#include "listing/record_reader.h"

namespace labels::listing {

namespace {

using options::ListFormat;

// vCard's labels unless --line says otherwise.
const std::vector<std::string> kCardLines{"{fn}", "{street}", "{postal-code} {locality}",
                                          "{country}"};

// A text list's lines hold no line feed, and a CR there is a control
// character like any other.
std::string LineBreakReason(ListFormat format) {
  switch (format) {
    case ListFormat::Csv: return "line break inside a quoted field; a label line cannot hold one";
    case ListFormat::Vcard: return "line break inside a field; a label line cannot hold one";
    case ListFormat::Text: break;
  }
  return {};
}

std::optional<text::OneByteEncoding> EncodingOf(const options::ListRequest& request) {
  if (request.encoding.empty()) return std::nullopt;
  return text::OneByteEncoding::Named(request.encoding);
}

// RecordTarget is a private base: the record reader is handed this object to call back, while
// callers see only ListReader.
class Reader : public ListReader, private RecordTarget {
 public:
  Reader(const options::ListRequest& request, const PrinterCharacters& characters, ListSink& sink)
      : format_(request.format),
        settings_{.templates = request.format == ListFormat::Vcard && request.lines.empty()
                                   ? kCardLines
                                   : request.lines,
                  .keep_empty_lines = request.keep_empty_lines,
                  .missing = request.replace ? MissingCharacters::Replace
                                             : MissingCharacters::Refuse,
                  .characters = characters,
                  .line_break_reason = LineBreakReason(request.format),
                  .shape = LabelShapeFor(request)},
        layout_(settings_),
        sink_(sink),
        decoder_(EncodingOf(request)),
        records_(MakeRecords(request)) {
    // Templates are checked as early as the names allow: a card's field names are fixed, a CSV
    // header's arrive later through TakeNames, and other lists have no names at all.
    if (format_ == ListFormat::Vcard) {
      layout_error_ = layout_.Name(VcardFieldNames(), "field");
    } else if (!(format_ == ListFormat::Csv && request.skip_header)) {
      layout_error_ = layout_.Unnamed();
    }
  }

  void Feed(std::string_view bytes) override {
    if (layout_error_ || stopped_) return;
    const std::string utf8 = decoder_.Feed(bytes);
    // Checked before the record reader sees the text, so that an endless line is not gathered
    // there. A piece with an overlong line is withheld whole, earlier lines in it included.
    if (LineTooLong(utf8)) return;
    records_->Feed(utf8);
  }

  void Finish() override {
    if (layout_error_ || stopped_) return;
    records_->Feed(decoder_.Finish());
    records_->Finish();
  }

  const ReadingCounts& counts() const override { return counts_; }
  const std::optional<std::string>& layout_error() const override { return layout_error_; }
  bool stopped() const override { return stopped_; }

 private:
  // Counts the lines and the bytes since the last line end; a line past
  // the longest is refused where it starts and ends the reading.
  bool LineTooLong(std::string_view utf8) {
    // A line may span pieces, so line_bytes_ carries its length over. With 65,000 bytes carried,
    // 536 more reach the limit of 65,536 and pass; 537 are refused, at line lines_ + 1. The line
    // feed itself is not counted.
    for (std::size_t at = 0; at < utf8.size();) {
      const std::size_t end = utf8.find('\n', at);
      const std::size_t length = (end == std::string_view::npos ? utf8.size() : end) - at;
      if (line_bytes_ + length > kLongestListLineBytes) {
        sink_.TakeRefusal({lines_ + 1, 0,
                           "line is longer than " + std::to_string(kLongestListLineBytes) +
                               " bytes: this is no list of labels"});
        stopped_ = true;
        return true;
      }
      if (end == std::string_view::npos) {
        line_bytes_ += length;
        break;
      }
      ++lines_;
      line_bytes_ = 0;
      at = end + 1;
    }
    return false;
  }

  // Called from the constructor's initialisers, so it may use settings_, which is declared
  // earlier, but not the members after records_.
  std::unique_ptr<RecordReader> MakeRecords(const options::ListRequest& request) {
    switch (request.format) {
      case ListFormat::Csv: return MakeCsvReader(*this, request.separator, request.skip_header);
      case ListFormat::Vcard: return MakeVcardReader(*this);
      case ListFormat::Text: break;
    }
    // Without templates a text entry is held to the lines of the label's shape; with them it has
    // no such limit.
    return MakeTextReader(*this, request.lines.empty() ? settings_.shape.lines : kNoLineLimit);
  }

  void TakeNames(const std::vector<std::string>& names) override {
    if (!layout_error_) layout_error_ = layout_.Name(names, "column");
  }

  void TakeRecord(const Record& record) override {
    // The header and records can come in one piece, so an error set by TakeNames must also be
    // tested here, not only in Feed.
    if (layout_error_) return;
    // A record without fields counts as empty too. Only CSV skips it here; for other formats the
    // layout gets it.
    const bool empty = std::all_of(record.fields.begin(), record.fields.end(),
                                   [](const Field& field) { return IsBlank(field.text); });
    if (empty && format_ == ListFormat::Csv) {
      ++counts_.empty_records;
      return;
    }
    layout_.Make(record, sink_, counts_);
  }

  void TakeRefusal(ListRefusal refusal) override {
    if (!layout_error_) sink_.TakeRefusal(std::move(refusal));
  }

  void TakeCardWithoutAddress(std::string name) override {
    counts_.without_address.push_back(std::move(name));
  }

  ListFormat format_;
  // Declared before layout_ and records_, which are both initialised from it; members are
  // initialised in this order.
  LayoutSettings settings_;
  RecordLayout layout_;
  ListSink& sink_;
  ListDecoder decoder_;
  std::unique_ptr<RecordReader> records_;
  ReadingCounts counts_;
  std::optional<std::string> layout_error_;
  bool stopped_ = false;
  std::size_t lines_ = 0;       // line ends so far
  std::size_t line_bytes_ = 0;  // since the last one
};

// Every label kept, the refusals up to those shown and counted.
class WholeList : public ListSink {
 public:
  explicit WholeList(ListReading& reading) : reading_(reading) {}
  // Copies the label, which is valid only during the call.
  void TakeLabel(const ListLabel& label) override { reading_.labels.push_back(label); }
  void TakeRefusal(ListRefusal refusal) override { KeepRefusal(reading_, std::move(refusal)); }

 private:
  ListReading& reading_;
};

}  // namespace

std::unique_ptr<ListReader> MakeListReader(const options::ListRequest& request,
                                           const PrinterCharacters& characters, ListSink& sink) {
  return std::make_unique<Reader>(request, characters, sink);
}

void KeepRefusal(ListReading& reading, ListRefusal refusal) {
  if (reading.refusals.size() < kShownRefusals) reading.refusals.push_back(std::move(refusal));
  // Counted even when not kept: after 25 refusals the vector holds 20 and the count is 25, from
  // which RefusalText tells how many are missing.
  ++reading.refusal_count;
}

ListReading ReadList(const options::ListRequest& request, const PrinterCharacters& characters,
                     std::string_view bytes) {
  ListReading reading;
  WholeList sink(reading);
  const std::unique_ptr<ListReader> reader = MakeListReader(request, characters, sink);
  reader->Feed(bytes);
  reader->Finish();
  // Taken after Finish, which can still add to the counts or set the error.
  reading.counts = reader->counts();
  reading.layout_error = reader->layout_error();
  // Labels gathered before the error showed are dropped; the refusals stay.
  if (reading.layout_error) reading.labels.clear();
  return reading;
}

}  // namespace labels::listing
