// A list file as text and as CSV, with and without a header.
//
// Input: byte 0 picks the format (bit 0: CSV, bit 1: a header to skip)
// and, in bits 2-7, the size of the blocks the file is read in a second
// time; the rest is the file. Read in blocks it must read as the whole.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>
#include <string_view>

#include "listing/label_list.h"
#include "listing/line_conversion.h"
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

ListReading ReadInBlocks(bool csv, bool header, std::string_view file, std::size_t block) {
  ListReading reading;
  const std::unique_ptr<labels::listing::ListParser> parser = labels::listing::MakeListParser(
      csv ? labels::options::ListFormat::Csv : labels::options::ListFormat::Text, header,
      [&](ListLabel&& label) { reading.labels.push_back(std::move(label)); });
  for (std::size_t at = 0; at < file.size() && parser->Feed(file.substr(at, block)); at += block) {
  }
  reading.refusal = parser->End();
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool csv = (data[0] & 1) != 0;
  const bool header = (data[0] & 2) != 0;
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  const ListReading reading =
      csv ? labels::listing::ReadCsvList(file, header) : labels::listing::ReadTextList(file);
  const std::size_t block = 1 + (data[0] >> 2);
  const ListReading blocks = ReadInBlocks(csv, header, file, block);
  Require(blocks.labels == reading.labels, "read in blocks, other labels than read whole");
  Require(blocks.refusal.has_value() == reading.refusal.has_value() &&
              (!reading.refusal || (blocks.refusal->line == reading.refusal->line &&
                                    blocks.refusal->reason == reading.refusal->reason)),
          "read in blocks, another refusal than read whole");
  if (reading.refusal) {
    Require(reading.refusal->line >= 1, "a refusal before the first line");
    Require(reading.refusal->line <= LinesIn(file), "a refusal past the last line");
    Require(!reading.refusal->reason.empty(), "a refusal without a reason");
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
