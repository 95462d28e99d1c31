#include "runtime/report.h"

#include <array>

namespace labels::runtime {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kModuleName = "KES     ";  // 8 characters, blanks kept

void AppendHex4(std::string& out, std::uint16_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kDigits[(value >> shift) & 0xF]);
}

}  // namespace

std::string ReportBytes(MessageKey key, Location location) {
  std::string out(kLineEnd);
  out.append(MessageText(key));
  if (key < message::kStartupFailures) {
    out.append(MessageText(message::kIn));
    out.append(MessageText(message::kModule));
    out.append(kModuleName);
    out.append(MessageText(message::kAtAddress));
    AppendHex4(out, location.segment);
    out.push_back(':');
    AppendHex4(out, location.offset);
  }
  out.append(kLineEnd);
  return out;
}

std::string KeyPromptBytes() {
  std::string out(kLineEnd);
  out.append(MessageText(message::kHitAnyKey));
  return out;
}

}  // namespace labels::runtime
