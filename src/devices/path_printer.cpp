#include "devices/path_printer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "system/deadline.h"
#include "devices/printer_hold.h"
#include "text/quoting.h"

namespace labels::devices {

namespace {

// How long to wait before asking again when poll() says writable but the
// byte was still not taken: the lp driver has no poll and always says so.
constexpr std::chrono::milliseconds kRetryPause{10};

struct ErrnoStatus {
  int error;
  DeviceStatus status;
};

// EIO is sorted by the printer's status lines first, where it has them.
constexpr std::array kWriteErrors{
    ErrnoStatus{ENOSPC, DeviceStatus::OutOfPaper},
    ErrnoStatus{EDQUOT, DeviceStatus::OutOfPaper},
    ErrnoStatus{EIO, DeviceStatus::IoError},
    ErrnoStatus{EPIPE, DeviceStatus::IoError},
    ErrnoStatus{EFBIG, DeviceStatus::IoError},
    ErrnoStatus{ENODEV, DeviceStatus::Unavailable},
    ErrnoStatus{ENXIO, DeviceStatus::Unavailable},
    ErrnoStatus{EBADF, DeviceStatus::Unavailable},
    ErrnoStatus{EINVAL, DeviceStatus::Unavailable},
    ErrnoStatus{EACCES, DeviceStatus::Unavailable},
    ErrnoStatus{EPERM, DeviceStatus::Unavailable},
};

constexpr std::string_view kNoReader = "no reader (start the spooler first)";
constexpr std::string_view kReaderLeft = "reader left";
constexpr std::string_view kNotASerialLine = "not a serial line (a terminal device)";
constexpr std::string_view kOwnTerminal =
    "this run's own terminal (keyboard and screen)";

// What the printer's status lines tell, where they tell anything.
struct LpCondition {
  DeviceStatus status;
  std::string_view reason;
};

std::optional<LpCondition> FindLpCondition(int lp_status) {
  if (lp_status & LP_POUTPA) return LpCondition{DeviceStatus::OutOfPaper, "paper out"};
  if (!(lp_status & LP_PSELECD)) return LpCondition{DeviceStatus::Timeout, "off-line"};
  // The error line is active low.
  if (!(lp_status & LP_PERRORP)) return LpCondition{DeviceStatus::Fault, "printer fault"};
  return std::nullopt;
}

// "30", "0.3", "1.25": as the user would write LABELS_PRINTER_TIMEOUT.
std::string Seconds(std::chrono::milliseconds limit) {
  std::string text = std::to_string(limit.count() / 1000);
  const auto fraction = static_cast<int>(limit.count() % 1000);
  if (fraction == 0) return text;
  char digits[8];
  std::snprintf(digits, sizeof digits, ".%03d", fraction);
  text.append(digits);
  text.erase(text.find_last_not_of('0') + 1);
  return text;
}

// A missing path is never made: a mistyped device must not become a file.
// Outside /dev, in a folder that exists, it may be meant as one.
bool MayBeCaptureFile(const std::string& path) {
  if (path.empty() || path.starts_with("/dev/")) return false;
  const std::size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat info {};
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A FIFO without reader and a socket both refuse with ENXIO, which alone
// reads as if the path had no device behind it.
std::string ReasonForOpenError(int error, const std::string& path) {
  struct stat info {};
  if (error == ENXIO && ::stat(path.c_str(), &info) == 0) {
    if (S_ISFIFO(info.st_mode)) return std::string(kNoReader);
    if (S_ISSOCK(info.st_mode)) return "a socket (a print server is socket://HOST:PORT)";
  }
  if (error == ENOENT && MayBeCaptureFile(path)) {
    return std::string(std::strerror(error)) +
           "; to print into a file, make it first: : > " + text::ShellWord(path);
  }
  return std::strerror(error);
}


// Output reaches the line unchanged and nothing typed at the far end is
// echoed back to it; speed, character size, parity and flow control stay as
// the user set them with stty.
termios PrinterTerminal(termios settings) {
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // no LF -> CR LF, no tab expansion
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  settings.c_cflag |= CLOCAL;  // no waiting for carrier, no hang-up on its loss
  return settings;
}

}  // namespace

DeviceStatus StatusForLpBits(int lp_status, DeviceStatus fallback) {
  const std::optional<LpCondition> condition = FindLpCondition(lp_status);
  return condition ? condition->status : fallback;
}

DeviceStatus StatusForWriteError(int error, std::optional<int> lp_status) {
  if (error == EIO && lp_status) return StatusForLpBits(*lp_status, DeviceStatus::IoError);
  const auto* found = std::find_if(kWriteErrors.begin(), kWriteErrors.end(),
                                   [error](const ErrnoStatus& e) { return e.error == error; });
  return found != kWriteErrors.end() ? found->status : DeviceStatus::IoError;
}

// A printer that took no byte within the limit is not ready, unless its
// status lines say more.
DeviceStatus StatusForTimeLimit(std::optional<int> lp_status) {
  return lp_status ? StatusForLpBits(*lp_status, DeviceStatus::Timeout) : DeviceStatus::Timeout;
}

PathPrinter::PathPrinter(std::string path, std::chrono::milliseconds not_ready_limit,
                           system::SignalWait& signals, std::optional<SerialLine> line)
    : path_(std::move(path)), limit_(not_ready_limit), signals_(signals), line_(std::move(line)) {}


PathPrinter::~PathPrinter() { Close(); }

// Non-blocking at open, so that neither a FIFO without reader nor a serial
// line without carrier makes the open wait; O_APPEND keeps what a capture
// file already holds.
DeviceStatus PathPrinter::Open() {
  if (fd_ >= 0) return DeviceStatus::Ok;
  for (;;) {
    const int fd =
        ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_APPEND | O_CLOEXEC);
    if (fd >= 0) return Adopt(fd);
    if (errno != EINTR) return FailOpen(errno);
    signals_.Check();
  }
}

DeviceStatus PathPrinter::FailOpen(int error) {
  return Fail(DeviceStatus::Unavailable, ReasonForOpenError(error, path_));
}

DeviceStatus PathPrinter::Adopt(int fd) {
  system::FileDescriptor pending(fd);  // closed unless handed over
  struct stat info {};
  if (::fstat(fd, &info) != 0) return FailOpen(errno);
  const bool character_device = S_ISCHR(info.st_mode);
  if (!character_device && !S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) {
    return Fail(DeviceStatus::Unavailable, "not a device, a regular file or a FIFO");
  }
  // Printer bytes on the screen would put it out of step with what the
  // program thinks it shows.
  if (IsOwnTerminal(fd, info)) return Fail(DeviceStatus::Unavailable, kOwnTerminal);
  // The printer's bytes and the run's own output would overwrite each other.
  if (const std::optional<std::string_view> stream = SameFileAsStandardStream(info)) {
    return Fail(DeviceStatus::Unavailable, "the same file as this run's " + std::string(*stream));
  }
  // Before the terminal settings, which belong to the run that holds it.
  if (const std::optional<std::string> held = HoldPrinter(fd, info)) {
    return Fail(DeviceStatus::Unavailable, *held);
  }
  const bool terminal = character_device && ::isatty(fd);
  if (line_ && !terminal) return Fail(DeviceStatus::Unavailable, kNotASerialLine);
  if (terminal && !TakeTerminal(fd)) return FailOpen(errno);
  lp_device_ = character_device && !terminal;
  fifo_ = S_ISFIFO(info.st_mode);
  fd_ = pending.Release();
  return DeviceStatus::Ok;
}

bool PathPrinter::TakeTerminal(int fd) {
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) return false;
  const termios printer = line_ ? WithSerialSettings(PrinterTerminal(settings), *line_)
                                : PrinterTerminal(settings);
  while (::tcsetattr(fd, TCSANOW, &printer) != 0) {
    if (errno != EINTR) return false;
    signals_.Check();
  }
  saved_terminal_ = settings;
  line_guard_.emplace(fd, settings);
  if (line_ && line_->flow == FlowControl::DtrDsr) {
    int ready = TIOCM_DTR;
    (void)::ioctl(fd, TIOCMBIS, &ready);  // a line without modem lines has nothing to raise
  }
  return true;
}

