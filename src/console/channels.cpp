/*
 * Sends the console's bytes to the screen, standard output and the paper tap as the phase table
 * row for the current phase and redirection flags says. PutByte and EndLine go through PutText,
 * which looks its row up anew on every call, so the phase has to be set before the bytes are
 * written. The column of redirected output is advanced while line ends are converted, and Column
 * reads it back in place of the cursor.
 */
#include "console/channels.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "runtime/control_codes.h"

namespace labels::console {

namespace {

using runtime::control::kNul;
using runtime::control::kTab;
using runtime::control::kLineFeed;
using runtime::control::kHome;
using runtime::control::kFormFeed;
using runtime::control::kCarriageReturn;
using runtime::control::kTabStop;

constexpr std::size_t kRoutes = 3;

// Phases step by three rows and routes by one: Finishing with OutputRedirected is 2 * 3 + 1 = row
// 7.
constexpr std::size_t RowIndex(Phase phase, Route route) {
  return static_cast<std::size_t>(phase) * kRoutes + static_cast<std::size_t>(route);
}

// The table is looked up by position, so each row must stand where its
// phase and route say.
constexpr bool RowsInPlace() {
  std::size_t index = 0;
  for (const PhaseRow& row : kPhaseTable) {
    if (RowIndex(row.phase, row.route) != index++) return false;
  }
  // The loop alone would accept a table cut short at its end; the last row has index 3 * 3 + 2 =
  // 11, so 12 rows must have been counted.
  return index == RowIndex(Phase::Direct, Route::AllRedirected) + 1;
}
static_assert(RowsInPlace());

}  // namespace

// Redirected input alone still counts as Terminal, since output decides first.
Route RouteOf(const ConsoleFlags& flags) {
  if (!flags.output_redirected) return Route::Terminal;
  return flags.input_redirected ? Route::AllRedirected : Route::OutputRedirected;
}

const PhaseRow& PhaseRowFor(Phase phase, Route route) {
  return kPhaseTable[RowIndex(phase, route)];
}

// The flags are kept by reference, so a later change to them applies from the next write, and they
// must outlive the channel.
ScreenChannel::ScreenChannel(Screen& screen, system::StandardStreams& streams,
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

// Each copied byte follows its own write, so that a printer failure stops
// the output at the byte it failed on. A screen brought along beside
// standard output takes the whole text first.
void ScreenChannel::PutText(std::string_view text) {
  const PhaseRow& row = Row();
  const bool to_output = row.output != OutputForm::None;
  if (to_output) ToScreen(row.screen, text);
  const auto write = [&](std::string_view part) {
    if (to_output) {
      ToOutput(row.output, part);
    } else {
      ToScreen(row.screen, part);
    }
  };
  if (!Copies(row)) {
    write(text);
    return;
  }
  // Going byte by byte leaves the output unchanged, because Redirected converts each byte without
  // regard to its neighbours.
  for (std::size_t i = 0; i < text.size(); ++i) {
    write(text.substr(i, 1));
    tap_->CopyByte(static_cast<std::uint8_t>(text[i]));
  }
}

void ScreenChannel::EndLine() { PutByte(kCarriageReturn); }

void ScreenChannel::PutOnScreen(std::uint8_t byte) {
  const PhaseRow& row = Row();
  ToScreen(row.screen, std::string_view(reinterpret_cast<const char*>(&byte), 1));
  // Where the row also has an output form, PutText makes the paper copy from that output, so
  // copying here too would print bytes standard output never got.
  if (Copies(row) && row.output == OutputForm::None) tap_->CopyByte(byte);
}

bool ScreenChannel::EditingShown() const {
  // Asks about the Editing row whatever the current phase is.
  return PhaseRowFor(Phase::Editing, RouteOf(flags_)).screen != ScreenForm::None;
}

bool ScreenChannel::Copies(const PhaseRow& row) const {
  // The null test here is what lets the callers use tap_ unchecked.
  return row.paper_copy && flags_.printer_echo && tap_ != nullptr;
}

void ScreenChannel::ToScreen(ScreenForm form, std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (form) {
      case ScreenForm::None: return;
      case ScreenForm::Controls: screen_.PutByte(byte); break;
      case ScreenForm::Glyphs: screen_.PutGlyph(byte); break;
      case ScreenForm::Teletype: screen_.PutTeletype(byte); break;
    }
  }
}

// Write errors are dropped by the streams.
void ScreenChannel::ToOutput(OutputForm form, std::string_view text) {
  switch (form) {
    case OutputForm::None:
      return;
    case OutputForm::LineEnds: {
      // Text made up of NULs alone converts to nothing and causes no write.
      const std::string out = Redirected(text);
      if (!out.empty()) streams_.WriteOutput(out);
      return;
    }
    case OutputForm::AsIs:
      streams_.WriteOutput(text);
      return;
  }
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
      // Columns start at 1, hence the subtraction: from column 1 a tab moves a full kTabStop, from
      // column 2 one less.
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

}  // namespace labels::console
