#pragma once

#include <string>
#include <string_view>

#include "listing/list_reading.h"
#include "options/list_request.h"

namespace labels::listing {

// "standard input" for "-".
std::string ListName(const options::ListRequest& request);

// "labels: FILE:LINE:COLUMN: reason", the column where there is one.
std::string RefusalLine(std::string_view list_name, const ListRefusal& refusal);

// The lines for standard error of a list that is refused: each refusal
// shown, how many more, and the hints that follow from them.
std::string RefusalText(const options::ListRequest& request, const ListReading& reading);

// One line naming the cards left out for want of an address; empty if none.
std::string CardsWithoutAddressLine(const ReadingCounts& counts);

// What the closing line adds of the reading: " (3 empty records skipped,
// 5 characters replaced)", or nothing.
std::string ReadingNotes(const ReadingCounts& counts);
// The same for a stream, with the entries refused and left out.
std::string StreamNotes(const ReadingCounts& counts, std::size_t refused);

}  // namespace labels::listing
