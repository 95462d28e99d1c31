/*
 * Splits a plain text list into entries at its blank lines and hands each on as a record with one
 * field per line. Text may arrive cut anywhere: Feed holds an unfinished line until its line feed
 * comes, and Finish must follow the last piece to hand on what is left.
 */
#include <algorithm>

#include "listing/record_reader.h"

namespace labels::listing {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

std::string TooManyLinesReason(std::size_t most) {
  return "a label has at most " + std::to_string(most) + (most == 1 ? " line" : " lines") +
         " (an empty line ends a label)";
}

class TextReader : public RecordReader {
 public:
  TextReader(RecordTarget& target, std::size_t most_lines)
      : target_(target), most_lines_(most_lines) {}

  void Feed(std::string_view utf8) override {
    for (std::size_t end; !utf8.empty(); utf8.remove_prefix(end + 1)) {
      end = utf8.find(kLineFeed);
      if (end == std::string_view::npos) {
        pending_.append(utf8);
        return;
      }
      pending_.append(utf8.substr(0, end));
      // The line is a view into pending_, which may be cleared only after TakeLine. As the
      // carriage return waits there too, a CR LF cut between two calls is still recognised.
      std::string_view line = pending_;
      if (line.ends_with(kCarriageReturn)) line.remove_suffix(1);
      TakeLine(line);
      pending_.clear();
    }
  }

  void Finish() override {
    if (!pending_.empty()) TakeLine(pending_);
    pending_.clear();
    EndEntry();
  }

 private:
  void TakeLine(std::string_view line) {
    // Blank and passed-over lines are numbered too, so positions match the list as it was read.
    const std::size_t number = number_++;
    if (IsBlank(line)) {
      EndEntry();
      return;
    }
    if (refused_) return;
    // With a limit of 2, the third line is refused under its own number, and EndEntry then drops
    // the whole entry.
    if (most_lines_ != kNoLineLimit && entry_.fields.size() == most_lines_) {
      target_.TakeRefusal({number, 0, TooManyLinesReason(most_lines_), RefusalKind::TooManyLines});
      refused_ = true;
      return;
    }
    if (entry_.fields.empty()) entry_.start = {number, 1};
    Field field = SpareField();
    field.text.assign(line);
    field.one_line = Position{number, 1};
    entry_.fields.push_back(std::move(field));
  }

  void EndEntry() {
    if (!entry_.fields.empty() && !refused_) target_.TakeRecord(entry_);
    // The fields are reused for later entries, so the target must copy what it wants to keep from
    // the record.
    for (Field& field : entry_.fields) spare_.push_back(std::move(field));
    entry_.fields.clear();
    entry_.start = {};
    refused_ = false;
  }

  // A field of an entry before, emptied: its room is kept, since every
  // entry of a list needs about as much.
  Field SpareField() {
    if (spare_.empty()) return {};
    Field field = std::move(spare_.back());
    spare_.pop_back();
    field.text.clear();
    field.at.clear();
    field.one_line.reset();
    return field;
  }

  RecordTarget& target_;
  std::size_t most_lines_;
  std::string pending_;
  std::size_t number_ = 1;
  Record entry_;
  std::vector<Field> spare_;
  bool refused_ = false;  // the rest of this entry is passed over
};

}  // namespace

// A carriage return is not blank, so Feed has to drop it before an empty line of a CR LF list can
// end an entry.
bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

std::unique_ptr<RecordReader> MakeTextReader(RecordTarget& target, std::size_t most_lines) {
  return std::make_unique<TextReader>(target, most_lines);
}

}  // namespace labels::listing
