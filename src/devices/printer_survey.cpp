/*
 * Turns raw answers about printers into the text a user reads. DeviceIdOfAnswer takes the length
 * off a USB answer, and what it leaves has the form that ParseDeviceId splits into maker and
 * model. FoundQueue words the state of a spooler's queue, and DescribePrinters lays out the whole
 * list. The functions open no device and share no state, so a call depends on its arguments alone.
 */
#include "devices/printer_survey.h"

#include <algorithm>
#include <cctype>

#include "text/quoting.h"

namespace labels::devices {

namespace {

constexpr std::size_t kLengthBytes = 2;

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Only key is raised to capitals, so wanted must be written in capitals: "mfg" matches "MFG". Keys
// of different lengths never match.
bool SameKey(std::string_view key, std::string_view wanted) {
  return std::equal(key.begin(), key.end(), wanted.begin(), wanted.end(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == b;
  });
}

// Printer bytes reach the user's terminal: nothing there may act.
std::string Printable(std::string_view text) {
  std::string shown;
  for (char c : text) shown += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
  return shown;
}

std::string_view KindName(FoundPrinter::Kind kind) {
  switch (kind) {
    case FoundPrinter::Kind::Usb: return "USB printer";
    case FoundPrinter::Kind::Parallel: return "parallel port";
    case FoundPrinter::Kind::Serial: return "serial port";
    case FoundPrinter::Kind::Spooler: return "CUPS queue";
  }
  return {};
}

}  // namespace

DeviceIdentity ParseDeviceId(std::string_view id) {
  DeviceIdentity identity;
  while (!id.empty()) {
    // Without a ';' find gives npos, which min turns into the length of the rest, so a last field
    // with no ';' is still read.
    const std::size_t end = std::min(id.find(';'), id.size());
    const std::string_view field = id.substr(0, end);
    id.remove_prefix(std::min(end + 1, id.size()));
    const std::size_t colon = field.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = Trimmed(field.substr(0, colon));
    const std::string value = Printable(Trimmed(field.substr(colon + 1)));
    // A key given again overwrites the earlier value.
    if (SameKey(key, "MFG") || SameKey(key, "MANUFACTURER")) identity.maker = value;
    if (SameKey(key, "MDL") || SameKey(key, "MODEL")) identity.model = value;
  }
  return identity;
}

// The result is a view into answer and is valid no longer than its bytes. Length bytes 0x01 0x04
// make 260, of which 258 are the ID. An answer cut short gives what came: a length of 50 in an
// answer of 30 bytes gives 28.
std::string_view DeviceIdOfAnswer(std::string_view answer) {
  if (answer.size() < kLengthBytes) return {};
  const std::size_t length = static_cast<std::size_t>(static_cast<unsigned char>(answer[0])) << 8 |
                             static_cast<unsigned char>(answer[1]);
  // A length below 2 would make the subtraction below wrap round.
  if (length < kLengthBytes) return {};
  return answer.substr(kLengthBytes, std::min(length, answer.size()) - kLengthBytes);
}

FoundPrinter FoundQueue(const SpoolerListing& queue) {
  constexpr int kProcessing = 4;
  std::string detail = queue.state.state == PrinterState::kStopped ? "stopped"
                       : queue.state.state == kProcessing           ? "printing"
                                                                    : "idle";
  if (!queue.state.accepting) detail += ", not accepting jobs";
  for (const std::string& reason : queue.state.reasons) detail += ", " + Printable(reason);
  if (queue.is_default) detail += ", the default";
  return {FoundPrinter::Kind::Spooler, "cups:" + Printable(queue.name), detail};
}

std::string DescribePrinters(const std::vector<FoundPrinter>& found, const PrinterInUse& in_use) {
  std::size_t widest = 0;
  for (const FoundPrinter& printer : found) widest = std::max(widest, printer.value.size());
  std::string text;
  for (const FoundPrinter& printer : found) {
    // widest is the largest size in the list, so the subtraction cannot wrap and the longest value
    // still gets two spaces.
    text += printer.value + std::string(widest + 2 - printer.value.size(), ' ');
    text += KindName(printer.kind);
    if (!printer.detail.empty()) text += ", " + printer.detail;
    text += '\n';
  }
  if (found.empty()) text += "No printer found.\n";
  text += "A run now prints to " + text::Visible(in_use.value) +
          (in_use.from_environment ? " (LABELS_PRINTER)" : " (the default; LABELS_PRINTER is not set)") +
          ".\n";
  return text;
}

}  // namespace labels::devices
