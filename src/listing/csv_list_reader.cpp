/*
 * Splits delimited text into records with a state machine that takes one byte at a time, and hands
 * names, records and refusals to the target as they are settled. Its state lasts from one Feed to
 * the next, so a block may end anywhere, even between two quotes. Without a given separator, text
 * is held until the first record shows which one to use, then goes through the same machine.
 * Finish comes last, as it delivers a final record that has no line end.
 */
#include <array>
#include <utility>

#include "listing/record_reader.h"

namespace labels::listing {

namespace {

constexpr char kQuote = '"';
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
// The separators a first record is searched for, the first winning a tie.
constexpr std::array<char, 3> kFoundSeparators{',', ';', '\t'};

bool EndsLine(char c) { return c == kCarriageReturn || c == kLineFeed; }

std::string MisplacedQuoteReason() {
  return "misplaced quote (a quoted field starts and ends with a quote, and a quote inside it is "
         "doubled)";
}

// The separator of a file by its first record: the most frequent of
// kFoundSeparators outside quotes; a comma where there is none.
class SeparatorSearch {
 public:
  // Whether the first record is complete with this byte.
  bool Take(char c) {
    // A doubled quote flips this twice, so the search is still inside the field after it.
    if (c == kQuote) quoted_ = !quoted_;
    if (quoted_) return false;
    // Line ends before the first content do not complete a record, so leading empty lines are
    // passed over.
    if (EndsLine(c)) return seen_any_;
    seen_any_ = true;
    for (std::size_t i = 0; i < kFoundSeparators.size(); ++i) {
      counts_[i] += c == kFoundSeparators[i] ? 1 : 0;
    }
    return false;
  }

  char Separator() const {
    std::size_t best = 0;
    // Only a larger count moves the choice: "a;b;c,d" counts 1, 2, 0 and gives the semicolon,
    // while no separator at all leaves index 0, the comma.
    for (std::size_t i = 1; i < counts_.size(); ++i) best = counts_[i] > counts_[best] ? i : best;
    return kFoundSeparators[best];
  }

 private:
  std::array<std::size_t, kFoundSeparators.size()> counts_{};
  bool quoted_ = false;
  bool seen_any_ = false;
};

class CsvReader : public RecordReader {
 public:
  CsvReader(RecordTarget& target, std::optional<char> separator, bool header)
      : target_(target), separator_(separator), header_(header) {}

  void Feed(std::string_view utf8) override {
    if (!separator_) {
      FindSeparator(utf8);
      return;
    }
    // The counter sees skipped bytes as well, which keeps later positions right.
    for (char c : utf8) Take(c, counter_.Take(c));
  }

  void Finish() override {
    if (!separator_) {
      // Set before feeding, or Feed would send the held text back into the search.
      separator_ = search_.Separator();
      Feed(std::exchange(held_, {}));
    }
    // The open quote may have swallowed many lines, so the refusal names the line its record began
    // on.
    if (state_ == State::Quoted) {
      target_.TakeRefusal({record_.start.line, 0,
                           "a quoted field is not closed before the end of the file"});
    } else if (state_ != State::RecordStart && state_ != State::Skipping &&
               state_ != State::Stopped) {
      EndRecord();
    }
  }

 private:
  // Stopped: the header could not be read, so no record can be placed.
  enum class State { RecordStart, FieldStart, Unquoted, Quoted, QuoteInQuoted, Skipping, Stopped };

  // The text is held until its first record is complete.
  void FindSeparator(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      if (!search_.Take(utf8[i])) continue;
      separator_ = search_.Separator();
      // The line end itself goes with the rest: for "a;b\nc", "a;b" is fed first, then "\nc".
      held_.append(utf8.substr(0, i));
      Feed(std::exchange(held_, {}));
      Feed(utf8.substr(i));
      return;
    }
    held_.append(utf8);
  }

  void Take(char c, Position at) {
    switch (state_) {
      case State::RecordStart:
        // This also absorbs the LF of a CR LF, whose CR has already ended the record.
        if (EndsLine(c)) return;  // an empty line is no record
        record_.start = at;
        [[fallthrough]];
      case State::FieldStart:
        if (c == kQuote) {
          state_ = State::Quoted;
        } else {
          // Set before the byte is taken, since a separator, line end or quote changes the state
          // again.
          state_ = State::Unquoted;
          TakeUnquoted(c, at);
        }
        return;
      case State::Unquoted: TakeUnquoted(c, at); return;
      case State::Quoted:
        if (c == kQuote) {
          // Whether this quote closes the field or is half of a doubled one shows only at the next
          // byte.
          state_ = State::QuoteInQuoted;
        } else {
          field_.Append(c, at);
        }
        return;
      case State::QuoteInQuoted:
        if (c == kQuote) {
          field_.Append(c, at);
          state_ = State::Quoted;
        } else {
          TakeAfterField(c, at);
        }
        return;
      case State::Skipping:
        // Quotes are not tracked while skipping: the first line end resumes reading, even one
        // inside a quoted field.
        if (EndsLine(c)) state_ = State::RecordStart;
        return;
      case State::Stopped: return;
    }
  }

  void TakeUnquoted(char c, Position at) {
    if (c == kQuote) {
      Refuse(at);
    } else if (c == *separator_ || EndsLine(c)) {
      TakeAfterField(c, at);
    } else {
      field_.Append(c, at);
    }
  }

  // Shared by unquoted fields and closed quoted ones; after a closing quote even a blank is
  // refused.
  void TakeAfterField(char c, Position at) {
    if (c == *separator_) {
      record_.fields.push_back(std::exchange(field_, {}));
      state_ = State::FieldStart;
    } else if (EndsLine(c)) {
      EndRecord();
      state_ = State::RecordStart;
    } else {
      Refuse(at);
    }
  }

  void EndRecord() {
    record_.fields.push_back(std::exchange(field_, {}));
    if (header_) {
      // Cleared only once the names are complete, so Refuse can tell a faulty header from a faulty
      // record.
      header_ = false;
      std::vector<std::string> names;
      for (const Field& field : record_.fields) names.push_back(field.text);
      target_.TakeNames(names);
    } else {
      target_.TakeRecord(record_);
    }
    record_ = {};
  }

  void Refuse(Position at) {
    target_.TakeRefusal({at.line, at.column, MisplacedQuoteReason()});
    // Fields already gathered are dropped too, so the target never gets part of a refused record.
    record_ = {};
    field_ = {};
    state_ = header_ ? State::Stopped : State::Skipping;
  }

  RecordTarget& target_;
  std::optional<char> separator_;
  bool header_;
  SeparatorSearch search_;
  std::string held_;
  PositionCounter counter_{true};
  State state_ = State::RecordStart;
  Record record_;
  Field field_;
};

}  // namespace

std::unique_ptr<RecordReader> MakeCsvReader(RecordTarget& target, std::optional<char> separator,
                                            bool header) {
  return std::make_unique<CsvReader>(target, separator, header);
}

}  // namespace labels::listing
