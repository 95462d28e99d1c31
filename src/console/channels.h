#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console_flags.h"
#include "console/counted_string.h"
#include "console/screen.h"
#include "runtime/print_channel.h"
#include "system/streams.h"

namespace labels::console {

// The tap through which the paper copy of screen output leaves the
// console: the printer echo installs it. Whether PrinterEcho is on and
// which bytes it is offered are the screen channel's to decide.
class PaperTap {
 public:
  virtual ~PaperTap() = default;
  virtual void CopyByte(std::uint8_t byte) = 0;
};

// The moments of the dialogue that send the console's bytes different ways.
enum class Phase : std::uint8_t {
  Ordinary,   // prompts, messages, PrintLine on the screen
  Editing,    // the line editor while a line is edited
  Finishing,  // Enter, a break or the end of input finishing the line; the line end after it
  Direct,     // the error report, "*Break*" and the key prompt, past the screen output
};

// How the dialogue's streams were found at start-up.
enum class Route : std::uint8_t {
  Terminal,          // standard output is the terminal
  OutputRedirected,  // standard output is not; the keys' terminal shows the editing
  AllRedirected,     // neither stream is the terminal: nothing is shown
};

// How the screen model takes a byte.
enum class ScreenForm : std::uint8_t {
  None,      // not written
  Controls,  // the control-code table applies
  Glyphs,    // glyph mode: every byte its glyph, code 13 still a new line
  Teletype,  // CR to column 1, LF a row down keeping the column, the rest glyphs
};

// How standard output takes a byte.
enum class OutputForm : std::uint8_t {
  None,      // not written
  LineEnds,  // 10 and 13 as CR LF, no NUL, the column counted
  AsIs,      // unchanged: the bytes carry their own CR LF
};

// One row of the phase table. With both a screen and an output form, the
// screen is the one that showed the editing and is brought along; the
// paper copy then copies standard output.
struct PhaseRow {
  Phase phase;
  Route route;
  ScreenForm screen;
  OutputForm output;
  bool paper_copy;  // offered to the paper tap while PrinterEcho is on
  friend bool operator==(const PhaseRow&, const PhaseRow&) = default;
};

// Where every byte the console writes goes: one row for each phase and
// route, in this order.
inline constexpr PhaseRow kPhaseTable[] = {
    // phase           route                    screen                output                paper
    {Phase::Ordinary,  Route::Terminal,         ScreenForm::Controls, OutputForm::None,     true},
    {Phase::Ordinary,  Route::OutputRedirected, ScreenForm::None,     OutputForm::LineEnds, false},
    {Phase::Ordinary,  Route::AllRedirected,    ScreenForm::None,     OutputForm::LineEnds, false},
    {Phase::Editing,   Route::Terminal,         ScreenForm::Glyphs,   OutputForm::None,     false},
    {Phase::Editing,   Route::OutputRedirected, ScreenForm::Glyphs,   OutputForm::None,     false},
    {Phase::Editing,   Route::AllRedirected,    ScreenForm::None,     OutputForm::None,     false},
    {Phase::Finishing, Route::Terminal,         ScreenForm::Glyphs,   OutputForm::None,     true},
    {Phase::Finishing, Route::OutputRedirected, ScreenForm::Glyphs,   OutputForm::LineEnds, true},
    {Phase::Finishing, Route::AllRedirected,    ScreenForm::None,     OutputForm::LineEnds, true},
    {Phase::Direct,    Route::Terminal,         ScreenForm::Teletype, OutputForm::None,     false},
    {Phase::Direct,    Route::OutputRedirected, ScreenForm::None,     OutputForm::AsIs,     false},
    {Phase::Direct,    Route::AllRedirected,    ScreenForm::None,     OutputForm::AsIs,     false},
};

Route RouteOf(const ConsoleFlags& flags);
const PhaseRow& PhaseRowFor(Phase phase, Route route);

// The screen as a print channel, and the one owner of where console output
// goes: the phase table, applied to every byte. Outside the Ordinary phase
// the caller names the phase (PhaseScope).
class ScreenChannel : public runtime::PrintChannel {
 public:
  ScreenChannel(Screen& screen, system::StandardStreams& streams,
                const ConsoleFlags& flags);

  // The cursor column, or the standard-output column while redirected.
  int Column() const override;
  // The screen's column count, at most 254 (255 would mean no limit).
  int Width() const override;
  void PutByte(std::uint8_t byte) override;
  void PutText(std::string_view text) override;
  // Code 13.
  void EndLine() override;
  // A byte for the screen alone, where the phase writes the screen: the
  // editor's last-column rule. Copied to paper only where the screen is
  // what the paper copies.
  void PutOnScreen(std::uint8_t byte);

  Phase phase() const { return phase_; }
  void SetPhase(Phase phase) { phase_ = phase; }
  // Whether the line editor's work is seen anywhere: its cursor moves
  // matter only then.
  bool EditingShown() const;

  void SetPaperTap(PaperTap* tap) { tap_ = tap; }

 private:
  const PhaseRow& Row() const { return PhaseRowFor(phase_, RouteOf(flags_)); }
  bool Copies(const PhaseRow& row) const;
  void ToScreen(ScreenForm form, std::string_view text);
  void ToOutput(OutputForm form, std::string_view text);
  // The bytes as standard output gets them; counts the column.
  std::string Redirected(std::string_view text);
  void CountRedirected(std::uint8_t byte);

  Screen& screen_;
  system::StandardStreams& streams_;
  const ConsoleFlags& flags_;
  Phase phase_ = Phase::Ordinary;
  int redirected_column_ = 1;
  PaperTap* tap_ = nullptr;
};

// A phase for the life of the object, whichever way it ends; the phase
// before comes back.
class PhaseScope {
 public:
  PhaseScope(ScreenChannel& channel, Phase phase)
      : channel_(channel), before_(channel.phase()) {
    channel_.SetPhase(phase);
  }
  ~PhaseScope() { channel_.SetPhase(before_); }
  PhaseScope(const PhaseScope&) = delete;
  PhaseScope& operator=(const PhaseScope&) = delete;

 private:
  ScreenChannel& channel_;
  Phase before_;
};

}  // namespace labels::console
