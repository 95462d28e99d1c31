#include "text/quoting.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace labels::text {

namespace {

constexpr std::string_view kShellPlain =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./,:@%+=-";

// The Unicode controls that are not C0 or C1: they reorder what follows
// them on the line, or break it.
constexpr std::array<std::uint32_t, 15> kFormatControls{
    0x061C,                                  // arabic letter mark
    0x200E, 0x200F,                          // left-to-right and right-to-left marks
    0x2028, 0x2029,                          // line and paragraph separators
    0x202A, 0x202B, 0x202C, 0x202D, 0x202E,  // embeddings and overrides
    0x2066, 0x2067, 0x2068, 0x2069,          // isolates
    0xFEFF,                                  // zero-width no-break space (a byte-order mark)
};

// The length of the UTF-8 sequence at the start of text and its code
// point; length 0 when it is not a well-formed one.
struct Decoded {
  std::size_t length = 0;
  std::uint32_t code_point = 0;
};

Decoded DecodeUtf8(std::string_view text) {
  const auto lead = static_cast<std::uint8_t>(text[0]);
  if (lead < 0x80) return {1, lead};
  std::size_t length = 0;
  std::uint32_t code_point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07u;
  } else {
    return {};
  }
  if (text.size() < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[i]);
    if ((next & 0xC0u) != 0x80u) return {};
    code_point = (code_point << 6) | (next & 0x3Fu);
  }
  static constexpr std::array<std::uint32_t, 5> kLeast{0, 0, 0x80, 0x800, 0x10000};
  const bool overlong = code_point < kLeast[length];
  const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  if (overlong || surrogate || code_point > 0x10FFFF) return {};
  return {length, code_point};
}

bool IsControl(std::uint32_t code_point) {
  if (code_point < 0x20 || code_point == 0x7F) return true;
  if (code_point >= 0x80 && code_point <= 0x9F) return true;
  for (std::uint32_t control : kFormatControls) {
    if (code_point == control) return true;
  }
  return false;
}

// How many bytes at the start of text are one character that only shows;
// 0 when the first byte is, or begins, a control or is not UTF-8.
std::size_t ShownLength(std::string_view text) {
  const Decoded decoded = DecodeUtf8(text);
  if (decoded.length == 0 || IsControl(decoded.code_point)) return 0;
  return decoded.length;
}

bool HasControl(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = ShownLength(text.substr(at));
    if (length == 0) return true;
    at += length;
  }
  return false;
}

// Within $'...': the named escapes of C, else three octal digits, which no
// digit after them can lengthen.
void AppendEscape(std::string& out, std::uint8_t byte) {
  switch (byte) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\v': out += "\\v"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: break;
  }
  out += '\\';
  out += static_cast<char>('0' + ((byte >> 6) & 7));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

// Every byte of a control escaped: a C1 control or a format control is
// escaped byte by byte, which every shell with $'...' reads back.
std::string DollarQuoted(std::string_view text) {
  std::string out = "$'";
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t shown = ShownLength(text.substr(at));
    if (shown > 0) {
      const char c = text[at];
      if (c == '\\' || c == '\'') out += '\\';
      out.append(text.substr(at, shown));
      at += shown;
      continue;
    }
    const std::size_t length = std::max<std::size_t>(DecodeUtf8(text.substr(at)).length, 1);
    for (char byte : text.substr(at, length)) AppendEscape(out, static_cast<std::uint8_t>(byte));
    at += length;
  }
  return out + "'";
}

std::string SingleQuoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

std::string Visible(std::string_view text) {
  return HasControl(text) ? DollarQuoted(text) : std::string(text);
}

std::string InQuotes(std::string_view text) {
  if (HasControl(text)) return DollarQuoted(text);
  std::string quoted(1, '\'');
  quoted.append(text).push_back('\'');
  return quoted;
}

std::string ShellWord(std::string_view word) {
  if (HasControl(word)) return DollarQuoted(word);
  if (!word.empty() && word.find_first_not_of(kShellPlain) == std::string_view::npos) {
    return std::string(word);
  }
  return SingleQuoted(word);
}

}  // namespace labels::text