// Only DTR/DSR flow control is asked before each byte; the kernel keeps
// the others. A line that cannot tell its modem lines counts as ready.
bool PathPrinter::PrinterReady() const {
  if (!line_ || line_->flow != FlowControl::DtrDsr) return true;
  int lines = 0;
  if (::ioctl(fd_, TIOCMGET, &lines) != 0) return true;
  return (lines & TIOCM_DSR) != 0;
}

// The deadline is set when a byte is first refused and again after each
// byte taken: an interrupted wait goes on with what is left of it, and a
// write taken at once costs no clock. A FIFO with room never blocks, so a
// long feed would run through a signal if it were not looked at before
// every request. A signal after some bytes were taken ends the write
// with them, so that they are counted; the next Write meets the signal.
WriteResult PathPrinter::Write(Bytes bytes) {
  if (fd_ < 0) return {0, Fail(DeviceStatus::Unavailable, "not open")};
  std::size_t taken = 0;
  std::optional<Clock::time_point> deadline;
  bool said_ready = false;
  while (taken < bytes.size()) {
    if (taken > 0 && signals_.Recorded()) break;  // counted first; the next Write looks at it
    signals_.Check();
    // Under DTR/DSR each byte waits for the printer's word.
    const std::size_t asked = line_ && line_->flow == FlowControl::DtrDsr ? 1 : bytes.size() - taken;
    const ssize_t written = PrinterReady() ? ::write(fd_, bytes.data() + taken, asked) : 0;
    if (written > 0) {
      taken += static_cast<std::size_t>(written);
      deadline.reset();
      said_ready = false;
      continue;
    }
    const int error = written < 0 ? errno : EAGAIN;  // 0 bytes: not taken
    if (error == EINTR) continue;
    if (error != EAGAIN && error != EWOULDBLOCK) return {taken, FailWrite(error)};
    if (!deadline) deadline = Clock::now() + limit_;
    if (Clock::now() >= *deadline) return {taken, FailTimeLimit()};
    if (said_ready) Pause(*deadline);
    said_ready = WaitWritable(*deadline);
  }
  return {taken, DeviceStatus::Ok};
}

