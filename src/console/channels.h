#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console_flags.h"
#include "console/counted_string.h"
#include "console/screen.h"
#include "platform/streams.h"

namespace labels::console {

// A print channel: the five operations the line-output core works with.
class PrintChannel {
 public:
  static constexpr int kNoLimit = 255;
  virtual ~PrintChannel() = default;
  virtual int Column() const = 0;
  virtual int Width() const = 0;
  virtual void PutByte(std::uint8_t byte) = 0;
  virtual void PutText(std::string_view text) = 0;
  virtual void EndLine() = 0;
};

// The copy of screen output that the printer echo takes. The screen
// channel applies the echo rule (PrinterEcho on, not while a line is being
// edited, only Enter's rewrite when output is redirected) and hands the
// byte to the tap; the function-key row is drawn past the channel.
class EchoTap {
 public:
  virtual ~EchoTap() = default;
  virtual void EchoByte(std::uint8_t byte) = 0;
};

// The screen as a print channel. While output is redirected its bytes go
// to standard output (CR LF for 10 and 13, no NUL, no wrap) and Column
// counts what was written there.
//
// Which call the line editor uses:
//   - while a line is edited: PutEditorByte / PutEditorText. They write to
//     the screen only (echo mode is the screen's, set by the caller), also
//     when output is redirected, and never feed the echo tap.
//   - while Enter (or a break, or the end of redirected input) finishes the
//     line: SetEnterRewrite(true), then PutByte / PutText in echo mode; the
//     bytes go where ordinary output goes (standard output when redirected,
//     else the screen) and are offered to the echo tap. SetEnterRewrite(false)
//     afterwards.
// PutByte in echo mode outside Enter's rewrite writes to the screen even
// when output is redirected, and is echoed only when output is not
// redirected and no line is being edited (SetEditing).
class ScreenChannel : public PrintChannel {
 public:
  ScreenChannel(Screen& screen, platform::StandardStreams& streams,
                const ConsoleFlags& flags);

  // The cursor column, or the standard-output column while redirected.
  int Column() const override;
  // The screen's column count, at most 254 (255 would mean no limit).
  int Width() const override;
  void PutByte(std::uint8_t byte) override;
  void PutText(std::string_view text) override;
  // Code 13.
  void EndLine() override;
  // The line end right after a reply. With redirected output it is echoed
  // along with the reply, or the next label would start on that printer
  // line.
  void EndReply();

  // The editor's writes while a line is edited: screen only, never echoed.
  void PutEditorByte(std::uint8_t byte);
  void PutEditorText(std::string_view text);

  Screen& screen() { return screen_; }

  void SetEchoTap(EchoTap* tap) { tap_ = tap; }
  // The line editor is editing a line: its writes are not echoed.
  void SetEditing(bool on) { editing_ = on; }
  // The editor is handling Enter: these writes go where ordinary output
  // goes and, with redirected output, only these writes are echoed.
  void SetEnterRewrite(bool on) { enter_rewrite_ = on; }

 private:
  void Write(std::string_view text);
  bool GoesToStandardOutput() const;
  bool EchoRuleHolds() const;
  // The bytes as standard output gets them; counts the column.
  std::string Redirected(std::string_view text);
  void CountRedirected(std::uint8_t byte);

  Screen& screen_;
  platform::StandardStreams& streams_;
  const ConsoleFlags& flags_;
  int redirected_column_ = 1;
  EchoTap* tap_ = nullptr;
  bool editing_ = false;
  bool enter_rewrite_ = false;
  bool ending_reply_ = false;
};

// The line-output core with the current channel selection.
class LineOutput {
 public:
  explicit LineOutput(ScreenChannel& screen) : screen_(screen) {}

  // Makes channel the channel of the next PrintLine only.
  void Select(PrintChannel& channel) { current_ = &channel; }
  // Fit check, text, line end; then the screen channel again, also when
  // the channel throws.
  void PrintLine(std::string_view text);
  // Drops a selection (an error ended the statement).
  void Reset() { current_ = &screen_; }
  PrintChannel& current() { return *current_; }

 private:
  ScreenChannel& screen_;
  PrintChannel* current_ = &screen_;
};

}  // namespace labels::console
