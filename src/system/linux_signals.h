#pragma once

#include <poll.h>
#include <signal.h>

#include <array>
#include <functional>
#include <vector>

#include "system/signals.h"

namespace labels::system {

// What the signal handlers recorded. The handlers only store into
// lock-free atomics; everything else happens when the program asks here.
class SignalRecord {
 public:
  virtual ~SignalRecord() = default;
  virtual void Clear() = 0;
  virtual bool Any() const = 0;
  // The number of the first signal that asks the run to end; 0 if none.
  virtual int TakeEnd() = 0;
  virtual bool TakeStop() = 0;
  virtual bool TakeContinue() = 0;
  virtual bool TakeResize() = 0;
  // Ends the run as if the signal had come (a terminal that hung up).
  virtual void RecordEnd(int number) = 0;
};

// The record the real handlers write to.
SignalRecord& HandlerRecord();

// The part of the signal handling that the blocking calls of the bottom
// layers need.
class SignalWait {
 public:
  enum class Outcome { Ready, TimedOut, Interrupted };
  virtual ~SignalWait() = default;
  // Called at every point where the program may block (key wait, reading
  // standard input, waiting for the printer) after a system call was cut
  // short by a signal. Acts on what the signal handlers recorded: throws
  // EndSignal, stops the process (after putting the terminal back) and
  // takes the terminal again on continue, or notes a redraw.
  virtual void Check() = 0;
  // True once after a resize or a continue: the screen must be drawn again.
  virtual bool TakeRedraw() = 0;
  // True while a signal waits for the next Check; no system call, so that
  // it can be asked before every write.
  virtual bool Recorded() const = 0;
  // How many continues after a stop have been handled: what another process
  // sharing a descriptor changed while we were stopped is read again after.
  virtual unsigned Continues() const = 0;
  // Waits for poll events on fd (a negative fd: only the time passes), at
  // most timeout_ms (negative: no limit). Returns Interrupted at once when
  // a signal has been recorded, so that no recorded signal is slept
  // through; the caller then Checks.
  virtual Outcome Wait(int fd, short events, int timeout_ms) = 0;
  Outcome WaitReadable(int fd, int timeout_ms) { return Wait(fd, POLLIN, timeout_ms); }
  Outcome WaitWritable(int fd, int timeout_ms) { return Wait(fd, POLLOUT, timeout_ms); }
  // The terminal is gone: the next Check ends the run as on SIGHUP.
  virtual void NoteHangUp() = 0;
};

// What the frame does around a stop and on a redraw.
struct SignalReactions {
  std::function<void()> release_terminal;  // before the process stops
  std::function<void()> take_terminal;     // after it continues
  std::function<void()> redraw;            // the next Show draws every cell
};

// Stops the process with the default action of SIGTSTP and returns once
// it is continued.
void StopThisProcess();

// Handlers for every signal that could end or stop the process without a
// fault (the real-time ones included), for SIGCONT and SIGWINCH; SIGPIPE
// and SIGXFSZ ignored. Installed for the object's life.
//
// The first end is final: every Check after it throws it again, and a
// Wait gives a device only the grace time to make progress, so that the
// last screen and the terminal's own settings still go out to a terminal
// that reads, and one that stopped reading cannot hold the end up.
class LinuxSignals : public SignalWait {
 public:
  explicit LinuxSignals(SignalRecord& record = HandlerRecord(),
                        std::function<void()> stop_process = StopThisProcess);
  ~LinuxSignals() override;
  LinuxSignals(const LinuxSignals&) = delete;
  LinuxSignals& operator=(const LinuxSignals&) = delete;

  void SetReactions(SignalReactions reactions) { reactions_ = std::move(reactions); }

  void Check() override;
  bool TakeRedraw() override;
  bool Recorded() const override { return record_.Any(); }
  unsigned Continues() const override { return continues_; }
  Outcome Wait(int fd, short events, int timeout_ms) override;
  void NoteHangUp() override;

  // Puts back the dispositions found; a second call does nothing.
  void Uninstall();

 private:
  void Install();
  void StopAndContinue();
  void Continued();
  void Redraw();

  static constexpr int kEndingGraceMs = 2000;

  SignalRecord& record_;
  std::function<void()> stop_process_;
  std::vector<int> recorded_;
  sigset_t recorded_set_;
  std::array<struct sigaction, NSIG> previous_actions_{};
  SignalReactions reactions_;
  bool installed_ = false;
  bool redraw_due_ = false;
  unsigned continues_ = 0;
  int ended_ = 0;  // the signal that ends the run, once it is known
};

}  // namespace labels::system
