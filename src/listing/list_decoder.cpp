/*
 * Turns the bytes of a list file into UTF-8, whatever pieces they arrive in. Feed holds the first
 * bytes back until Decide can settle the form, and from then on passes each piece straight to
 * Decode. What a piece leaves incomplete, half a UTF-16 unit or the first unit of a pair, waits in
 * the object for the next one. Finish has to come last, to release held bytes and mark an
 * unfinished character; the form stays settled afterwards, so a decoder serves one file.
 */
#include "listing/list_decoder.h"

namespace labels::listing {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigMark = "\xFE\xFF";
constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

bool IsHighSurrogate(std::uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(std::uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Whether bytes may yet grow into mark.
bool MayStart(std::string_view bytes, std::string_view mark) {
  // An empty start counts as a possible mark too, so an empty first piece decides nothing.
  return bytes.size() < mark.size() && mark.starts_with(bytes);
}

}  // namespace

// Does not check for surrogates; TakeUtf16Unit replaces lone ones before it calls. For example,
// 0xE9 becomes C3 A9.
void AppendUtf8(std::uint32_t code, std::string& out) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

std::string ListDecoder::Feed(std::string_view bytes) {
  if (form_ != Form::Undecided) return Decode(bytes);
  start_.append(bytes);
  return Decide(false);
}

std::string ListDecoder::Finish() {
  std::string out = form_ == Form::Undecided ? Decide(true) : std::string();
  // A waiting unit and a waiting byte together still give a single U+FFFD.
  if (odd_byte_ || high_surrogate_) AppendUtf8(kReplacementCharacter, out);
  odd_byte_.reset();
  high_surrogate_.reset();
  return out;
}

std::string ListDecoder::Decide(bool at_end) {
  const std::string_view start = start_;
  std::size_t mark = 0;
  // A given encoding wins over any mark: the mark's bytes are then decoded as ordinary characters.
  if (encoding_) {
    form_ = Form::OneByte;
  } else if (start.starts_with(kUtf8Mark)) {
    form_ = Form::Utf8, mark = kUtf8Mark.size();
  } else if (start.starts_with(kUtf16LittleMark)) {
    form_ = Form::Utf16Little, mark = kUtf16LittleMark.size();
  } else if (start.starts_with(kUtf16BigMark)) {
    form_ = Form::Utf16Big, mark = kUtf16BigMark.size();
  } else if (!at_end && (MayStart(start, kUtf8Mark) || MayStart(start, kUtf16LittleMark) ||
                         MayStart(start, kUtf16BigMark))) {
    // A first piece of EF alone yields nothing yet. If the file ends there, Finish calls again
    // with at_end set and the byte goes out as UTF-8.
    return {};
  } else {
    form_ = Form::Utf8;
  }
  // Copied out before start_ is cleared, because Decode reads through a view.
  const std::string rest = start_.substr(mark);
  start_.clear();
  return Decode(rest);
}

std::string ListDecoder::Decode(std::string_view bytes) {
  std::string out;
  switch (form_) {
    case Form::Undecided:
    case Form::Utf8: return std::string(bytes);
    case Form::OneByte:
      for (char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        AppendUtf8(encoding_->CodePoint(byte).value_or(kReplacementCharacter), out);
      }
      return out;
    case Form::Utf16Little:
    case Form::Utf16Big:
      for (char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        // The first byte of a unit may be the last of a piece, so it is kept in the object rather
        // than in a local.
        if (!odd_byte_) {
          odd_byte_ = byte;
          continue;
        }
        const std::uint16_t unit =
            form_ == Form::Utf16Little ? static_cast<std::uint16_t>(*odd_byte_ | (byte << 8))
                                       : static_cast<std::uint16_t>((*odd_byte_ << 8) | byte);
        odd_byte_.reset();
        TakeUtf16Unit(unit, out);
      }
      return out;
  }
  return out;
}

void ListDecoder::TakeUtf16Unit(std::uint16_t unit, std::string& out) {
  if (high_surrogate_) {
    const std::uint16_t high = *high_surrogate_;
    high_surrogate_.reset();
    if (IsLowSurrogate(unit)) {
      // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      AppendUtf8(0x10000 + ((std::uint32_t{high} - 0xD800) << 10) + (unit - 0xDC00u), out);
      return;
    }
    // Only the waiting unit is lost: the current one goes on to be handled below, and may itself
    // open a new pair.
    AppendUtf8(kReplacementCharacter, out);
  }
  if (IsHighSurrogate(unit)) {
    high_surrogate_ = unit;
  } else {
    AppendUtf8(IsLowSurrogate(unit) ? kReplacementCharacter : unit, out);
  }
}

}  // namespace labels::listing
