#include "text/one_byte_encoding.h"

#include <iconv.h>

namespace labels::text {

namespace {

// One conversion descriptor to UTF-32 for the making of a table.
class ToUtf32 {
 public:
  explicit ToUtf32(const char* from) : descriptor_(iconv_open("UTF-32LE", from)) {}
  ~ToUtf32() {
    if (valid()) iconv_close(descriptor_);
  }
  ToUtf32(const ToUtf32&) = delete;
  ToUtf32& operator=(const ToUtf32&) = delete;

  bool valid() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }

  // The one character a byte stands for on its own, if it is one.
  std::optional<std::uint32_t> Convert(std::uint8_t byte) {
    iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);  // initial shift state
    char in = static_cast<char>(byte);
    std::array<unsigned char, 16> out{};
    char* in_at = &in;
    std::size_t in_left = 1;
    char* out_at = reinterpret_cast<char*>(out.data());
    std::size_t out_left = out.size();
    if (iconv(descriptor_, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
        out.size() - out_left != 4) {
      return std::nullopt;
    }
    return static_cast<std::uint32_t>(out[0] | (out[1] << 8) | (out[2] << 16) |
                                      (static_cast<std::uint32_t>(out[3]) << 24));
  }

 private:
  iconv_t descriptor_;
};

constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint8_t kLastAscii = 0x7F;

// The bytes a list's lines and fields are split at, and printable ASCII.
bool MustStayAscii(std::uint8_t byte) {
  return byte == kLineFeed || byte == kCarriageReturn ||
         (byte >= kFirstPrintable && byte < kLastAscii);
}

}  // namespace

std::optional<OneByteEncoding> OneByteEncoding::Named(const std::string& name) {
  ToUtf32 converter(name.c_str());
  if (!converter.valid()) return std::nullopt;
  OneByteEncoding encoding;
  std::size_t high_defined = 0;
  for (unsigned byte = 0; byte < encoding.code_points_.size(); ++byte) {
    const std::optional<std::uint32_t> code = converter.Convert(static_cast<std::uint8_t>(byte));
    if (MustStayAscii(static_cast<std::uint8_t>(byte)) && code != byte) return std::nullopt;
    encoding.code_points_[byte] = code.value_or(kUndefined);
    if (byte > kLastAscii && code) ++high_defined;
  }
  // UTF-8 and the other encodings of several bytes define none of these
  // on their own.
  if (high_defined == 0) return std::nullopt;
  return encoding;
}

std::optional<std::uint32_t> OneByteEncoding::CodePoint(std::uint8_t byte) const {
  const std::uint32_t code = code_points_[byte];
  if (code == kUndefined) return std::nullopt;
  return code;
}

}  // namespace labels::text
