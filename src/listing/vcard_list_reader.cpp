/*
 * Turns the UTF-8 text of a vCard file into label records and hands them to a RecordTarget while
 * the text is still coming in. Bytes collect in a physical line, physical lines join into a
 * logical line, and a finished logical line becomes a Property that opens, fills or closes the
 * current card. The latest logical line is held back, because only the line after it shows whether
 * it goes on; Finish has to follow the last Feed to release it. Bytes carry their position in the
 * file through unfolding, decoding and splitting.
 */
#include <algorithm>
#include <array>
#include <utility>
#include <cctype>
#include <limits>
#include <map>

#include "listing/list_decoder.h"
#include "listing/record_reader.h"
#include "text/one_byte_encoding.h"

namespace labels::listing {

namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';

// The parts of ADR, in their order there.
constexpr std::size_t kAddressParts = 7;
enum FieldIndex : std::size_t {
  kFn,
  kOrg,
  kFirstAddressPart,  // pobox, extended, street, locality, region, postal-code, country
  kFieldCount = kFirstAddressPart + kAddressParts,
};

constexpr std::size_t kNotPreferred = std::numeric_limits<std::size_t>::max();

std::string Upper(std::string_view text) {
  std::string upper;
  for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A property's parameters, as far as a label needs them.
struct Parameters {
  bool quoted_printable = false;
  std::string charset;
  std::size_t preference = kNotPreferred;
};

void TakeTypes(std::string_view types, Parameters& parameters) {
  // The min turns npos into the size; without it, end + 1 would wrap to 0 and the loop would not
  // end. For "home,pref" end is 4 and then 9, and start = 10 stops the loop.
  for (std::size_t start = 0; start <= types.size();) {
    const std::size_t end = std::min(types.find(',', start), types.size());
    if (Upper(types.substr(start, end - start)) == "PREF") parameters.preference = 1;
    start = end + 1;
  }
}

void TakeParameter(std::string_view text, Parameters& parameters) {
  const std::size_t equals = text.find('=');
  const std::string key = Upper(text.substr(0, equals));
  std::string value(equals == std::string_view::npos ? "" : text.substr(equals + 1));
  value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
  if (equals == std::string_view::npos) {
    // vCard 2.1 writes a parameter's value alone: HOME, PREF, QUOTED-PRINTABLE.
    if (key == "QUOTED-PRINTABLE") parameters.quoted_printable = true;
    if (key == "PREF") parameters.preference = 1;
  } else if (key == "ENCODING") {
    parameters.quoted_printable = Upper(value) == "QUOTED-PRINTABLE";
  } else if (key == "CHARSET") {
    parameters.charset = Upper(value);
  } else if (key == "TYPE") {
    TakeTypes(value, parameters);
  } else if (key == "PREF") {
    // Nine digits at most are read, so stoul cannot overflow; a rank that is missing or does not
    // begin with a digit counts as 1.
    const std::size_t rank = value.empty() || !std::isdigit(static_cast<unsigned char>(value[0]))
                                 ? 1
                                 : std::stoul(value.substr(0, 9));
    parameters.preference = std::min(parameters.preference, rank);
  }
}

// A logical line: the name and parameters, and the value with where each
// of its bytes stands in the file.
struct Property {
  std::string name;
  Parameters parameters;
  Field value;
};

// A colon inside double quotes does not end the head; without one outside them the whole line is
// head and the value stays empty. In "item1.ADR;TYPE=home:;;Main St" the head is 19 bytes with its
// first ';' at 9: the name becomes "ADR", and the parameter loop runs once, on the 9 bytes
// "TYPE=home".
Property ParseProperty(const Field& line) {
  Property property;
  bool quoted = false;
  std::size_t colon = line.text.size();
  for (std::size_t i = 0; i < line.text.size(); ++i) {
    if (line.text[i] == '"') quoted = !quoted;
    if (line.text[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  const std::string_view head = std::string_view(line.text).substr(0, colon);
  std::size_t semicolon = std::min(head.find(';'), head.size());
  std::string_view name = head.substr(0, semicolon);
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) {
    name.remove_prefix(dot + 1);  // a group's prefix
  }
  property.name = Upper(name);
  while (semicolon < head.size()) {
    const std::size_t next = std::min(head.find(';', semicolon + 1), head.size());
    TakeParameter(head.substr(semicolon + 1, next - semicolon - 1), property.parameters);
    semicolon = next;
  }
  for (std::size_t i = colon + 1; i < line.text.size(); ++i) {
    property.value.Append(line.text[i], line.at[i]);
  }
  return property;
}

// A decoded byte takes the position of its '='; an '=' without two hex digits after it stays as
// text. "=C3=A9" gives 12 * 16 + 3 = 195 and 10 * 16 + 9 = 169, the two bytes of é in UTF-8.
Field DecodedQuotedPrintable(const Field& value) {
  Field decoded;
  for (std::size_t i = 0; i < value.text.size(); ++i) {
    const char c = value.text[i];
    if (c == '=' && i + 2 < value.text.size() && HexValue(value.text[i + 1]) >= 0 &&
        HexValue(value.text[i + 2]) >= 0) {
      const int byte = HexValue(value.text[i + 1]) * 16 + HexValue(value.text[i + 2]);
      decoded.Append(static_cast<char>(byte), value.at[i]);
      i += 2;
    } else {
      decoded.Append(c, value.at[i]);
    }
  }
  return decoded;
}

// The one-byte charsets the cards name, each table made once.
class Charsets {
 public:
  // Bytes of a one-byte charset as UTF-8; UTF-8 and unknown ones as they are.
  Field InUtf8(Field value, const std::string& charset) {
    if (charset.empty() || charset == "UTF-8") return value;
    // The name is already in capitals from TakeParameter, so spellings that differ in case share
    // an entry. An unknown name is kept as an empty optional and is not looked up again.
    auto found = tables_.find(charset);
    if (found == tables_.end()) {
      found = tables_.emplace(charset, text::OneByteEncoding::Named(charset)).first;
    }
    const std::optional<text::OneByteEncoding>& encoding = found->second;
    if (!encoding) return value;
    Field converted;
    for (std::size_t i = 0; i < value.text.size(); ++i) {
      std::string utf8;
      AppendUtf8(encoding->CodePoint(static_cast<std::uint8_t>(value.text[i])).value_or(0xFFFD),
                 utf8);
      // One byte can become several, and they all take its position: 0xE9, where the charset has é
      // there, becomes 0xC3 0xA9. A byte without a character becomes U+FFFD.
      for (char c : utf8) converted.Append(c, value.at[i]);
    }
    return converted;
  }

 private:
  std::map<std::string, std::optional<text::OneByteEncoding>> tables_;
};

// The value's parts between unescaped semicolons, unescaped.
std::vector<Field> Parts(const Field& value) {
  // There is at least one part, so callers may take front() even of an empty value. "a\;b;c" gives
  // "a;b" and "c".
  std::vector<Field> parts(1);
  for (std::size_t i = 0; i < value.text.size(); ++i) {
    const char c = value.text[i];
    if (c == ';') {
      parts.emplace_back();
    } else if (c == '\\' && i + 1 < value.text.size()) {
      const char next = value.text[++i];
      parts.back().Append(next == 'n' || next == 'N' ? kLineFeed : next, value.at[i - 1]);
    } else {
      parts.back().Append(c, value.at[i]);
    }
  }
  return parts;
}

std::string Joined(std::string_view a, std::string_view b) {
  if (IsBlank(a)) return std::string(b);
  if (IsBlank(b)) return std::string(a);
  return std::string(a) + " " + std::string(b);
}

struct Card {
  Position start;
  Field fn;
  std::string name_from_n;
  Field org;
  std::array<Field, kAddressParts> address;
  std::size_t address_preference = kNotPreferred;
  // Tells a card without an address from one whose address has no preference; address_preference
  // is kNotPreferred in both.
  bool has_address = false;
};

class VcardReader : public RecordReader {
 public:
  explicit VcardReader(RecordTarget& target) : target_(target) {}

  // The text may be cut anywhere, even within a line, since the line so far waits in physical_
  // between calls.
  void Feed(std::string_view utf8) override {
    for (char c : utf8) {
      const Position at = counter_.Take(c);
      if (c == kLineFeed) {
        EndPhysicalLine();
      } else {
        physical_.Append(c, at);
      }
    }
  }

  void Finish() override {
    // A last line without a line feed is still in physical_, and it may be the END:VCARD. Both
    // lines are therefore ended before the test for an open card.
    if (!physical_.text.empty()) EndPhysicalLine();
    EndLogicalLine();
    if (card_) {
      target_.TakeRefusal({card_->start.line, 0,
                           "a card is not closed (END:VCARD) before the end of the file"});
      card_.reset();
    }
  }

 private:
  void EndPhysicalLine() {
    Field line = std::exchange(physical_, {});
    if (!line.text.empty() && line.text.back() == kCarriageReturn) {
      line.text.pop_back();
      line.at.pop_back();
    }
    const bool folded = !line.text.empty() && (line.text[0] == ' ' || line.text[0] == '\t');
    if (folded && !logical_.text.empty()) {
      for (std::size_t i = 1; i < line.text.size(); ++i) logical_.Append(line.text[i], line.at[i]);
      return;
    }
    if (SoftLineBreakEnds(logical_)) {
      logical_.text.pop_back();
      logical_.at.pop_back();
      for (std::size_t i = 0; i < line.text.size(); ++i) logical_.Append(line.text[i], line.at[i]);
      return;
    }
    // The new line continues nothing, so the one held back is complete and is handled before its
    // place is taken.
    EndLogicalLine();
    logical_ = std::move(line);
  }

  // A quoted-printable value of vCard 2.1 goes on past a line ending in '='.
  static bool SoftLineBreakEnds(const Field& line) {
    if (line.text.empty() || line.text.back() != '=') return false;
    const std::string head = Upper(line.text.substr(0, line.text.find(':')));
    return head.find("QUOTED-PRINTABLE") != std::string::npos;
  }

  void EndLogicalLine() {
    const Field line = std::exchange(logical_, {});
    if (IsBlank(line.text)) return;
    Property property = ParseProperty(line);
    const std::string value = Upper(property.value.text);
    const Position start = line.at.front();
    // BEGIN comes first because it alone is valid outside a card. The test for a missing card
    // follows, so that EndCard and TakeProperty can dereference card_; a stray END:VCARD is
    // refused there.
    if (property.name == "BEGIN" && value == "VCARD") {
      if (card_) {
        target_.TakeRefusal({start.line, 0, "BEGIN:VCARD inside a card that is not closed"});
      }
      card_ = Card{start, {}, {}, {}, {}, kNotPreferred, false};
    } else if (!card_) {
      target_.TakeRefusal({start.line, start.column,
                           "text outside a card (BEGIN:VCARD ... END:VCARD)"});
    } else if (property.name == "END" && value == "VCARD") {
      EndCard();
    } else {
      TakeProperty(std::move(property));
    }
  }

  void TakeProperty(Property property) {
    if (property.name != "FN" && property.name != "N" && property.name != "ORG" &&
        property.name != "ADR") {
      return;
    }
    Field value = property.value;
    // Decoding comes before charset conversion because the =XX escapes stand for bytes of that
    // charset; the other way round those bytes would stay unconverted.
    if (property.parameters.quoted_printable) value = DecodedQuotedPrintable(value);
    value = charsets_.InUtf8(std::move(value), property.parameters.charset);
    std::vector<Field> parts = Parts(value);
    Card& card = *card_;
    if (property.name == "FN") {
      // FN's text is one; an unescaped ';' in it is text too.
      card.fn = Parts(EscapedSemicolons(value)).front();
    } else if (property.name == "N") {
      // Family name, then given name: "Smith;John" becomes "John Smith". The resize supplies an
      // empty second part for a lone "Smith", and Joined then adds no space.
      parts.resize(2);
      card.name_from_n = Joined(parts[1].text, parts[0].text);
    } else if (property.name == "ORG") {
      card.org = std::move(parts.front());
    } else {
      TakeAddress(std::move(parts), property.parameters.preference);
    }
  }

  // "a;b" becomes "a\;b" here, which Parts gives back as the single part "a;b". The added
  // backslash takes the semicolon's position.
  static Field EscapedSemicolons(const Field& value) {
    Field escaped;
    for (std::size_t i = 0; i < value.text.size(); ++i) {
      if (value.text[i] == ';' && (i == 0 || value.text[i - 1] != '\\')) {
        escaped.Append('\\', value.at[i]);
      }
      escaped.Append(value.text[i], value.at[i]);
    }
    return escaped;
  }

  // Exactly seven parts are kept: a short ADR is filled up with empty ones, extra ones are cut. A
  // blank address does not count, and a later one replaces the kept one only with a strictly lower
  // preference. With no preference, then 2, then 2 again, the second address stays.
  void TakeAddress(std::vector<Field> parts, std::size_t preference) {
    parts.resize(kAddressParts);
    const bool empty = std::all_of(parts.begin(), parts.end(),
                                   [](const Field& part) { return IsBlank(part.text); });
    Card& card = *card_;
    if (empty || (card.has_address && preference >= card.address_preference)) return;
    std::move(parts.begin(), parts.end(), card.address.begin());
    card.address_preference = preference;
    card.has_address = true;
  }

  void EndCard() {
    Card card = std::move(*card_);
    card_.reset();
    if (!card.has_address) {
      target_.TakeCardWithoutAddress(CardName(card));
      return;
    }
    Record record;
    record.start = card.start;
    record.fields.resize(kFieldCount);
    record.fields[kFn] = IsBlank(card.fn.text) ? Field{card.name_from_n, {}, std::nullopt} : std::move(card.fn);
    // A name made from N has no positions of its own; its bytes all get the card's start, which
    // keeps at as long as text.
    if (record.fields[kFn].at.empty()) {
      record.fields[kFn].at.assign(record.fields[kFn].text.size(), card.start);
    }
    record.fields[kOrg] = std::move(card.org);
    std::move(card.address.begin(), card.address.end(), record.fields.begin() + kFirstAddressPart);
    target_.TakeRecord(record);
  }

  static std::string CardName(const Card& card) {
    if (!IsBlank(card.fn.text)) return card.fn.text;
    if (!IsBlank(card.name_from_n)) return card.name_from_n;
    return "the card on line " + std::to_string(card.start.line);
  }

  RecordTarget& target_;
  Charsets charsets_;
  PositionCounter counter_{false};
  Field physical_;
  Field logical_;
  std::optional<Card> card_;
};

}  // namespace

// Entry i names fields[i] of a record, so the order has to match FieldIndex: fn, org, then the
// seven address parts, nine in all.
const std::vector<std::string>& VcardFieldNames() {
  static const std::vector<std::string> names{
      "fn",       "org",    "pobox",       "extended", "street",
      "locality", "region", "postal-code", "country",
  };
  return names;
}

// The reader keeps a reference, so target has to outlive it.
std::unique_ptr<RecordReader> MakeVcardReader(RecordTarget& target) {
  return std::make_unique<VcardReader>(target);
}

}  // namespace labels::listing
