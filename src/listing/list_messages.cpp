/*
 * Turns what a reading found into text for standard error. RefusalText joins the refusals, each
 * made by RefusalLine, with a count of those left out and hints chosen by the kinds of refusal
 * kept. The closing notes come from one helper, with or without refused entries. Nothing is
 * written here: the functions return strings, whole lines with their line feed or, for the notes,
 * a piece to append to a sentence.
 */
#include "listing/list_messages.h"

#include <algorithm>

#include "text/quoting.h"

namespace labels::listing {

namespace {

// Adds a bare "s", so only for words with a regular plural; Notes spells out "entries" itself.
// Zero takes the plural.
std::string Plural(std::size_t count, std::string_view what) {
  return std::to_string(count) + " " + std::string(what) + (count == 1 ? "" : "s");
}

// Looks only at the refusals kept, so a kind met only past kShownRefusals brings no hint.
bool Any(const ListReading& reading, RefusalKind kind) {
  return std::any_of(reading.refusals.begin(), reading.refusals.end(),
                     [&](const ListRefusal& refusal) { return refusal.kind == kind; });
}

}  // namespace

std::string ListName(const options::ListRequest& request) {
  return request.file == "-" ? "standard input" : text::Visible(request.file);
}

std::string RefusalLine(std::string_view list_name, const ListRefusal& refusal) {
  std::string line = "labels: " + std::string(list_name) + ":" + std::to_string(refusal.line);
  // Column 0 marks a refusal of the whole line, as for one that is too long.
  if (refusal.column != 0) line += ":" + std::to_string(refusal.column);
  return line + ": " + refusal.reason + "\n";
}

std::string RefusalText(const options::ListRequest& request, const ListReading& reading) {
  const std::string name = ListName(request);
  std::string text;
  for (const ListRefusal& refusal : reading.refusals) text += RefusalLine(name, refusal);
  // With 23 refused and 20 kept, this says 3 more; the test also keeps the unsigned subtraction
  // from wrapping.
  if (reading.refusal_count > reading.refusals.size()) {
    const std::size_t more = reading.refusal_count - reading.refusals.size();
    text += "labels: " + name + ": " + std::to_string(more) + " more not shown\n";
  }
  if (Any(reading, RefusalKind::MissingCharacter)) {
    text += "labels: --replace prints each character the printer lacks as its nearest form\n";
  }
  const bool too_many = Any(reading, RefusalKind::TooManyLines);
  if (too_many && request.format == options::ListFormat::Text && request.file.ends_with(".csv")) {
    text += "labels: to read " + name + " as CSV, one record per label, add --csv\n";
  }
  if (too_many && request.format == options::ListFormat::Csv && request.lines.empty()) {
    text += "labels: --line puts the columns named on each line of the label, from records of "
            "any number of columns\n";
  }
  return text;
}

std::string CardsWithoutAddressLine(const ReadingCounts& counts) {
  if (counts.without_address.empty()) return {};
  std::string line = "labels: " + Plural(counts.without_address.size(), "card") +
                     " without an address, not printed:";
  for (std::size_t i = 0; i < counts.without_address.size(); ++i) {
    line += (i == 0 ? " " : ", ") + counts.without_address[i];
  }
  return line + "\n";
}

namespace {

// The leading space lets a caller append the result as it is. One refused and three empty records
// give " (1 entry refused, 3 empty records skipped)".
std::string Notes(const ReadingCounts& counts, std::size_t refused) {
  std::string notes;
  if (refused > 0) {
    notes = std::to_string(refused) + (refused == 1 ? " entry" : " entries") + " refused";
  }
  if (counts.empty_records > 0) {
    notes += (notes.empty() ? "" : ", ") + Plural(counts.empty_records, "empty record");
    notes += " skipped";
  }
  if (counts.replaced > 0) {
    notes += (notes.empty() ? "" : ", ") + Plural(counts.replaced, "character") + " replaced";
  }
  return notes.empty() ? notes : " (" + notes + ")";
}

}  // namespace

std::string ReadingNotes(const ReadingCounts& counts) { return Notes(counts, 0); }

std::string StreamNotes(const ReadingCounts& counts, std::size_t refused) {
  return Notes(counts, refused);
}

}  // namespace labels::listing
