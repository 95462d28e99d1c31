/*
 * Checks the reading of label lists at three depths. ConvertLine turns one UTF-8 line into code
 * page 437 bytes or a fault with a byte offset; ReadTextList and ReadCsvList turn a whole list
 * into labels or one refusal with its line; a ListParser does the same from blocks. The parser
 * hands labels to a callback while Feed runs, Feed returns false once it wants no more, and End
 * must follow to learn of a refusal.
 */
#include "listing/label_list.h"

#include <gtest/gtest.h>

#include "listing/line_conversion.h"

namespace labels::listing {
namespace {

// Lines not given are empty strings, so comparing with an expected label also proves that nothing
// landed in the lines after the text.
ListLabel Label(std::string a, std::string b = "", std::string c = "", std::string d = "") {
  return ListLabel{{std::move(a), std::move(b), std::move(c), std::move(d)}};
}

std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// An empty reason marks an accepted line, and then cp437 is compared; otherwise the reason is
// compared and cp437 is ignored. A new row fills one of the two.
struct ConversionCase {
  const char* name;
  std::string utf8;
  std::string cp437;  // when accepted
  std::string reason;  // when refused
};

TEST(ConvertLine, CharactersBecomeTheirCodePage437Bytes) {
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
      {"longest line", std::string(255, 'x'), std::string(255, 'x'), ""},
      {"too long", std::string(256, 'x'), "",
       "line has 256 characters; a label line holds at most 255"},
  };
  for (const ConversionCase& c : cases) {
    const ConvertedLine line = ConvertLine(c.utf8);
    if (c.reason.empty()) {
      // The streamed part is evaluated only when the expectation fails, that is when there is a
      // fault to read.
      EXPECT_FALSE(line.fault) << c.name << ": " << line.fault->reason;
      EXPECT_EQ(line.bytes, c.cp437) << c.name;
    } else {
      // ASSERT, not EXPECT: the next line reads through the optional.
      ASSERT_TRUE(line.fault) << c.name;
      EXPECT_EQ(line.fault->reason, c.reason) << c.name;
    }
  }
}

// 255 times é is 510 bytes but 255 characters, which still fits; one more makes 256 and is
// refused. A limit counted in bytes would fail the first expectation.
TEST(ConvertLine, MultiByteCharactersCountOnceTowardTheLimit) {
  std::string line;
  for (int i = 0; i < 255; ++i) line += "é";
  EXPECT_FALSE(ConvertLine(line).fault);
  EXPECT_TRUE(ConvertLine(line + "é").fault);
}

// The offset counts bytes from 0, not characters: the tab in "ab\tc" is at 2, and the bad byte
// after two é of two bytes each is at 4, not 2.
TEST(ConvertLine, FaultOffsetPointsAtTheCharacter) {
  EXPECT_EQ(ConvertLine("ab\tc").fault->offset, 2u);
  EXPECT_EQ(ConvertLine("éé\xff").fault->offset, 4u);
}

// One list with the edge cases of splitting together: a BOM and empty lines before the first
// entry, CRLF beside LF, two blank lines in a row, and a last line without an end. The line of
// blanks and a tab separates entries although a tab within text is refused. Spaces around text are
// kept, and commas and quotes mean nothing in a text list.
TEST(TextList, EntriesBetweenEmptyAndBlankOnlyLines) {
  const ListReading reading = ReadTextList(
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
      "last, no line end");
  ASSERT_FALSE(reading.refusal) << reading.refusal->reason;
  const std::vector<ListLabel> expected{
      Label("ACME Ltd", "  12 High Street  "),
      Label("Jos\x82 M\x81ller", "a,b \"c\"", "3", "4"),
      Label("last, no line end"),
  };
  EXPECT_EQ(reading.labels, expected);
}

// An empty list is no refusal: the caller gets zero labels and no reason, also when the file holds
// just a BOM or blank lines.
TEST(TextList, EmptyFileHasNoLabels) {
  for (const char* text : {"", "\n\n", "\xEF\xBB\xBF", "  \n\t\n"}) {
    const ListReading reading = ReadTextList(text);
    EXPECT_FALSE(reading.refusal);
    EXPECT_TRUE(reading.labels.empty()) << text;
  }
}

struct RefusalCase {
  const char* name;
  std::string text;
  // Counted from 1 over the lines of the file, empty ones included.
  std::size_t line;
  std::string reason;
};

TEST(TextList, RefusalsNameTheLine) {
  const RefusalCase cases[] = {
      {"fifth line", "a\n\nb\nc\nd\ne\nf\n", 7,
       "a label has at most 4 lines (an empty line ends a label)"},
      {"kana", "a\n\nb\nTokyo あ\n", 4, "'あ' has no code page 437 character"},
      {"lone CR", "a\rb\n", 1, "control character U+000D cannot be printed on a label"},
      {"CR at the very end", "a\r", 1, "control character U+000D cannot be printed on a label"},
      {"latin-1", "ok\n\nJos\xE9\n", 3, "byte 0xE9 is not valid UTF-8"},
      {"a second BOM", "a\n\n\xEF\xBB\xBF" "b\n", 3, "U+FEFF has no code page 437 character"},
      {"form feed", "a\n\f\nb", 2, "control character U+000C cannot be printed on a label"},
      {"too long", "a\n" + std::string(300, 'x') + "\n", 2,
       "line has 300 characters; a label line holds at most 255"},
  };
  for (const RefusalCase& c : cases) {
    const ListReading reading = ReadTextList(c.text);
    ASSERT_TRUE(reading.refusal) << c.name;
    EXPECT_EQ(reading.refusal->line, c.line) << c.name;
    EXPECT_EQ(reading.refusal->reason, c.reason) << c.name;
  }
}

// An empty line between records gives no label, while a record of one quoted empty field gives an
// empty label. Spaces beside a comma belong to the field, a doubled quote gives one quote, and the
// last record needs no line end.
TEST(CsvList, QuotesCommasAndLineEnds) {
  const ListReading reading = ReadCsvList(
      "\xEF\xBB\xBF"
      "name,street,town\r\n"
      "\"Smith, John\",\"12 \"\"Old\"\" Road\",London\r\n"
      "\r\n"
      "Émile, 4 rue Haute ,,Paris\n"
      "\"\"\n"
      "one",
      /*skip_header=*/true);
  ASSERT_FALSE(reading.refusal) << reading.refusal->line << ": " << reading.refusal->reason;
  const std::vector<ListLabel> expected{
      Label("Smith, John", "12 \"Old\" Road", "London"),
      Label("\x90mile", " 4 rue Haute ", "", "Paris"),
      Label(""),
      Label("one"),
  };
  EXPECT_EQ(reading.labels, expected);
}

TEST(CsvList, HeaderIsALabelUnlessSkipped) {
  // The parentheses around the vector keep the macro from splitting its arguments at the comma
  // between the labels.
  EXPECT_EQ(ReadCsvList("a,b\nc\n", false).labels, (std::vector{Label("a", "b"), Label("c")}));
  EXPECT_EQ(ReadCsvList("a,b\nc\n", true).labels, (std::vector{Label("c")}));
  // A header is not printed, so nothing in it is refused.
  EXPECT_FALSE(ReadCsvList("Name,あ,b,c,d,e\nx\n", true).refusal);
}

TEST(CsvList, RefusalsNameTheLine) {
  const RefusalCase cases[] = {
      {"line break in a field", "a\n\"one\r\ntwo\",b\n", 2,
       "line break inside a quoted field; a label line cannot hold one"},
      {"break late in a field", "a\n\"one two\nthree\"\n", 2,
       "line break inside a quoted field; a label line cannot hold one"},
      {"second field of a record", "a\nb,\"\t\"\n", 2,
       "control character U+0009 cannot be printed on a label"},
      {"five fields", "a\nb\r\n1,2,3,4,5\r\n", 3, "record has 5 fields; a label has at most 4 lines"},
      {"kana on line 17", Repeat("x,y\n", 16) + "\"あ\"\n", 17,
       "'あ' has no code page 437 character"},
      {"stray quote", "a\nab\"c\n", 2,
       "misplaced quote (a quoted field starts and ends with a quote, and a quote inside it is "
       "doubled)"},
      {"text after the closing quote", "\"ab\"c\n", 1,
       "misplaced quote (a quoted field starts and ends with a quote, and a quote inside it is "
       "doubled)"},
      {"open quote at the end", "a\n\n\"b,\nc\n", 3,
       "a quoted field is not closed before the end of the file"},
      {"too long", "a," + std::string(256, 'x') + "\n", 1,
       "line has 256 characters; a label line holds at most 255"},
  };
  for (const RefusalCase& c : cases) {
    const ListReading reading = ReadCsvList(c.text, false);
    ASSERT_TRUE(reading.refusal) << c.name;
    EXPECT_EQ(reading.refusal->line, c.line) << c.name;
    EXPECT_EQ(reading.refusal->reason, c.reason) << c.name;
  }
}

// A list fed in blocks reads as the whole: the same labels or the same
// refusal wherever the blocks split it (inside a BOM, between CR and LF).
ListReading ReadInBlocks(options::ListFormat format, std::string_view bytes, std::size_t split) {
  ListReading reading;
  // The callback refers to reading, which is declared before the parser and so outlives it.
  const std::unique_ptr<ListParser> parser = MakeListParser(
      format, false, [&](ListLabel&& label) { reading.labels.push_back(std::move(label)); });
  // Feeding stops at the first false, as a reader of a file would do, so bytes past a refusal stay
  // unread.
  bool going = true;
  for (std::size_t at = 0; at < bytes.size() && going; at += split) {
    // substr cuts the last block short when split does not divide the size.
    going = parser->Feed(bytes.substr(at, split));
  }
  // Needed after an early stop as well as after the last byte: End tells the refusal, and an entry
  // without a final line end is not complete before it.
  reading.refusal = parser->End();
  return reading;
}

// Every split size from one byte up to one less than the text is tried, so each pair of
// neighbouring bytes is parted at least once, by the size of 1. The reading in one block is the
// standard, which leaves the rows without expected labels to keep up to date.
TEST(ListParser, BlocksReadAsTheWhole) {
  const struct {
    options::ListFormat format;
    std::string text;
  } cases[] = {
      {options::ListFormat::Text, "\xEF\xBB\xBF" "a\r\nb\r\n\r\nJos\xC3\xA9\r\n  \nc"},
      {options::ListFormat::Text, "a\n\nb\nc\nd\ne\nf\n"},
      {options::ListFormat::Text, "a\n\n\nb\rc\n"},
      {options::ListFormat::Csv, "\xEF\xBB\xBF" "a,b\r\n\"x,\"\"y\"\"\"\r\rc\r\n\r\nd"},
      {options::ListFormat::Csv, "a\r\nb\r\r\n1,2,3,4,5\r\n"},
      {options::ListFormat::Csv, "a\r\n\r\n\"one\rtwo\"\n"},
      // Too long to read to its end: judged by its start, a bad byte further on unseen.
      {options::ListFormat::Text, "a\n" + std::string(1100, 'x') + "\x01\n"},
      {options::ListFormat::Text, "a\n" + std::string(1100, ' ') + "\x01\n"},
      {options::ListFormat::Csv, "a\n" + std::string(1100, 'x') + "\x01\n"},
  };
  for (const auto& c : cases) {
    const ListReading whole = ReadInBlocks(c.format, c.text, c.text.size());
    for (std::size_t split = 1; split < c.text.size(); ++split) {
      const ListReading blocks = ReadInBlocks(c.format, c.text, split);
      EXPECT_EQ(blocks.labels, whole.labels) << ::testing::PrintToString(c.text) << " by " << split;
      // ASSERT because both refusals are read below; with one missing, the comparison would go
      // through an empty optional.
      ASSERT_EQ(blocks.refusal.has_value(), whole.refusal.has_value()) << split;
      if (!whole.refusal) continue;
      EXPECT_EQ(blocks.refusal->line, whole.refusal->line) << ::testing::PrintToString(c.text);
      EXPECT_EQ(blocks.refusal->reason, whole.refusal->reason);
    }
  }
}

// Bytes that never end a line (/dev/zero as the list) are refused within
// the longest line a label can take, not read to their end.
TEST(ListParser, ALineThatNeverEndsIsRefusedEarly) {
  // Counts labels for the parsers of this whole test; all their callbacks refer to it.
  int labels = 0;
  const std::unique_ptr<ListParser> parser =
      MakeListParser(options::ListFormat::Text, false, [&](ListLabel&&) { ++labels; });
  const std::string zeros(512, '\0');
  // Counts the blocks accepted before the false. The bound of 100 ends the loop if the parser were
  // to accept endless input.
  int blocks = 0;
  while (parser->Feed(zeros) && blocks < 100) ++blocks;
  // At most two blocks of 512 bytes may pass, so the refusal comes by the third: 255 characters of
  // at most 4 bytes are 1020 bytes, which two blocks already cover.
  EXPECT_LT(blocks, 3);
  const std::optional<ListRefusal> refusal = parser->End();
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->line, 1u);
  EXPECT_EQ(labels, 0);
  // The same for a CSV field.
  const std::unique_ptr<ListParser> csv =
      MakeListParser(options::ListFormat::Csv, false, [&](ListLabel&&) { ++labels; });
  EXPECT_TRUE(csv->Feed("a\n\"b\nc"));
  blocks = 0;
  while (csv->Feed(std::string(512, 'x')) && blocks < 100) ++blocks;
  EXPECT_LT(blocks, 3);
  const std::optional<ListRefusal> long_field = csv->End();
  ASSERT_TRUE(long_field);
  EXPECT_EQ(long_field->line, 2u);
  // The line break found first is the reason, not the length that ended the reading.
  EXPECT_EQ(long_field->reason, "line break inside a quoted field; a label line cannot hold one");
  // A long blank run is still only a blank line, and too long before text.
  for (const std::string end : {"\nb\n", "x\n"}) {
    // Set back for each ending, since both passes count into the same variable.
    labels = 0;
    const std::unique_ptr<ListParser> blank =
        MakeListParser(options::ListFormat::Text, false, [&](ListLabel&&) { ++labels; });
    EXPECT_TRUE(blank->Feed("a\n"));
    // 5000 blanks go through although far fewer other bytes are refused: until something else
    // follows, the run may still be a blank line.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(blank->Feed(std::string(500, ' ')));
    // The result is not looked at, because the two endings differ in it; End decides below.
    blank->Feed(end);
    const std::optional<ListRefusal> ended = blank->End();
    if (end == "x\n") {
      ASSERT_TRUE(ended);
      EXPECT_EQ(ended->line, 2u);
      // The entry that began with "a" was still open when its second line was refused, so not even
      // its first line went out.
      EXPECT_EQ(labels, 0) << "refused before its label ends";
    } else {
      EXPECT_FALSE(ended);
      // The blank run ended an entry, leaving "a" and "b" as separate labels.
      EXPECT_EQ(labels, 2);
    }
  }
}

}  // namespace
}  // namespace labels::listing
