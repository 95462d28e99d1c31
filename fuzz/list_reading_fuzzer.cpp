// Every list source with every reading option, and the list options.
//
// Input: byte 0 picks the test. Even: the rest is a file, read by the
// options bytes 1 and 2 pick. Odd: the rest is labels, written as a list
// of the kind and form bytes 1 and 2 pick and read back; byte 3 says where
// a character the printer lacks goes in.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "listing/line_conversion.h"
#include "listing/list_decoder.h"
#include "listing/list_reading.h"
#include "listing/list_run.h"
#include "require.h"
#include "text/one_byte_encoding.h"

namespace {

using labels::fuzz::Require;
using labels::listing::ListLabel;
using labels::listing::ListReading;
using labels::options::ListFormat;
using labels::options::ListRequest;

// The bytes of the input, taken from the front; zeros once they run out.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}
  std::uint8_t Byte() {
    if (bytes_.empty()) return 0;
    const auto byte = static_cast<std::uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return byte;
  }
  std::string_view Rest() const { return bytes_; }
  bool empty() const { return bytes_.empty(); }

 private:
  std::string_view bytes_;
};

constexpr std::array<char, 4> kSeparators{',', ';', '\t', '|'};

// The sets of templates a reading may use; the first is none.
const std::array<std::vector<std::string>, 4> kTemplateSets{{
    {},
    {"{1} {2}", "{3}", "[{4}]"},
    {"{2}", "{{{1}}}", "{9}, {1}", "{3}"},
    {"{fn}", "{org}", "{street}", "{postal-code} {locality}"},
}};

// The kind of list, its header and its separator, by one byte.
ListRequest RequestOfKind(std::uint8_t kind) {
  ListRequest request;
  request.format = kind % 3 == 0 ? ListFormat::Text : kind % 3 == 1 ? ListFormat::Csv
                                                                    : ListFormat::Vcard;
  request.skip_header = request.format == ListFormat::Csv && (kind & 4) != 0;
  if (request.format == ListFormat::Csv && (kind & 8) != 0) {
    request.separator = kSeparators[(kind >> 4) % kSeparators.size()];
  }
  return request;
}

ListReading Read(const ListRequest& request, std::string_view file) {
  return labels::listing::ReadList(request, labels::listing::CodePageCharacters(labels::text::CodePage::Cp437), file);
}

// Lines of the file as the readers count them: a CR LF is one break, and
// a lone CR ends a line of a CSV list.
std::size_t LinesIn(std::string_view text) {
  std::size_t lines = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool lone_cr = text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
    lines += text[i] == '\n' || lone_cr ? 1 : 0;
  }
  return lines;
}

