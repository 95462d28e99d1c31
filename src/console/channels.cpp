#include "console/channels.h"

#include <algorithm>

namespace labels::console {

namespace {

constexpr std::uint8_t kNul = 0;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kHome = 11;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kCarriageReturn = 13;

constexpr int kTabStop = 8;

// Restores the screen channel however PrintLine ends, a printer error
// included.
class SelectionReset {
 public:
  explicit SelectionReset(LineOutput& output) : output_(output) {}
  SelectionReset(const SelectionReset&) = delete;
  SelectionReset& operator=(const SelectionReset&) = delete;
  ~SelectionReset() { output_.Reset(); }

 private:
  LineOutput& output_;
};

}  // namespace

ScreenChannel::ScreenChannel(Screen& screen, platform::StandardStreams& streams,
                             const ConsoleFlags& flags)
    : screen_(screen), streams_(streams), flags_(flags) {}

int ScreenChannel::Column() const {
  return flags_.output_redirected ? redirected_column_ : screen_.cursor().column;
}

// 255 would read as "no limit", so a very wide screen reports one less.
int ScreenChannel::Width() const { return std::min(screen_.columns(), kNoLimit - 1); }

void ScreenChannel::PutByte(std::uint8_t byte) {
  if (GoesToStandardOutput()) {
    PutRedirected(byte);
  } else {
    screen_.PutByte(byte);
  }
  Echo(byte);
}

void ScreenChannel::PutText(std::string_view text) {
  for (char c : text) PutByte(static_cast<std::uint8_t>(c));
}

void ScreenChannel::EndLine() { PutByte(kCarriageReturn); }

void ScreenChannel::PutEditorByte(std::uint8_t byte) { screen_.PutByte(byte); }

void ScreenChannel::PutEditorText(std::string_view text) {
  for (char c : text) screen_.PutByte(static_cast<std::uint8_t>(c));
}

bool ScreenChannel::GoesToStandardOutput() const {
  return flags_.output_redirected && (!screen_.echo_mode() || enter_rewrite_);
}

bool ScreenChannel::EchoRuleHolds() const {
  if (!flags_.printer_echo || tap_ == nullptr) return false;
  if (editing_ && !enter_rewrite_) return false;
  return !flags_.output_redirected || enter_rewrite_;
}

void ScreenChannel::PutRedirected(std::uint8_t byte) {
  switch (byte) {
    case kNul:
      return;
    case kLineFeed:
    case kCarriageReturn:
      streams_.WriteOutput("\r\n");  // write errors are dropped by the streams
      redirected_column_ = 1;
      return;
    default:
      break;
  }
  const char c = static_cast<char>(byte);
  streams_.WriteOutput(std::string_view(&c, 1));
  CountRedirected(byte);
}

void ScreenChannel::CountRedirected(std::uint8_t byte) {
  switch (byte) {
    case kTab:
      redirected_column_ += kTabStop - (redirected_column_ - 1) % kTabStop;
      return;
    case kHome:
    case kFormFeed:
      redirected_column_ = 1;
      return;
    default:
      ++redirected_column_;
      return;
  }
}

void ScreenChannel::Echo(std::uint8_t byte) {
  if (EchoRuleHolds()) tap_->EchoByte(byte);
}

void LineOutput::PrintLine(std::string_view text) {
  SelectionReset reset(*this);
  PrintChannel& channel = *current_;
  const long long length = static_cast<long long>(text.size());
  const int width = channel.Width();
  const int used = channel.Column() - 1;
  if (width != PrintChannel::kNoLimit && used > 0 && length > width - used) {
    channel.EndLine();
  }
  channel.PutText(text);
  channel.EndLine();
}

}  // namespace labels::console
