/*
 * Checks list reading from bytes to labels: decoding, splitting text, CSV or vCard input, filling
 * --line templates and converting to the printer's characters. Most tests go through Read, which
 * gives ReadList a request and code page 437 and gets back labels, refusals, counts and perhaps a
 * layout error. Others feed a ListReader in pieces through a ListSink, where Finish must follow
 * the last Feed, or call ConvertText and ListDecoder directly.
 */
#include "listing/list_reading.h"

#include <gtest/gtest.h>

#include "listing/line_conversion.h"
#include "listing/list_decoder.h"

namespace labels::listing {

// gtest finds this by the namespace of its argument, so it stands in labels::listing and not in
// the unnamed namespace; there a failed comparison would not print refusals this way.
void PrintTo(const ListRefusal& refusal, std::ostream* out) {
  *out << refusal.line << ":" << refusal.column << ": " << refusal.reason;
}

namespace {

// A refusal as the message shows it, without the kind a hint is drawn from.
ListRefusal Shown(ListRefusal refusal) {
  // Sets the kind to one value, so expected refusals can be written as line, column and reason.
  refusal.kind = RefusalKind::Other;
  return refusal;
}

// Takes the list by value: the reading under test keeps its kinds.
std::vector<ListRefusal> Shown(std::vector<ListRefusal> refusals) {
  for (ListRefusal& refusal : refusals) refusal = Shown(refusal);
  return refusals;
}

using options::ListFormat;
using options::ListRequest;

ListLabel Label(std::string a, std::string b = "", std::string c = "", std::string d = "") {
  return ListLabel{{std::move(a), std::move(b), std::move(c), std::move(d)}};
}

std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A default request is a text list without templates, replacement or a header.
ListRequest Text() { return {}; }
ListRequest Csv(bool header = false) {
  ListRequest request;
  request.format = ListFormat::Csv;
  request.skip_header = header;
  return request;
}
ListRequest Vcard() {
  ListRequest request;
  request.format = ListFormat::Vcard;
  return request;
}
// Adds templates to any of the requests above, which makes the reader build labels from fields
// instead of taking lines as they come.
ListRequest WithLines(ListRequest request, std::vector<std::string> lines) {
  request.lines = std::move(lines);
  return request;
}

ListReading Read(const ListRequest& request, std::string_view bytes) {
  return ReadList(request, CodePageCharacters(text::CodePage::Cp437), bytes);
}

// The labels of a list that is not refused.
std::vector<ListLabel> LabelsOf(const ListRequest& request, std::string_view bytes) {
  const ListReading reading = Read(request, bytes);
  // Checked beside the list below because the count also covers refusals beyond those kept.
  EXPECT_EQ(reading.refusal_count, 0u);
  for (const ListRefusal& refusal : reading.refusals) {
    // Reports each refusal with its place and goes on, so a failing list shows them together.
    ADD_FAILURE() << refusal.line << ":" << refusal.column << ": " << refusal.reason;
  }
  EXPECT_FALSE(reading.layout_error) << *reading.layout_error;
  return reading.labels;
}

// As the fields say, one of cp437 and reason is filled; an empty reason is what marks the line as
// accepted.
struct ConversionCase {
  const char* name;
  std::string utf8;
  std::string cp437;  // when accepted
  std::string reason;  // when refused
};

// A text list of the one line.
TEST(LabelLine, CharactersBecomeTheirCodePage437Bytes) {
  const ConversionCase cases[] = {
      {"ascii", "Hello, World", "Hello, World", ""},
      {"accents", "é ü ß £ ½", "\x82 \x81 \xE1 \x9C \xAB", ""},
      {"box and blocks", "╔█░", "\xC9\xDB\xB0", ""},
      {"no-break space", "\u00A0", "\xFF", ""},
      {"house glyph", "⌂", "\x7F", ""},
      {"no such byte", "Tokyo あ", "", "'あ' has no code page 437 character"},
      {"smiley glyph", "☺", "\x01", ""},
      {"other control glyph", "♥", "", "'♥' would reach the printer as control code 0x03"},
      {"euro", "€5", "", "'€' has no code page 437 character"},
      {"invisible named", "a\u202Eb", "", "U+202E has no code page 437 character"},
      {"tab", "a\tb", "", "control character U+0009 cannot be printed on a label"},
      {"escape", "\x1b[2J", "", "control character U+001B cannot be printed on a label"},
      {"delete", "a\x7f", "", "control character U+007F cannot be printed on a label"},
      {"C1 control", "\u0085", "", "control character U+0085 cannot be printed on a label"},
      {"latin-1 byte", "Jos\xE9", "", "byte 0xE9 is not valid UTF-8"},
      {"overlong slash", "\xC0\xAF", "", "byte 0xC0 is not valid UTF-8"},
      {"surrogate", "\xED\xA0\x80", "", "byte 0xED is not valid UTF-8"},
      {"cut short", "ab\xE2\x94", "", "byte 0xE2 is not valid UTF-8"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "", "byte 0xF4 is not valid UTF-8"},
      {"as wide as the label", std::string(80, 'x'), std::string(80, 'x'), ""},
      {"wider than the label", std::string(81, 'x'), "",
       "line has 81 characters; the label is 80 columns wide"},
  };
  // Each text goes in without a line end, so this also depends on the last line being taken at the
  // end of the input.
  for (const ConversionCase& c : cases) {
    const ListReading reading = Read(Text(), c.utf8);
    if (c.reason.empty()) {
      EXPECT_EQ(reading.refusal_count, 0u) << c.name << ": " << reading.refusals.front().reason;
      // Compares the whole list of labels: the text must give exactly one, with its other three
      // lines empty.
      EXPECT_EQ(reading.labels, (std::vector{Label(c.cp437)})) << c.name;
    } else {
      ASSERT_FALSE(reading.refusals.empty()) << c.name;
      EXPECT_EQ(reading.refusals.front().reason, c.reason) << c.name;
    }
  }
}

// 80 times é is 160 bytes but 80 columns and fits; the 81st is refused.
TEST(LabelLine, MultiByteCharactersCountOnceTowardTheLimit) {
  std::string line;
  for (int i = 0; i < 80; ++i) line += "é";
  EXPECT_EQ(Read(Text(), line).refusal_count, 0u);
  EXPECT_EQ(Read(Text(), line + "é").refusal_count, 1u);
}

// Columns count characters from 1: the tab in "ab\tc" is at 3, and the bad byte after two é is at
// 3 too although it is the fifth byte.
TEST(LabelLine, TheColumnIsTheCharacters) {
  EXPECT_EQ(Read(Text(), "ab\tc").refusals.front().column, 3u);
  EXPECT_EQ(Read(Text(), "éé\xff").refusals.front().column, 3u);
}

// Missing characters are gathered in one pass, each named once: Ł, ź and ő, while ó exists in the
// code page and the second ő is not repeated. Of the other faults just the first, U+0001, is told
// and the tab after it is not, which makes four.
TEST(ConvertText, EveryMissingCharacterOnceThenTheFirstOtherFault) {
  const ConvertedText text =
      ConvertText("Łódź ő\x01x\tő", CodePageCharacters(text::CodePage::Cp437), MissingCharacters::Refuse);
  ASSERT_EQ(text.faults.size(), 4u);
  // ConvertText counts bytes from 0; lines and columns belong to the list reader.
  EXPECT_EQ(text.faults[0].offset, 0u);
  EXPECT_EQ(text.faults[0].reason, "'Ł' has no code page 437 character");
  EXPECT_EQ(text.faults[1].reason, "'ź' has no code page 437 character");
  EXPECT_EQ(text.faults[2].reason, "'ő' has no code page 437 character");
  EXPECT_EQ(text.faults[3].reason, "control character U+0001 cannot be printed on a label");
}

// A replacement may be longer than one byte (€ becomes EUR), a letter falls back to the nearest
// one the page has (ǖ to ü, byte 0x81), and a character without a near form becomes a question
// mark.
TEST(ConvertText, ReplacedByTheNearestFormTheCodePageHas) {
  const ConvertedText text = ConvertText("Łódź “€” ǖ あ é", CodePageCharacters(text::CodePage::Cp437), MissingCharacters::Replace);
  EXPECT_TRUE(text.faults.empty());
  // The literal is split because the d would otherwise be read as part of the hex escape.
  EXPECT_EQ(text.bytes, "L\xA2" "dz \"EUR\" \x81 ? \x82");
  // Counts characters replaced, not bytes written: Ł, ź, the two quotes, €, ǖ and あ. ó and é have
  // bytes of their own and do not count.
  EXPECT_EQ(text.replaced, 7u);
}

TEST(ConvertText, TheCodePageIsTheCallers) {
  const PrinterCharacters ascii{"ASCII",
                                [](std::uint32_t c) -> std::optional<std::uint8_t> {
                                  // Printable ASCII alone is accepted, so é, which code page 437
                                  // has, is missing here.
                                  if (c < 0x20 || c >= 0x7F) return std::nullopt;
                                  return static_cast<std::uint8_t>(c);
                                },
                                [](std::uint8_t) { return std::string_view("?"); }};
  EXPECT_EQ(ConvertText("é", ascii, MissingCharacters::Refuse).faults.front().reason,
            "'é' has no ASCII character");
  // The same ǖ that becomes ü on code page 437 falls back further, to a plain u, because the
  // caller's set has no ü.
  EXPECT_EQ(ConvertText("ǖ é", ascii, MissingCharacters::Replace).bytes, "u e");
}

// Blank lines of any sort, also with spaces and a tab, separate entries without making empty
// labels or being refused for the tab. Leading and trailing spaces stay on lines with text.
TEST(TextList, EntriesBetweenEmptyAndBlankOnlyLines) {
  const std::vector<ListLabel> expected{
      Label("ACME Ltd", "  12 High Street  "),
      Label("Jos\x82 M\x81ller", "a,b \"c\"", "3", "4"),
      Label("last, no line end"),
  };
  EXPECT_EQ(LabelsOf(Text(),
                     "\xEF\xBB\xBF"
                     "\n\n"
                     "ACME Ltd\r\n"
                     "  12 High Street  \r\n"
                     "\r\n"
                     "   \t \n"
                     "José Müller\n"
                     "a,b \"c\"\n"
                     "3\n"
                     "4\n"
                     "\n"
                     "last, no line end"),
            expected);
}

// Nothing to print is a normal result; LabelsOf also fails on a refusal or a layout error.
TEST(TextList, EmptyFileHasNoLabels) {
  for (const char* text : {"", "\n\n", "\xEF\xBB\xBF", "  \n\t\n"}) {
    EXPECT_TRUE(LabelsOf(Text(), text).empty()) << text;
  }
}

struct RefusalCase {
  const char* name;
  std::string text;
  ListRefusal refusal;  // the first
};

// Compares just the first refusal of each case, so a later one in the same text goes unnoticed
// here. The ASSERT leaves this helper at the first case without any refusal, and the cases after
// it are not run.
void ExpectRefusals(const ListRequest& request, const std::vector<RefusalCase>& cases) {
  for (const RefusalCase& c : cases) {
    const ListReading reading = Read(request, c.text);
    ASSERT_FALSE(reading.refusals.empty()) << c.name;
    EXPECT_EQ(Shown(reading.refusals.front()), c.refusal)
        << c.name << ": " << reading.refusals.front().line << ":"
        << reading.refusals.front().column << ": " << reading.refusals.front().reason;
  }
}

// Column 0 means that the refusal concerns the line as a whole, as with a fifth line or one that
// is too wide. Otherwise the column is that of the character: "Tokyo " takes six, so the kana is
// at 7.
TEST(TextList, RefusalsNameTheLineAndColumn) {
  ExpectRefusals(
      Text(),
      {
          {"fifth line", "a\n\nb\nc\nd\ne\nf\n",
           {7, 0, "a label has at most 4 lines (an empty line ends a label)"}},
          {"kana", "a\n\nb\nTokyo あ\n", {4, 7, "'あ' has no code page 437 character"}},
          {"lone CR", "a\rb\n", {1, 2, "control character U+000D cannot be printed on a label"}},
          {"CR at the very end", "a\r",
           {1, 2, "control character U+000D cannot be printed on a label"}},
          {"latin-1", "ok\n\nJos\xE9\n", {3, 4, "byte 0xE9 is not valid UTF-8"}},
          {"a second BOM", "a\n\n\xEF\xBB\xBF" "b\n", {3, 1, "U+FEFF has no code page 437 character"}},
          {"form feed", "a\n\f\nb", {2, 1, "control character U+000C cannot be printed on a label"}},
          {"too long", "a\n" + std::string(300, 'x') + "\n",
           {2, 0, "line has 300 characters; the label is 80 columns wide"}},
      });
}

TEST(TextList, EveryMissingCharacterInOnePass) {
  const ListReading reading = Read(Text(), "Łukasz\nul. Długa 5\n\nJoão\nSão Paulo\n");
  const std::vector<ListRefusal> expected{
      {1, 1, "'Ł' has no code page 437 character"},
      {2, 6, "'ł' has no code page 437 character"},
      {4, 3, "'ã' has no code page 437 character"},
      {5, 2, "'ã' has no code page 437 character"},
  };
  EXPECT_EQ(Shown(reading.refusals), expected);
  // With something missing in both entries, neither becomes a label.
  EXPECT_TRUE(reading.labels.empty());
}

// The kind is what the hints are chosen by. A control character is Other, since replacing
// characters would not help it, and too many lines is the same kind for a text entry and for a CSV
// record.
TEST(TextList, RefusalsSayWhatTheyAreAbout) {
  const ListReading reading = Read(Text(), "\x1b\n\nŁ\n\n1\n2\n3\n4\n5\n");
  ASSERT_EQ(reading.refusals.size(), 3u);
  EXPECT_EQ(reading.refusals[0].kind, RefusalKind::Other);
  EXPECT_EQ(reading.refusals[1].kind, RefusalKind::MissingCharacter);
  EXPECT_EQ(reading.refusals[2].kind, RefusalKind::TooManyLines);
  EXPECT_EQ(Read(Csv(), "1,2,3,4,5\n").refusals.front().kind, RefusalKind::TooManyLines);
}

TEST(TextList, TwentyRefusalsShownAndTheRestCounted) {
  const ListReading reading = Read(Text(), Repeat("Ł\n\n", 25));
  EXPECT_EQ(reading.refusals.size(), kShownRefusals);
  EXPECT_EQ(reading.refusal_count, 25u);
  EXPECT_EQ(reading.refusals.back().line, 39u);
}

TEST(TextList, ReplacedCharactersAreCounted) {
  ListRequest request = Text();
  request.replace = true;
  const ListReading reading = Read(request, "Łukasz\nul. Długa 5\n\nJosé\n");
  EXPECT_EQ(reading.refusal_count, 0u);
  EXPECT_EQ(reading.labels, (std::vector{Label("Lukasz", "ul. Dluga 5"), Label("Jos\x82")}));
  // Ł and ł; the é of José has a byte in the code page and is not a replacement.
  EXPECT_EQ(reading.counts.replaced, 2u);
}

// Quoted separators and doubled quotes belong to the text, spaces beside a comma are kept, and an
// empty field in the middle keeps its place as an empty line.
TEST(CsvList, QuotesCommasAndLineEnds) {
  const std::vector<ListLabel> expected{
      Label("Smith, John", "12 \"Old\" Road", "London"),
      Label("\x90mile", " 4 rue Haute ", "", "Paris"),
      Label("one"),
  };
  EXPECT_EQ(LabelsOf(Csv(true),
                     "\xEF\xBB\xBF"
                     "name,street,town\r\n"
                     "\"Smith, John\",\"12 \"\"Old\"\" Road\",London\r\n"
                     "\r\n"
                     "Émile, 4 rue Haute ,,Paris\n"
                     "one"),
            expected);
}

// Without skip_header the first record is printed like the others.
TEST(CsvList, HeaderIsALabelUnlessSkipped) {
  EXPECT_EQ(LabelsOf(Csv(false), "a,b\nc\n"), (std::vector{Label("a", "b"), Label("c")}));
  EXPECT_EQ(LabelsOf(Csv(true), "a,b\nc\n"), (std::vector{Label("c")}));
  // A header is not printed, so nothing in it is refused.
  EXPECT_EQ(Read(Csv(true), "Name,あ,b,c,d,e\nx\n").refusal_count, 0u);
}

// A record whose fields are empty or blank gives no label but is counted, quoted or not: the four
// are ",,", the one with a quoted empty field, the one of spaces and a tab, and the last. The tab
// in it is not refused, because nothing of that record is printed.
TEST(CsvList, EmptyRecordsAreSkippedAndCounted) {
  const ListReading reading = Read(Csv(true), "a,b,c\nx,y,z\n,,\n\"\",\n  ,\t,\nq\n,,\n");
  EXPECT_EQ(reading.labels, (std::vector{Label("x", "y", "z"), Label("q")}));
  EXPECT_EQ(reading.counts.empty_records, 4u);
}

// Without a given separator, the first record decides for the whole list by which candidate occurs
// most outside quotes. "a\tb, c\td" has two tabs against one comma and splits at tabs; "a,b;c" is
// a tie and goes to the comma. A first record of one column does not leave the choice open: "d;e"
// after it stays one field.
TEST(CsvList, TheSeparatorFoundInTheFirstRecordOrGiven) {
  struct Case {
    const char* name;
    std::optional<char> separator;
    std::string text;
    std::vector<ListLabel> labels;
  };
  const std::vector<Case> cases{
      {"comma", std::nullopt, "a,b;c\nd,e\n", {Label("a", "b;c"), Label("d", "e")}},
      {"semicolon", std::nullopt, "a;b;\"c,d\"\ne;f,g\n", {Label("a", "b", "c,d"), Label("e", "f,g")}},
      {"tab", std::nullopt, "a\tb, c\td\n", {Label("a", "b, c", "d")}},
      {"quoted ones do not count", std::nullopt, "\"a;b;c\",d\n", {Label("a;b;c", "d")}},
      {"a tie goes to the comma", std::nullopt, "a,b;c\n", {Label("a", "b;c")}},
      {"one column", std::nullopt, "abc\nd;e\n", {Label("abc"), Label("d;e")}},
      {"found past a first piece", std::nullopt, Repeat("x;", 3) + "y\n", {Label("x", "x", "x", "y")}},
      {"no line end", std::nullopt, "a;b", {Label("a", "b")}},
      {"given pipe", '|', "a|b,c;d\n", {Label("a", "b,c;d")}},
      {"given semicolon over commas", ';', "a,b,c;d\n", {Label("a,b,c", "d")}},
  };
  for (const Case& c : cases) {
    ListRequest request = Csv();
    // An empty optional leaves the choice to the reader; a given character overrides what the
    // first record suggests.
    request.separator = c.separator;
    EXPECT_EQ(LabelsOf(request, c.text), c.labels) << c.name;
  }
}

// Pieces of one to four bytes cut through the BOM, the two bytes of ü, CRLF and the quoted field,
// and the first record arrives in parts before its separator is known.
TEST(CsvList, FedInAnyPiecesAsAWhole) {
  const std::string text = "\xEF\xBB\xBFName;Town\r\n\"M\xC3\xBCller; A\";Bonn\r\n;\r\nB;\"K\n\"\r\n";
  const ListReading whole = Read(Csv(true), text);
  for (std::size_t piece = 1; piece < 5; ++piece) {
    ListReading reading;
    // Stores labels and refusals as they come, without the limit on refusals kept that ReadList
    // has.
    struct Sink : ListSink {
      ListReading& reading;
      explicit Sink(ListReading& r) : reading(r) {}
      void TakeLabel(const ListLabel& label) override { reading.labels.push_back(label); }
      void TakeRefusal(ListRefusal refusal) override { reading.refusals.push_back(refusal); }
    } sink(reading);
    const std::unique_ptr<ListReader> reader = MakeListReader(Csv(true), CodePageCharacters(text::CodePage::Cp437), sink);
    for (std::size_t at = 0; at < text.size(); at += piece) reader->Feed(text.substr(at, piece));
    // Has to come before the comparisons, since the reader may hold back input until it knows that
    // nothing follows.
    reader->Finish();
    EXPECT_EQ(reading.labels, whole.labels) << piece;
    EXPECT_EQ(reading.refusals, whole.refusals) << piece;
    EXPECT_EQ(reader->counts().empty_records, 1u);
  }
  // The record with the break inside its quotes is refused, so one label is left.
  EXPECT_EQ(whole.labels, (std::vector{Label("M\x81ller; A", "Bonn")}));
  EXPECT_EQ(whole.refusals.front(),
            (ListRefusal{4, 5, "line break inside a quoted field; a label line cannot hold one"}));
}

// Columns count the quotes and separators of the file, not the text of the field: in b,"\t" the
// tab is at 4. A line break has the column after the last character, 5 for "one with its opening
// quote. A lone CR ends a line in CSV, unlike in a text list. Column 0 again marks a refusal of
// the whole record or field.
TEST(CsvList, RefusalsNameTheLineAndColumn) {
  ExpectRefusals(
      Csv(),
      {
          {"line break in a field", "a\n\"one\r\ntwo\",b\n",
           {2, 5, "line break inside a quoted field; a label line cannot hold one"}},
          {"break late in a field", "a\n\"one two\nthree\"\n",
           {2, 9, "line break inside a quoted field; a label line cannot hold one"}},
          {"second field of a record", "a\nb,\"\t\"\n",
           {2, 4, "control character U+0009 cannot be printed on a label"}},
          {"five fields", "a\nb\r\n1,2,3,4,5\r\n",
           {3, 0, "record has 5 fields; a label has at most 4 lines"}},
          {"kana on line 17", Repeat("x,y\n", 16) + "\"あ\"\n",
           {17, 2, "'あ' has no code page 437 character"}},
          {"after a lone CR", "a\rb,\"あ\"\n", {2, 4, "'あ' has no code page 437 character"}},
          {"stray quote", "a\nab\"c\n",
           {2, 3,
            "misplaced quote (a quoted field starts and ends with a quote, and a quote inside it "
            "is doubled)"}},
          {"text after the closing quote", "\"ab\"c\n",
           {1, 5,
            "misplaced quote (a quoted field starts and ends with a quote, and a quote inside it "
            "is doubled)"}},
          {"open quote at the end", "a\n\n\"b,\nc\n",
           {3, 0, "a quoted field is not closed before the end of the file"}},
          {"too long", "a," + std::string(256, 'x') + "\n",
           {1, 0, "line has 256 characters; the label is 80 columns wide"}},
      });
}

// Reading picks up at the next line after a misplaced quote, so the record d,e still becomes a
// label.
TEST(CsvList, AMisplacedQuoteRefusesItsRecordOnly) {
  const ListReading reading = Read(Csv(), "a\"b,c\nd,e\n");
  EXPECT_EQ(reading.refusal_count, 1u);
  EXPECT_EQ(reading.labels, (std::vector{Label("d", "e")}));
  // Without its header, no record can be placed.
  const ListReading headless = Read(WithLines(Csv(true), {"{b}"}), "a,\"b\"x\nd,e\n");
  EXPECT_EQ(headless.refusal_count, 1u);
  EXPECT_TRUE(headless.labels.empty());
  // The refused header is the one report; a layout error saying that column b does not exist would
  // blame the template for it.
  EXPECT_FALSE(headless.layout_error);
}

// The BOM chooses UTF-16 and its byte order without an encoding in the request. The one-byte
// encoding has no such mark and must be named.
TEST(Encodings, Utf16AndOneByteEncodingsReadAsUtf8) {
  std::string utf16le = "\xFF\xFE";
  std::string utf16be = "\xFE\xFF";
  for (char16_t unit : std::u16string(u"Name\tTown\r\nJosé\tKöln\r\n")) {
    // Low byte first, then high; the next line swaps the two. Each character here is a single
    // unit, so going by units is enough.
    utf16le += static_cast<char>(unit & 0xFF), utf16le += static_cast<char>(unit >> 8);
    utf16be += static_cast<char>(unit >> 8), utf16be += static_cast<char>(unit & 0xFF);
  }
  const std::vector<ListLabel> expected{Label("Jos\x82", "K\x94ln")};
  EXPECT_EQ(LabelsOf(Csv(true), utf16le), expected);
  EXPECT_EQ(LabelsOf(Csv(true), utf16be), expected);
  ListRequest windows = Csv(true);
  windows.encoding = "WINDOWS-1252";
  EXPECT_EQ(LabelsOf(windows, "Name;Town\r\nJos\xE9;K\xF6ln\r\n"), expected);
  // The € of WINDOWS-1252 is a character code page 437 lacks, not a bad byte.
  EXPECT_EQ(Shown(Read(windows, "x\n\x80 5\n").refusals.front()),
            (ListRefusal{2, 1, "'€' has no code page 437 character"}));
}

// A high surrogate followed by B becomes U+FFFD and B itself survives. The units D83D and DE00
// form a pair and give one character of four UTF-8 bytes.
TEST(Encodings, AUtf16UnitWithoutItsPairIsNoCharacter) {
  ListDecoder decoder;
  // The length is given because the text holds zero bytes, at which a plain literal would end.
  std::string out = decoder.Feed(std::string("\xFF\xFE" "A\0\x00\xD8" "B\0\x3D\xD8\x00\xDE", 12));
  // Half a unit: the decoder must hold it back in case its second byte comes, and Finish turns it
  // into U+FFFD.
  out += decoder.Feed(std::string("C", 1));
  out += decoder.Finish();
  EXPECT_EQ(out, "A\xEF\xBF\xBD" "B\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

// Names match without regard to case ({company} finds Company), and numbers count columns from 1,
// so {4} is Street. A line whose fields are all empty is left out and the lines below move up; the
// space left behind by an empty {Last} goes too, which makes "Cy".
TEST(Templates, FieldsByNameOrNumberAndEmptyLinesLeftOut) {
  const ListRequest request = WithLines(
      Csv(true), {"{First} {Last}", "{company}", "{4}", "{Zip} {City}"});
  const std::string list =
      "First,Last,Company,Street,Zip,City,Country\n"
      "Ann,Lee,ACME,1 Main St,12345,Springfield,US\n"
      "Bob,Ray,,2 Side Rd,54321,Shelbyville,US\n"
      "Cy,,,,,,\n";
  EXPECT_EQ(LabelsOf(request, list),
            (std::vector{Label("Ann Lee", "ACME", "1 Main St", "12345 Springfield"),
                         Label("Bob Ray", "2 Side Rd", "54321 Shelbyville"), Label("Cy")}));
  ListRequest keep = request;
  keep.keep_empty_lines = true;
  // The second label, Bob's: with keep_empty_lines his missing company holds its line.
  EXPECT_EQ(LabelsOf(keep, list)[1], Label("Bob Ray", "", "2 Side Rd", "54321 Shelbyville"));
}

// Templates lift the limit of four columns, and without a header a record may be shorter than a
// number asks for. In the record x, {6} is empty and the comma after it goes as well, leaving "x";
// "[{2}]" has nothing but an empty field and drops out with its brackets, while "fixed", which
// names no field, stays.
TEST(Templates, AnyNumberOfColumnsAndShortRecords) {
  const ListRequest request = WithLines(Csv(), {"{6}, {1}", "[{2}]", "fixed"});
  EXPECT_EQ(LabelsOf(request, "a,b,c,d,e,f,g,h\nx\n"),
            (std::vector{Label("f, a", "[b]", "fixed"), Label("x", "fixed")}));
}

TEST(Templates, ALineBreakInAFieldStartsALine) {
  const ListRequest request = WithLines(Csv(), {"{1}", "{2}", "{3}"});
  EXPECT_EQ(LabelsOf(request, "Ann,\"1 Main St\r\nApt 2\",Town\n"),
            (std::vector{Label("Ann", "1 Main St", "Apt 2", "Town")}));
  const ListReading reading = Read(request, "Ann,\"1\n2\",\"3\n4\"\n");
  EXPECT_EQ(Shown(reading.refusals),
            (std::vector<ListRefusal>{
                {2, 6, "a label has at most 4 lines (a line break in a field starts a line)"}}));
  // Without templates the field's line stays one line.
  EXPECT_EQ(Read(Csv(), "Ann,\"1\n2\"\n").refusals.front().reason,
            "line break inside a quoted field; a label line cannot hold one");
}

// Under templates an entry may have more than four lines, as its lines are fields and the
// templates decide how many are printed.
TEST(Templates, TextEntriesByLineNumber) {
  EXPECT_EQ(LabelsOf(WithLines(Text(), {"{1}", "{5} {6}"}), "a\nb\nc\nd\ne\nf\n"),
            (std::vector{Label("a", "e f")}));
}

// The place is that in the file, not on the label: Ł is the third character of the field y"Ł,
// which the template prints first, but in the file the quotes around and the doubled one put it at
// column 7.
TEST(Templates, FaultsInAFieldNameItsPlaceInTheFile) {
  const ListReading reading =
      Read(WithLines(Csv(true), {"{b} {a}"}), "a,b\nx,\"y\"\"Ł\"\n");
  EXPECT_EQ(Shown(reading.refusals),
            (std::vector<ListRefusal>{{2, 7, "'Ł' has no code page 437 character"}}));
  // The two fields fill one template line, 1 + 255 = 256 characters, so the width is that of the
  // finished line and no single column is to blame.
  const ListReading long_line =
      Read(WithLines(Csv(), {"{1}{2}"}), "x," + std::string(255, 'y') + "\n");
  EXPECT_EQ(long_line.refusals.front(),
            (ListRefusal{1, 0, "line has 256 characters; the label is 80 columns wide"}));
}

// A template that cannot be filled is a fault of the request, not of a record, so it comes as
// layout_error with no labels and no refusals beside it. With a header the columns are known, and
// {3} over two columns is an error, while without one it would be an empty field. The fixed text
// of a template must have printer characters too.
TEST(Templates, ANameNoColumnHasStopsTheReading) {
  struct Case {
    ListRequest request;
    std::string list;
    std::string error;
  };
  const Case cases[] = {
      {WithLines(Csv(true), {"{First}", "{Nmae}"}), "First,Name\nx,y\n",
       "--line '{Nmae}': no column 'Nmae'; the columns are: First, Name"},
      {WithLines(Csv(true), {"{3}"}), "a,b\nx,y\n",
       "--line '{3}': no column 3; the columns are: a, b"},
      {WithLines(Csv(), {"{First}"}), "First\nx\n",
       "--line '{First}': the columns have names only with --csv --header; number them instead "
       "({1}, {2}, ...)"},
      {WithLines(Text(), {"{First}"}), "x\n",
       "--line '{First}': the columns have names only with --csv --header; number them instead "
       "({1}, {2}, ...)"},
      {WithLines(Vcard(), {"{fn}", "{zip}"}), "BEGIN:VCARD\nEND:VCARD\n",
       "--line '{zip}': no field 'zip'; the fields are: fn, org, pobox, extended, street, "
       "locality, region, postal-code, country"},
      {WithLines(Text(), {"あ {1}"}), "x\n", "--line 'あ {1}': 'あ' has no code page 437 character"},
  };
  for (const Case& c : cases) {
    const ListReading reading = Read(c.request, c.list);
    EXPECT_EQ(reading.layout_error.value_or(""), c.error);
    EXPECT_TRUE(reading.labels.empty()) << c.error;
    // Otherwise the same mistake would be told again for each record.
    EXPECT_TRUE(reading.refusals.empty()) << c.error;
  }
}

}  // namespace
}  // namespace labels::listing

namespace labels::listing {
namespace {

// Every label and refusal as the sink gets them.
class Collecting : public ListSink {
 public:
  // Keeps copies, so what it holds stays valid after the reader is gone.
  void TakeLabel(const ListLabel& label) override { labels.push_back(label); }
  void TakeRefusal(ListRefusal refusal) override { refusals.push_back(std::move(refusal)); }
  std::vector<ListLabel> labels;
  std::vector<ListRefusal> refusals;
};

// Drives a reader as a program reading a file would: it asks stopped() before each block, so
// nothing is fed after the reader gives up, and calls Finish in either case.
Collecting ReadInBlocks(const options::ListRequest& request, std::string_view bytes, std::size_t block) {
  Collecting sink;
  const std::unique_ptr<ListReader> reader =
      MakeListReader(request, CodePageCharacters(text::CodePage::Cp437), sink);
  for (std::size_t at = 0; at < bytes.size() && !reader->stopped(); at += block) {
    reader->Feed(bytes.substr(at, block));
  }
  reader->Finish();
  return sink;
}

// A list read in blocks of any size, cut inside a line, a quoted field or
// a character, reads as the whole.
TEST(ListInBlocks, ReadsAsTheWhole) {
  options::ListRequest csv;
  csv.format = options::ListFormat::Csv;
  csv.skip_header = true;
  options::ListRequest vcard;
  vcard.format = options::ListFormat::Vcard;
  const struct {
    options::ListRequest request;
    std::string bytes;
  } cases[] = {
      {{}, "\xEF\xBB\xBFJos\xC3\xA9\r\nM\xC3\xBCller St\r\n\r\nB\nC\n\n\nD\n1\n2\n3\n4\n5\n"},
      {csv, "Name,Street\r\n\"A, \"\"B\"\"\",x\r\n,,\r\n\"open\nline\",y\r\nZ,\xE2\x82\xAC\n"},
      {vcard, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\n Lee\r\nADR:;;1 Road;Town;;99;\r\nEND:VCARD\r\n"},
  };
  // The whole text in one block is the standard for its parts; blocks of one byte cut at each
  // possible place. The kinds are compared along with line, column and reason, as Shown is not
  // used here.
  for (const auto& c : cases) {
    const Collecting whole = ReadInBlocks(c.request, c.bytes, c.bytes.size());
    for (std::size_t block : {1, 2, 3, 5, 8, 13}) {
      const Collecting parts = ReadInBlocks(c.request, c.bytes, block);
      EXPECT_EQ(parts.labels, whole.labels) << "blocks of " << block;
      EXPECT_EQ(parts.refusals, whole.refusals) << "blocks of " << block;
    }
  }
}

// A file with a line no list has (one that is not text, /dev/zero) is
// refused where that line starts, and nothing past it is read.
TEST(ListInBlocks, ALineLongerThanAnyListStopsTheReading) {
  // One byte over the limit, so the line is refused for its length. The zeros would also be
  // control characters, but the single refusal shows that they are not reported as such.
  const std::string bytes = "A\n\nB\n" + std::string(kLongestListLineBytes + 1, '\0');
  const Collecting read = ReadInBlocks({}, bytes, 4096);
  ASSERT_EQ(read.refusals.size(), 1u);
  // The long line begins after A, an empty line and B.
  EXPECT_EQ(read.refusals.front().line, 4u);
  EXPECT_EQ(read.refusals.front().reason, "line is longer than 65536 bytes: this is no list of labels");
  // A line of exactly 65536 bytes is read to its end; it is still refused as wider than the label,
  // which is why the reason is searched and not the absence of a refusal.
  const std::string just_fits = "A\n" + std::string(kLongestListLineBytes, 'x') + "\n";
  EXPECT_EQ(ReadInBlocks({}, just_fits, 4096).refusals.front().reason.find("no list"), std::string::npos);
}

}  // namespace
}  // namespace labels::listing