std::string Decoded(const ListRequest& request, std::string_view file) {
  labels::listing::ListDecoder decoder(
      request.encoding.empty() ? std::nullopt
                               : labels::text::OneByteEncoding::Named(request.encoding));
  return decoder.Feed(file) + decoder.Finish();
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

class CountingSink : public labels::listing::TextSink {
 public:
  void Write(std::string_view text) override { text_.append(text); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The preview shows the blank labels, then each label copies times from
// label skip+1, a rule between two labels.
void CheckPreview(ListRequest request, const std::vector<ListLabel>& labels, Input& input) {
  // A line of the glyph the rule is made of could pass for one.
  for (const ListLabel& label : labels) {
    for (const std::string& line : label.lines) {
      if (line.find('\xC4') != std::string::npos) return;
    }
  }
  request.blanks = input.Byte() % 3;
  request.copies = 1 + input.Byte() % 3;
  request.skip = input.Byte() % 5;
  CountingSink out;
  labels::listing::PreviewList(request, labels::listing::HeldLabels(labels), out);
  const std::uint64_t total = labels.size() * std::uint64_t{request.copies};
  const std::uint64_t shown = *request.blanks + (total > request.skip ? total - request.skip : 0);
  std::size_t rules = 0;
  const std::string_view rule_end = "\xE2\x94\x80\n";
  for (std::size_t at = 0; (at = out.text().find(rule_end, at)) != std::string::npos; ++at) {
    ++rules;
  }
  Require(shown == 0 ? out.text().empty() : rules + 1 == shown, "the preview shows another count");
}

// Every label and refusal the reader hands on.
class Collecting : public labels::listing::ListSink {
 public:
  void TakeLabel(const ListLabel& label) override { labels.push_back(label); }
  void TakeRefusal(labels::listing::ListRefusal refusal) override {
    if (refusals.size() < labels::listing::kShownRefusals) refusals.push_back(std::move(refusal));
  }
  std::vector<ListLabel> labels;
  std::vector<labels::listing::ListRefusal> refusals;
};

// Read in blocks, as a file is printed, a list must read as the whole.
void CheckBlocks(const ListRequest& request, std::string_view file, std::size_t block,
                 const ListReading& whole) {
  Collecting sink;
  const std::unique_ptr<labels::listing::ListReader> reader = labels::listing::MakeListReader(
      request, labels::listing::CodePageCharacters(labels::text::CodePage::Cp437), sink);
  for (std::size_t at = 0; at < file.size() && !reader->stopped(); at += block) {
    reader->Feed(file.substr(at, block));
  }
  reader->Finish();
  Require(reader->layout_error() == whole.layout_error, "read in blocks, another layout error");
  if (whole.layout_error) return;
  Require(sink.labels == whole.labels, "read in blocks, other labels than read whole");
  Require(sink.refusals == whole.refusals, "read in blocks, other refusals than read whole");
}

void CheckAnyFile(Input& input) {
  ListRequest request = RequestOfKind(input.Byte());
  const std::uint8_t form = input.Byte();
  request.lines = kTemplateSets[form % kTemplateSets.size()];
  request.keep_empty_lines = (form & 4) != 0;
  request.replace = (form & 8) != 0;
  if ((form & 16) != 0) request.encoding = "WINDOWS-1252";
  const std::string_view file = input.Rest();
  const ListReading reading = Read(request, file);
  CheckBlocks(request, file, 1 + 3 * static_cast<std::size_t>(form >> 5), reading);
  const std::size_t lines = LinesIn(Decoded(request, file));
  for (const labels::listing::ListRefusal& refusal : reading.refusals) {
    Require(refusal.line >= 1 && refusal.line <= lines, "a refusal outside the file");
    Require(!refusal.reason.empty(), "a refusal without a reason");
  }
  Require(reading.refusals.size() ==
              std::min(reading.refusal_count, labels::listing::kShownRefusals),
          "refusals counted and shown differ");
  for (const ListLabel& label : reading.labels) RequirePrintable(label);
  if (reading.layout_error) {
    Require(reading.labels.empty() && reading.refusals.empty(), "a layout error with labels");
  }
  if (request.format == ListFormat::Text && request.lines.empty()) {
    for (const ListLabel& label : reading.labels) {
      Require(!label.lines[0].empty(), "a text label whose first line is empty");
    }
  }
  // With --header the first record is a header and not a label; the rest
  // is read the same.
  if (request.format == ListFormat::Csv && !request.skip_header && request.lines.empty() &&
      reading.refusal_count == 0) {
    ListRequest header = request;
    header.skip_header = true;
    const ListReading rest = Read(header, file);
    if (rest.refusal_count == 0) {
      std::vector<ListLabel> expected = reading.labels;
      const bool first_was_a_label = rest.counts.empty_records == reading.counts.empty_records;
      if (first_was_a_label && !expected.empty()) expected.erase(expected.begin());
      Require(rest.labels == expected, "reading with --header is not reading without it less one");
    }
  }
  if (reading.refusal_count == 0 && !reading.layout_error) {
    CheckPreview(request, reading.labels, input);
  }
}

// Characters of a label line: each with its UTF-8 form and its code page
// 437 byte, every one also in WINDOWS-1252; those a list must quote or
// escape among them.
struct Character {
  std::string_view utf8;
  char cp437;
};
constexpr std::array<Character, 16> kAlphabet{{
    {"a", 'a'}, {"Z", 'Z'}, {"7", '7'}, {" ", ' '}, {",", ','}, {";", ';'}, {"\"", '"'},
    {"|", '|'}, {"\\", '\\'}, {"{", '{'}, {":", ':'}, {"=", '='}, {"\xC3\xA9", '\x82'},
    {"\xC3\xBC", '\x81'}, {"\xC3\x9F", '\xE1'}, {"\xC2\xBD", '\xAB'},
}};

// A character the printer lacks, in every form a list is written in.
constexpr std::string_view kMissing = "\xE2\x82\xAC";  // €

struct Written {
  std::string utf8;  // UTF-8 text
  std::vector<ListLabel> labels;
  std::size_t bad_line = 0;  // the line of the file with kMissing, if any
};

// Labels of 1 to 4 lines of 0 to 12 characters; a text label's lines
// are not blank (a blank line ends a text entry), and the last line of a
// label is not empty.
std::vector<std::vector<std::string>> LabelsFrom(Input& input, bool text_list,
                                                  std::vector<ListLabel>& expected) {
  std::vector<std::vector<std::string>> labels;
  while (!input.empty() && labels.size() < 12) {
    const std::size_t count = 1 + input.Byte() % 4;
    std::vector<std::string> lines;
    ListLabel label;
    for (std::size_t i = 0; i < count; ++i) {
      std::string line;
      const std::size_t length = input.Byte() % 13;
      for (std::size_t n = 0; n < length; ++n) {
        const Character& c = kAlphabet[input.Byte() % kAlphabet.size()];
        line += c.utf8;
        label.lines[i] += c.cp437;
      }
      const bool blank = line.find_first_not_of(' ') == std::string::npos;
      if (blank && (text_list || i + 1 == count)) {
        line += "x";
        label.lines[i] += 'x';
      }
      lines.push_back(std::move(line));
    }
    labels.push_back(std::move(lines));
    expected.push_back(std::move(label));
  }
  return labels;
}

// Quoted where it holds the separator, or any a reader might take for it.
std::string CsvField(const std::string& text, std::optional<char> separator) {
  const std::string special =
      std::string("\"\r\n") + (separator ? std::string(1, *separator) : ",;\t");
  if (text.find_first_of(special) == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string VcardText(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\' || c == ',' || c == ';') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// A property folded after every few characters, at character boundaries.
std::string Folded(const std::string& line, std::size_t every, std::string_view end) {
  if (every == 0) return line + std::string(end);
  std::string out;
  std::size_t since = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const bool starts_character = (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
    if (starts_character && since >= every) {
      out += std::string(end) + " ";
      since = 0;
    }
    out += line[i];
    ++since;
  }
  return out + std::string(end);
}

Written Write(ListRequest& request, Input& input, std::uint8_t shape) {
  Written written;
  const std::string_view end = (shape & 1) != 0 ? "\r\n" : "\n";
  const std::uint8_t bad = input.Byte();
  const auto labels = LabelsFrom(input, request.format == ListFormat::Text, written.labels);
  std::size_t line = 1;
  const auto put = [&](const std::string& text, std::size_t breaks) {
    written.utf8 += text;
    line += breaks;
  };
  const std::size_t bad_label = bad % 16;  // past the labels: none
  const char separator = request.separator.value_or(',');
  if (request.format == ListFormat::Csv && request.skip_header) {
    const std::string sep(1, separator);
    put("a" + sep + "b" + sep + "c" + sep + "d" + std::string(end), 1);
  }
  const bool card = request.format == ListFormat::Vcard;
  for (std::size_t k = 0; k < labels.size(); ++k) {
    std::vector<std::string> lines = labels[k];
    if (card) lines.resize(4);
    // In a card, in the street: a card without an address is not read.
    if (k == bad_label) {
      lines[card ? 1 : 0] += kMissing;
      written.bad_line = line;
    }
    if (request.format == ListFormat::Text) {
      for (const std::string& text : lines) put(text + std::string(end), 1);
      put(std::string(end), 1);
    } else if (request.format == ListFormat::Csv) {
      std::string record;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        record += (i == 0 ? "" : std::string(1, separator)) + CsvField(lines[i], request.separator);
      }
      put(record + std::string(end), 1);
    } else {
      put("BEGIN:VCARD" + std::string(end) + "VERSION:3.0" + std::string(end), 2);
      const std::string fn = Folded("FN:" + VcardText(lines[0]), shape >> 4, end);
      put(fn, static_cast<std::size_t>(std::count(fn.begin(), fn.end(), '\n')));
      const std::string adr = Folded("ADR;TYPE=home:;;" + VcardText(lines[1]) + ";;;" +
                                         VcardText(lines[2]) + ";" + VcardText(lines[3]),
                                     shape >> 4, end);
      if (k == bad_label) {
        const std::string before = adr.substr(0, adr.find(kMissing));
        written.bad_line =
            line + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
      }
      put(adr, static_cast<std::size_t>(std::count(adr.begin(), adr.end(), '\n')));
      put("END:VCARD" + std::string(end), 1);
    }
  }
  if (bad_label >= labels.size()) written.bad_line = 0;
  return written;
}

bool IsBlank(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

// The vCard labels by the default lines: an empty line is left out and
// the lines below move up; a card whose address parts are all empty is
// not a label.
void AsCards(std::vector<ListLabel>& labels) {
  std::erase_if(labels, [](const ListLabel& label) {
    return IsBlank(label.lines[1]) && IsBlank(label.lines[2]) && IsBlank(label.lines[3]);
  });
  for (ListLabel& label : labels) {
    ListLabel moved;
    std::size_t at = 0;
    for (const std::string& line : label.lines) {
      if (!IsBlank(line)) moved.lines[at++] = line;
    }
    label = moved;
  }
}

std::string InForm(const std::string& utf8, std::uint8_t form, ListRequest& request) {
  std::string bytes;
  std::u32string code_points;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t n = 1; n < length; ++n) code = (code << 6) | (utf8[i + n] & 0x3Fu);
    code_points.push_back(code);
    i += length;
  }
  switch (form % 5) {
    case 0: return utf8;
    case 1: return "\xEF\xBB\xBF" + utf8;
    case 2:
    case 3:
      bytes = form % 5 == 2 ? "\xFF\xFE" : "\xFE\xFF";
      for (char32_t code : code_points) {
        const auto high = static_cast<char>(code >> 8);
        const auto low = static_cast<char>(code & 0xFF);
        bytes += form % 5 == 2 ? std::string{low, high} : std::string{high, low};
      }
      return bytes;
    default: {
      request.encoding = "WINDOWS-1252";
      const std::optional<labels::text::OneByteEncoding> encoding =
          labels::text::OneByteEncoding::Named(request.encoding);
      Require(encoding.has_value(), "WINDOWS-1252 unknown");
      for (char32_t code : code_points) {
        for (unsigned byte = 0; byte < 256; ++byte) {
          if (encoding->CodePoint(static_cast<std::uint8_t>(byte)) == code) {
            bytes += static_cast<char>(byte);
            break;
          }
        }
      }
      return bytes;
    }
  }
}

void CheckRoundTrip(Input& input) {
  ListRequest request = RequestOfKind(input.Byte());
  const std::uint8_t shape = input.Byte();
  Written written = Write(request, input, shape);
  const std::string file = InForm(written.utf8, shape >> 1, request);
  const ListReading reading = Read(request, file);
  if (request.format == ListFormat::Vcard) AsCards(written.labels);
  if (written.bad_line != 0) {
    Require(reading.refusal_count == 1, "the one character the printer lacks is not refused once");
    Require(reading.refusals.front().line == written.bad_line, "a refusal names another line");
    return;
  }
  Require(reading.refusal_count == 0 && !reading.layout_error, "a list written sound is refused");
  Require(reading.labels == written.labels, "a list read back differs from the labels written");
  // A template of each line's own field, empty lines kept, is the
  // mapping without templates.
  if (request.format != ListFormat::Vcard) {
    request.lines = {"{1}", "{2}", "{3}", "{4}"};
    request.keep_empty_lines = true;
    Require(Read(request, file).labels == written.labels, "field n by template is not line n");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  if ((input.Byte() & 1) == 0) {
    CheckAnyFile(input);
  } else {
    CheckRoundTrip(input);
  }
  return 0;
}
