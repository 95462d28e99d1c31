#include "console/channels.h"

#include <algorithm>
#include <string>

#include "console/control_codes.h"

namespace labels::console {

namespace {

using control::kNul;
using control::kTab;
using control::kLineFeed;
using control::kHome;
using control::kFormFeed;
using control::kCarriageReturn;
using control::kTabStop;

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
  PutText(std::string_view(reinterpret_cast<const char*>(&byte), 1));
}

// Each echoed byte follows its own write, so that a printer failure stops
// the output at the byte it failed on.
void ScreenChannel::PutText(std::string_view text) {
  if (!EchoRuleHolds()) {
    Write(text);
    return;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    Write(text.substr(i, 1));
    tap_->EchoByte(static_cast<std::uint8_t>(text[i]));
  }
}

// Redirected text goes to the streams as one piece, not byte by byte.
void ScreenChannel::Write(std::string_view text) {
  if (!GoesToStandardOutput()) {
    PutEditorText(text);
    return;
  }
  const std::string out = Redirected(text);
  if (!out.empty()) streams_.WriteOutput(out);  // write errors are dropped by the streams
}

void ScreenChannel::EndLine() { PutByte(kCarriageReturn); }

void ScreenChannel::EndReply() {
  ending_reply_ = true;
  try {
    EndLine();
  } catch (...) {
    ending_reply_ = false;
    throw;
  }
  ending_reply_ = false;
}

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
  return !flags_.output_redirected || enter_rewrite_ || ending_reply_;
}

std::string ScreenChannel::Redirected(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == kLineFeed || byte == kCarriageReturn) {
      out += "\r\n";
    } else if (byte != kNul) {
      out += c;
    }
    CountRedirected(byte);
  }
  return out;
}

void ScreenChannel::CountRedirected(std::uint8_t byte) {
  switch (byte) {
    case kNul:
      return;
    case kTab:
      redirected_column_ += kTabStop - (redirected_column_ - 1) % kTabStop;
      return;
    case kLineFeed:
    case kHome:
    case kFormFeed:
    case kCarriageReturn:
      redirected_column_ = 1;
      return;
    default:
      ++redirected_column_;
      return;
  }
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