// What a FIFO's reader has not read yet is lost if it leaves.
std::uint64_t PathPrinter::Vouched(std::uint64_t taken) {
  const std::uint64_t unread = UnreadInPipe();
  return taken > unread ? taken - unread : 0;
}

std::uint64_t PathPrinter::UnreadInPipe() const {
  int unread = 0;
  if (!fifo_ || fd_ < 0 || ::ioctl(fd_, FIONREAD, &unread) != 0 || unread < 0) return 0;
  return static_cast<std::uint64_t>(unread);
}

// A FIFO's reader has every byte once the pipe is empty; one that reads
// nothing for the limit is not ready, one that leaves first lost the rest.
DeviceStatus PathPrinter::Finish() {
  std::uint64_t unread = UnreadInPipe();
  Clock::time_point deadline = Clock::now() + limit_;
  while (unread > 0) {
    signals_.Check();
    pollfd request{fd_, POLLOUT, 0};
    if (::poll(&request, 1, 0) > 0 && (request.revents & POLLERR) != 0) {
      return Fail(StatusForWriteError(EPIPE, std::nullopt), kReaderLeft);
    }
    if (Clock::now() >= deadline) return FailTimeLimit();
    Pause(deadline);
    const std::uint64_t now_unread = UnreadInPipe();
    if (now_unread < unread) deadline = Clock::now() + limit_;
    unread = now_unread;
  }
  return DeviceStatus::Ok;
}

DeviceStatus PathPrinter::FailWrite(int error) {
  const std::optional<int> lp_status = LpStatus();
  if (error == EIO && lp_status) {
    if (const std::optional<LpCondition> condition = FindLpCondition(*lp_status)) {
      return Fail(condition->status, condition->reason);
    }
  }
  const DeviceStatus status = StatusForWriteError(error, lp_status);
  return Fail(status, error == EPIPE ? kReaderLeft : std::strerror(error));
}

DeviceStatus PathPrinter::FailTimeLimit() {
  if (const std::optional<int> lp_status = LpStatus()) {
    if (const std::optional<LpCondition> condition = FindLpCondition(*lp_status)) {
      return Fail(condition->status, condition->reason);
    }
  }
  if (!PrinterReady()) {
    return Fail(DeviceStatus::Timeout,
                "its DSR line stayed off for " + Seconds(limit_) + " s (LABELS_PRINTER_TIMEOUT)");
  }
  return Fail(StatusForTimeLimit(std::nullopt),
              "took no byte for " + Seconds(limit_) + " s (LABELS_PRINTER_TIMEOUT)");
}

DeviceStatus PathPrinter::Fail(DeviceStatus status, std::string_view reason) {
  failure_reason_.assign(reason);
  return status;
}

DeviceFailure PathPrinter::Failure() const { return {text::Visible(path_), failure_reason_}; }

// True when poll() gave no reason to wait: the descriptor is writable, in
// error or hung up (the next write tells which), or poll itself failed.
bool PathPrinter::WaitWritable(Clock::time_point deadline) {
  return WaitFor(fd_, system::MillisecondsUntil(deadline));
}

void PathPrinter::Pause(Clock::time_point deadline) {
  WaitFor(-1, std::min(system::MillisecondsUntil(deadline), static_cast<int>(kRetryPause.count())));
}

// Through the signal wait, so that a signal recorded just before the wait
// cuts it short instead of being slept through to the deadline; the
// caller looks at it.
bool PathPrinter::WaitFor(int fd, int timeout_ms) {
  return signals_.WaitWritable(fd, timeout_ms) == system::SignalWait::Outcome::Ready;
}

std::optional<int> PathPrinter::LpStatus() const {
  if (!lp_device_) return std::nullopt;
  int status = 0;
  if (::ioctl(fd_, LPGETSTATUS, &status) != 0) return std::nullopt;
  return status;
}

void PathPrinter::Close() {
  if (fd_ < 0) return;
  const int fd = std::exchange(fd_, -1);
  line_guard_.reset();
  if (saved_terminal_) {
    // Queued output was already processed when it was written, so putting
    // the user's settings back at once changes none of it.
    (void)::tcsetattr(fd, TCSANOW, &*saved_terminal_);  // best effort at the end
    saved_terminal_.reset();
  }
  (void)::close(fd);  // a failed close cannot be helped; the descriptor is gone either way
}

}  // namespace labels::devices
