// A list file as text and as CSV, with and without a header.
//
// Input: byte 0 picks the format (bit 0: CSV, bit 1: a header to skip),
// the rest is the file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "listing/line_conversion.h"
#include "listing/list_reading.h"
#include "require.h"

namespace {

using labels::fuzz::Require;
using labels::listing::ListLabel;
using labels::listing::ListReading;

std::size_t LinesIn(std::string_view file) {
  return 1 + static_cast<std::size_t>(std::count(file.begin(), file.end(), '\n')) +
         static_cast<std::size_t>(std::count(file.begin(), file.end(), '\r'));
}

// The smiley, the only glyph below 0x20 that a reply can hold.
constexpr unsigned char kSmiley = 0x01;

// Whatever is accepted can be printed as the dialogue prints a label.
void RequirePrintable(const ListLabel& label) {
  for (const std::string& line : label.lines) {
    Require(line.size() <= labels::listing::kLongestLine, "a label line longer than 255 bytes");
    for (char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      Require(byte >= 0x20 || byte == kSmiley, "a control byte in a label line");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool csv = (data[0] & 1) != 0;
  const bool header = (data[0] & 2) != 0;
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  labels::options::ListRequest request;
  request.format = csv ? labels::options::ListFormat::Csv : labels::options::ListFormat::Text;
  request.skip_header = header;
  const ListReading reading = labels::listing::ReadList(request, labels::listing::CodePage437(), file);
  if (reading.refusal_count > 0) {
    const labels::listing::ListRefusal& refusal = reading.refusals.front();
    Require(refusal.line >= 1, "a refusal before the first line");
    Require(refusal.line <= LinesIn(file), "a refusal past the last line");
    Require(!refusal.reason.empty(), "a refusal without a reason");
    return 0;
  }
  for (const ListLabel& label : reading.labels) RequirePrintable(label);
  if (!csv) {
    for (const ListLabel& label : reading.labels) {
      Require(!label.lines[0].empty(), "a text label whose first line is empty");
    }
  }
  return 0;
}
