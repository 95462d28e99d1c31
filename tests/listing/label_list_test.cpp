#include "listing/label_list.h"

#include <gtest/gtest.h>

#include "listing/line_conversion.h"

namespace labels::listing {
namespace {

ListLabel Label(std::string a, std::string b = "", std::string c = "", std::string d = "") {
  return ListLabel{{std::move(a), std::move(b), std::move(c), std::move(d)}};
}

std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct ConversionCase {
  const char* name;
  std::string utf8;
  std::string bytes;   // when accepted
  std::string reason;  // when refused
  text::CodePage code_page = text::CodePage::Cp437;
};

// The letters code page 437 lacks reach a printer set to another table as
// that table's bytes; what the table lacks is named with its number.
TEST(ConvertLine, CharactersBecomeTheirCodePageBytes) {
  using text::CodePage;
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
      {"850: Danish", "Søren Ærø, Ølby", "S\x9Bren \x92r\x9B, \x9Dlby", "", CodePage::Cp850},
      {"850: Portuguese", "São João", "S\xC6o Jo\xC6o", "", CodePage::Cp850},
      {"850: Icelandic", "Þórður", "\xE8\xA2r\xD0ur", "", CodePage::Cp850},
      {"850: no euro", "5 €", "", "'€' has no code page 850 character", CodePage::Cp850},
      {"858: the euro", "5 €", "5 \xD5", "", CodePage::Cp858},
      {"858: as 850", "Søren", "S\x9Bren", "", CodePage::Cp858},
      {"852: Polish", "Łódź", "\x9D\xA2" "d\xAB", "", CodePage::Cp852},
      {"852: Czech", "Dvořák", "Dvo\xFD\xA0k", "", CodePage::Cp852},
      {"866: Russian", "Москва", "\x8C\xAE\xE1\xAA\xA2\xA0", "", CodePage::Cp866},
      {"866: no control glyphs", "☺", "", "'☺' has no code page 866 character", CodePage::Cp866},
      {"437: no o with stroke", "Søren", "", "'ø' has no code page 437 character"},
  };
  for (const ConversionCase& c : cases) {
    const ConvertedLine line = ConvertLine(c.utf8, c.code_page);
    if (c.reason.empty()) {
      EXPECT_FALSE(line.fault) << c.name << ": " << line.fault->reason;
      EXPECT_EQ(line.bytes, c.bytes) << c.name;
    } else {
      ASSERT_TRUE(line.fault) << c.name;
      EXPECT_EQ(line.fault->reason, c.reason) << c.name;
    }
  }
}

TEST(ConvertLine, MultiByteCharactersCountOnceTowardTheLimit) {
  std::string line;
  for (int i = 0; i < 255; ++i) line += "é";
  EXPECT_FALSE(ConvertLine(line).fault);
  EXPECT_TRUE(ConvertLine(line + "é").fault);
}

TEST(ConvertLine, FaultOffsetPointsAtTheCharacter) {
  EXPECT_EQ(ConvertLine("ab\tc").fault->offset, 2u);
  EXPECT_EQ(ConvertLine("éé\xff").fault->offset, 4u);
}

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

}  // namespace
}  // namespace labels::listing
