#include "system/linux_signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cerrno>
#include <ctime>
#include <utility>
#include <vector>

namespace labels::system {
namespace {

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

// Written only by the handlers (and by RecordEnd), read by the program.
std::atomic<int> recorded_end{0};
std::atomic<bool> recorded_stop{false};
std::atomic<bool> recorded_continue{false};
std::atomic<bool> recorded_resize{false};

void RecordFirstEnd(int number) {
  int none = 0;
  recorded_end.compare_exchange_strong(none, number);
}

extern "C" void RecordSignal(int number) {
  switch (number) {
    case SIGTSTP: recorded_stop.store(true); break;
    case SIGCONT: recorded_continue.store(true); break;
    case SIGWINCH: recorded_resize.store(true); break;
    default: RecordFirstEnd(number); break;
  }
}

class AtomicRecord : public SignalRecord {
 public:
  void Clear() override {
    recorded_end.store(0);
    recorded_stop.store(false);
    recorded_continue.store(false);
    recorded_resize.store(false);
  }
  bool Any() const override {
    return recorded_end.load() != 0 || recorded_stop.load() || recorded_continue.load() ||
           recorded_resize.load();
  }
  int TakeEnd() override { return recorded_end.exchange(0); }
  bool TakeStop() override { return recorded_stop.exchange(false); }
  bool TakeContinue() override { return recorded_continue.exchange(false); }
  bool TakeResize() override { return recorded_resize.exchange(false); }
  void RecordEnd(int number) override { RecordFirstEnd(number); }
};

// Besides the usual four, every other signal whose default action ends the
// process without a fault: left alone, it would leave the terminal raw.
// The real-time signals are added at run time, as the C library keeps the
// lowest few for itself.
constexpr std::array kFixedEndSignals{SIGHUP,  SIGTERM, SIGINT,  SIGQUIT,   SIGUSR1,
                                      SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,
                                      SIGPWR,  SIGXCPU, SIGSTKFLT};
constexpr std::array kJobSignals{SIGTSTP, SIGCONT, SIGWINCH};
// SIGPIPE and SIGXFSZ are ignored: the write then fails with EPIPE or EFBIG,
// which the printer reports as an error.
constexpr std::array kIgnoredSignals{SIGPIPE, SIGXFSZ};

std::vector<int> RecordedSignals() {
  std::vector<int> recorded(kFixedEndSignals.begin(), kFixedEndSignals.end());
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) recorded.push_back(number);
  recorded.insert(recorded.end(), kJobSignals.begin(), kJobSignals.end());
  return recorded;
}

void SetAction(int number, void (*handler)(int), struct sigaction* old) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking call returns EINTR
  sigaction(number, &action, old);
}

// The C library keeps signals 32 and 33 (thread cancellation, set*id
// across threads) for itself: its sigaction refuses them, and their
// default action would end the run with the terminal left raw. The kernel
// takes an "ignore" for them; should the library ever need one, it
// installs its own handler over ours, as it would over the default. Only
// where the kernel's record of an action is known, and only over the
// default.
void IgnoreTheLibrarysOwnSignals() {
#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__)
  struct KernelAction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    std::uint64_t mask;
  };
  for (int number : {32, 33}) {
    KernelAction current{};
    if (::syscall(SYS_rt_sigaction, number, nullptr, &current, sizeof current.mask) != 0) continue;
    if (current.handler != SIG_DFL) continue;
    const KernelAction ignore{SIG_IGN, 0, nullptr, 0};
    (void)::syscall(SYS_rt_sigaction, number, &ignore, nullptr, sizeof ignore.mask);  // best effort
  }
#endif
}

timespec FromMilliseconds(int ms) {
  return timespec{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
}

}  // namespace

SignalRecord& HandlerRecord() {
  static AtomicRecord record;
  return record;
}

void StopThisProcess() {
  struct sigaction ours {};
  SetAction(SIGTSTP, SIG_DFL, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigset_t previous;
  pthread_sigmask(SIG_UNBLOCK, &stop, &previous);
  raise(SIGTSTP);  // returns once continued
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
}

LinuxSignals::LinuxSignals(SignalRecord& record, std::function<void()> stop_process)
    : record_(record), stop_process_(std::move(stop_process)), recorded_(RecordedSignals()) {
  sigemptyset(&recorded_set_);
  for (int number : recorded_) sigaddset(&recorded_set_, number);
  Install();
}

LinuxSignals::~LinuxSignals() { Uninstall(); }

void LinuxSignals::Install() {
  record_.Clear();
  for (int number : recorded_) SetAction(number, RecordSignal, &previous_actions_[number]);
  for (int number : kIgnoredSignals) SetAction(number, SIG_IGN, &previous_actions_[number]);
  IgnoreTheLibrarysOwnSignals();
  installed_ = true;
}

void LinuxSignals::Uninstall() {
  if (!installed_) return;
  installed_ = false;
  for (int number : recorded_) sigaction(number, &previous_actions_[number], nullptr);
  for (int number : kIgnoredSignals) sigaction(number, &previous_actions_[number], nullptr);
}

void LinuxSignals::Check() {
  if (ended_ == 0) ended_ = record_.TakeEnd();
  if (ended_ != 0) throw EndSignal{ended_};
  if (record_.TakeStop()) StopAndContinue();
  if (record_.TakeContinue()) Continued();
  if (record_.TakeResize()) Redraw();
}

bool LinuxSignals::TakeRedraw() { return std::exchange(redraw_due_, false); }

void LinuxSignals::NoteHangUp() { record_.RecordEnd(SIGHUP); }

// The recorded signals stay blocked from the look at the record until
// ppoll unblocks them atomically, so one that arrives in between cuts the
// ppoll short instead of waiting for the next key. Once the run is ending,
// a device that makes no progress within the grace time is given up.
SignalWait::Outcome LinuxSignals::Wait(int fd, short events, int timeout_ms) {
  const bool graced = ended_ != 0 && (timeout_ms < 0 || timeout_ms > kEndingGraceMs);
  if (graced) timeout_ms = kEndingGraceMs;
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &recorded_set_, &previous);
  Outcome outcome = Outcome::Interrupted;
  if (!record_.Any()) {
    pollfd watched{fd, events, 0};
    const timespec limit = FromMilliseconds(timeout_ms);
    const int result = ppoll(&watched, 1, timeout_ms < 0 ? nullptr : &limit, &previous);
    if (result > 0) outcome = Outcome::Ready;
    if (result == 0 && !graced) outcome = Outcome::TimedOut;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return outcome;
}

void LinuxSignals::StopAndContinue() {
  if (reactions_.release_terminal) reactions_.release_terminal();
  stop_process_();
  record_.TakeContinue();  // this continue is handled right here
  Continued();
}

void LinuxSignals::Continued() {
  ++continues_;
  if (reactions_.take_terminal) reactions_.take_terminal();
  Redraw();
}

void LinuxSignals::Redraw() {
  if (reactions_.redraw) reactions_.redraw();
  redraw_due_ = true;
}

}  // namespace labels::system
