/*
 * Builds what a run that ended on an error shows and returns: the report, the key prompt, the exit
 * status and the diagnostic line. The functions depend only on their arguments and the message
 * table. Report and prompt use CR LF, while the diagnostic line ends in a plain LF.
 */
#include "runtime/report.h"

#include <array>

namespace labels::runtime {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kModuleName = "KES     ";  // 8 characters, blanks kept

// Takes four bits at a time from the top and keeps leading zeros: 0x0041 becomes "0041".
void AppendHex4(std::string& out, std::uint16_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kDigits[(value >> shift) & 0xF]);
}

// Failures of the frame itself have no error number of their own.
constexpr int kFrameFailureStatus = 255;

struct UsualDiagnostic {
  MessageKey key;
  std::string_view text;
};

constexpr std::array kUsualDiagnostics{
    UsualDiagnostic{error::kInputPastEndOfFile,
                    "standard input ended during a reply "
                    "(end every reply with CR, and the script with x)"},
    UsualDiagnostic{error::kOutOfStringSpace, "out of memory: no room for a new string"},
    UsualDiagnostic{error::kOutOfMemory, "out of memory"},
    UsualDiagnostic{message::kStartupOutOfMemory, "out of memory at start-up"},
};

// A key without a usual diagnostic falls back on its message text, so error 6 gives "Overflow".
std::string_view UsualDiagnosticFor(MessageKey key) {
  for (const UsualDiagnostic& usual : kUsualDiagnostics) {
    if (usual.key == key) return usual.text;
  }
  return MessageText(key);
}

}  // namespace

std::string ReportBytes(MessageKey key, Location location) {
  std::string out(kLineEnd);
  out.append(MessageText(key));
  // Key 0x9000 is below the limit and still gets a location; 0x9802 does not.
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

// Error numbers pass unchanged, so 27 ends the run with 27. Start-up key 0x9802 gives 7, the same
// as the ordinary out-of-memory error, and other keys above 0xFF, such as 0x9804, give 255.
int ExitStatusFor(MessageKey key) {
  if (key <= 0xFF) return key;
  if (key == message::kStartupOutOfMemory) return error::kOutOfMemory;
  return kFrameFailureStatus;
}

std::string DiagnosticLine(const RunTimeError& error) {
  std::string line = "labels: ";
  if (error.diagnostic.empty()) {
    line.append(UsualDiagnosticFor(error.key));
  } else {
    line.append(error.diagnostic);
  }
  line.push_back('\n');
  return line;
}

}  // namespace labels::runtime
