/*
 * Checks the wording of messages built from a finished reading: RefusalText lists refusals and
 * adds hints, and the note functions turn counts into the bracketed part of a closing line. The
 * readings and counts are filled by hand, so no list is parsed here.
 */
#include "listing/list_messages.h"

#include <gtest/gtest.h>

namespace labels::listing {
namespace {

options::ListRequest Request(std::string file, options::ListFormat format) {
  options::ListRequest request;
  request.file = std::move(file);
  request.format = format;
  return request;
}

TEST(ListMessages, EachRefusalTheRestCountedAndTheHintsOnce) {
  ListReading reading;
  // The first refusal has column 0, which the text leaves out ("1: why"); the others show theirs
  // ("2:2: why").
  for (std::size_t line = 1; line <= kShownRefusals; ++line) {
    reading.refusals.push_back({line, line == 1 ? 0u : 2u, "why", RefusalKind::MissingCharacter});
  }
  // The count may exceed the refusals held; the difference, 7, is what the message gives as not
  // shown.
  reading.refusal_count = kShownRefusals + 7;
  const std::string text = RefusalText(Request("-", options::ListFormat::Text), reading);
  EXPECT_TRUE(text.starts_with("labels: standard input:1: why\nlabels: standard input:2:2: why\n"));
  EXPECT_TRUE(text.ends_with("labels: standard input:20:2: why\n"
                             "labels: standard input: 7 more not shown\n"
                             "labels: --replace prints each character the printer lacks as its "
                             "nearest form\n"))
      << text;
}

TEST(ListMessages, TheLineCountHintFitsTheList) {
  ListReading reading;
  reading.refusals.push_back({5, 0, "too many", RefusalKind::TooManyLines});
  reading.refusal_count = 1;
  // Cuts off the first line, which is the refusal itself, and so returns the hints alone or an
  // empty string.
  const auto hints = [&](options::ListRequest request) {
    const std::string text = RefusalText(request, reading);
    return text.substr(text.find('\n') + 1);
  };
  EXPECT_EQ(hints(Request("ok.csv", options::ListFormat::Text)),
            "labels: to read ok.csv as CSV, one record per label, add --csv\n");
  // A name that does not look like CSV draws no hint.
  EXPECT_EQ(hints(Request("ok.txt", options::ListFormat::Text)), "");
  EXPECT_EQ(hints(Request("ok.csv", options::ListFormat::Csv)),
            "labels: --line puts the columns named on each line of the label, from records of any "
            "number of columns\n");
  options::ListRequest templated = Request("ok.csv", options::ListFormat::Csv);
  templated.lines = {"{1}", "{2}", "{3}", "{4}"};
  // Templates are already in use, so advising --line would be of no help.
  EXPECT_EQ(hints(templated), "");
}

// Counts of zero leave no trace, not even empty brackets, and one or several changes the noun. The
// counts build up from step to step, which shows the order of the parts: refused entries, empty
// records, replaced characters.
TEST(ListMessages, WhatTheClosingLineAddsAndTheCardsLeftOut) {
  ReadingCounts counts;
  EXPECT_EQ(ReadingNotes(counts), "");
  EXPECT_EQ(CardsWithoutAddressLine(counts), "");
  counts.empty_records = 1;
  EXPECT_EQ(ReadingNotes(counts), " (1 empty record skipped)");
  counts.replaced = 3;
  EXPECT_EQ(ReadingNotes(counts), " (1 empty record skipped, 3 characters replaced)");
  EXPECT_EQ(StreamNotes(counts, 2), " (2 entries refused, 1 empty record skipped, 3 characters replaced)");
  EXPECT_EQ(StreamNotes({}, 1), " (1 entry refused)");
  counts.without_address = {"Ann Lee", "the card on line 9"};
  EXPECT_EQ(CardsWithoutAddressLine(counts),
            "labels: 2 cards without an address, not printed: Ann Lee, the card on line 9\n");
}

}  // namespace
}  // namespace labels::listing
