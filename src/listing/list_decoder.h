#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/one_byte_encoding.h"

namespace labels::listing {

// The bytes of a list file as UTF-8, fed in pieces as they come. Without
// an encoding: UTF-8, its byte order mark dropped, or UTF-16 when the file
// starts with a UTF-16 byte order mark. Bytes that are not UTF-8 pass
// through for the label line to refuse; a UTF-16 unit or a byte of the
// encoding that stands for no character becomes U+FFFD, which no printer
// has.
class ListDecoder {
 public:
  explicit ListDecoder(std::optional<text::OneByteEncoding> encoding = std::nullopt)
      : encoding_(std::move(encoding)) {}

  std::string Feed(std::string_view bytes);
  // What is left when the file ends.
  std::string Finish();

 private:
  enum class Form { Undecided, Utf8, Utf16Little, Utf16Big, OneByte };

  std::string Decide(bool at_end);
  std::string Decode(std::string_view bytes);
  void TakeUtf16Unit(std::uint16_t unit, std::string& out);

  std::optional<text::OneByteEncoding> encoding_;
  Form form_ = Form::Undecided;
  std::string start_;  // the first bytes, until the form is known
  std::optional<std::uint8_t> odd_byte_;
  std::optional<std::uint16_t> high_surrogate_;
};

// A character as UTF-8.
void AppendUtf8(std::uint32_t code_point, std::string& out);

}  // namespace labels::listing
