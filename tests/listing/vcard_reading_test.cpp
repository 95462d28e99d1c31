/*
 * Feeds vCard text to ReadList and compares what comes back: the labels, the names of cards that
 * gave none, or the first refusal with its line and column. ReadCards builds the request and Label
 * the expected value. Expected labels are code page 437 bytes, whatever encoding the card used.
 */
#include <gtest/gtest.h>

#include "listing/list_reading.h"

namespace labels::listing {
namespace {

// Lines left out become empty strings, so comparing whole labels also proves that the unused lines
// stayed empty.
ListLabel Label(std::string a, std::string b = "", std::string c = "", std::string d = "") {
  return ListLabel{{std::move(a), std::move(b), std::move(c), std::move(d)}};
}

ListReading ReadCards(std::string_view cards, std::vector<std::string> lines = {}) {
  options::ListRequest request;
  request.format = options::ListFormat::Vcard;
  request.lines = std::move(lines);
  return ReadList(request, CodePageCharacters(text::CodePage::Cp437), cards);
}

TEST(Vcard, TheThreeVersions) {
  const std::string cards =
      // 2.1: quoted-printable over a soft line break, a charset, bare parameters
      "BEGIN:VCARD\r\n"
      "VERSION:2.1\r\n"
      "N:M\xC3\xBCller;Hans\r\n"
      "ADR;WORK;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:;;Stra=DFe 5;M=FCnchen;;=\r\n"
      "80331;Deutschland\r\n"
      "END:VCARD\r\n"
      // 3.0: a folded line, escapes, a group, the preferred of two addresses
      "BEGIN:VCARD\r\n"
      "VERSION:3.0\r\n"
      "FN:Smith\\, John\r\n"
      "item1.ADR;TYPE=home:;;1 Old Rd;Leeds;;LS1 1AA;UK\r\n"
      "ADR;TYPE=work,pref:;;12 \"New\" Road\\; Unit 4;Lon\r\n"
      " don;;SW1A 1AA;UK\r\n"
      "END:VCARD\r\n"
      // 4.0: PREF by number, UTF-8
      "BEGIN:VCARD\n"
      "VERSION:4.0\n"
      "FN:José Ñúñez\n"
      "ADR;PREF=2:;;Calle 1;Madrid;;28001;España\n"
      "ADR;PREF=1;TYPE=home:;;Calle 2;Sevilla;;41001;España\n"
      "END:VCARD\n";
  const ListReading reading = ReadCards(cards);
  // The message is evaluated only when the check fails, so front() is not called on the empty list
  // of a passing run.
  EXPECT_EQ(reading.refusal_count, 0u) << reading.refusals.front().reason;
  // Literals are split where the next letter is also a hex digit: \xE1 followed directly by e
  // would be read as one longer escape. In the second card the fold drops the line break and one
  // space, so "Lon" and "don" join as London. In the third, PREF=1 wins although it comes after
  // PREF=2.
  EXPECT_EQ(reading.labels,
            (std::vector{Label("Hans M\x81ller", "Stra\xE1" "e 5", "80331 M\x81nchen", "Deutschland"),
                         Label("Smith, John", "12 \"New\" Road; Unit 4", "SW1A 1AA London", "UK"),
                         Label("Jos\x82 \xA5\xA3\xA4" "ez", "Calle 2", "41001 Sevilla",
                               "Espa\xA4" "a")}));
}

TEST(Vcard, CardsWithoutAnAddressAreNamedNotPrinted) {
  const ListReading reading = ReadCards(
      "BEGIN:VCARD\nVERSION:3.0\nFN:Ann\nTEL:123\nEND:VCARD\n"
      "BEGIN:VCARD\nVERSION:3.0\nFN:Bob\nADR:;;;;;;\nEND:VCARD\n"
      "BEGIN:VCARD\nVERSION:3.0\nN:Lee;Cy\nADR:;;1 Main St;Town;;;\nEND:VCARD\n"
      "BEGIN:VCARD\nVERSION:3.0\nEND:VCARD\n");
  EXPECT_EQ(reading.labels, (std::vector{Label("Cy Lee", "1 Main St", "Town")}));
  // An ADR with nothing but empty components counts as no address, hence Bob. The last card has no
  // name either, so it is named by its BEGIN line: three cards of five lines come before it, which
  // makes 16.
  EXPECT_EQ(reading.counts.without_address,
            (std::vector<std::string>{"Ann", "Bob", "the card on line 16"}));
}

TEST(Vcard, TemplatesUseTheFieldNames) {
  // Field names match in either case, and {org} gives only the first component of ORG.
  const ListReading reading = ReadCards(
      "BEGIN:VCARD\nFN:Ann\nORG:ACME;Sales\nADR:PO 7;Floor 2;1 Main St;Town;ST;12345;US\nEND:VCARD\n",
      {"{FN}, {org}", "{pobox} {extended}", "{street}", "{locality} {region} {postal-code}"});
  EXPECT_EQ(reading.labels,
            (std::vector{Label("Ann, ACME", "PO 7 Floor 2", "1 Main St", "Town ST 12345")}));
}

TEST(Vcard, AStreetOfTwoLinesIsTwoLinesOfTheLabel) {
  const ListReading reading =
      ReadCards("BEGIN:VCARD\nFN:Ann\nADR:;;1 Main St\\nApt 2;Town;;;\nEND:VCARD\n");
  EXPECT_EQ(reading.labels, (std::vector{Label("Ann", "1 Main St", "Apt 2", "Town")}));
}

TEST(Vcard, RefusalsNameTheLineAndColumn) {
  struct Case {
    const char* name;
    std::string cards;
    ListRefusal refusal;
  };
  // Columns count characters of the line as it stands in the file, including the blank that marks
  // a fold: in "  St Łódź" the Ł is the sixth. In the street case A, 1, 2 and 3 fill four lines,
  // so the refusal points at Z, which would start a fifth.
  const Case cases[] = {
      {"no code page character", "BEGIN:VCARD\nFN:Ann\nADR:;;1 Łódź St;;;;\nEND:VCARD\n",
       {3, 9, "'Ł' has no code page 437 character"}},
      {"after a fold", "BEGIN:VCARD\nFN:Ann\nADR:;;1 Main\n  St Łódź;;;;\nEND:VCARD\n",
       {4, 6, "'Ł' has no code page 437 character"}},
      {"a street of too many lines", "BEGIN:VCARD\nFN:A\nADR:;;1\\n2\\n3;;;;Z\nEND:VCARD\n",
       {3, 18, "a label has at most 4 lines (a line break in a field starts a line)"}},
      {"not closed", "BEGIN:VCARD\nFN:Ann\n", {1, 0, "a card is not closed (END:VCARD) before the end of the file"}},
      {"outside a card", "FN:Ann\n", {1, 1, "text outside a card (BEGIN:VCARD ... END:VCARD)"}},
  };
  for (const Case& c : cases) {
    const ListReading reading = ReadCards(c.cards);
    ASSERT_FALSE(reading.refusals.empty()) << c.name;
    EXPECT_EQ(reading.refusals.front().reason, c.refusal.reason);
    EXPECT_EQ(reading.refusals.front().line, c.refusal.line);
    EXPECT_EQ(reading.refusals.front().column, c.refusal.column) << c.name << ": " << reading.refusals.front().line
                                                   << ":" << reading.refusals.front().column << ": "
                                                   << reading.refusals.front().reason;
  }
}

}  // namespace
}  // namespace labels::listing
