#include "terminal/linux_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "terminal/key_decoder.h"
#include "terminal/renderer.h"
#include "terminal/screen_view.h"

namespace labels::terminal {
namespace {

constexpr int kFewestCells = 2;
constexpr int kMostColumns = 254;  // the console counts columns up to one past the last
// A terminal that takes nothing for this long is past helping; slow
// serial lines still make progress well within it.
constexpr int kTerminalPatienceMs = 2000;

std::optional<int> PositiveNumber(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  const char* end = text + std::strlen(text);
  int value = 0;
  const auto [stop, error] = std::from_chars(text, end, value);
  if (error == std::errc::result_out_of_range && stop == end) return std::numeric_limits<int>::max();
  if (error != std::errc() || stop != end || value <= 0) return std::nullopt;
  return value;
}

int Dimension(unsigned short reported, const char* variable, int fallback, int most) {
  int value = reported > 0 ? reported : PositiveNumber(variable).value_or(fallback);
  return std::clamp(value, kFewestCells, most);
}

// TCSADRAIN lets what was written reach the screen and keeps the keys
// typed ahead; a drain cut short by a signal may never end (a line whose
// output is held), so the settings then go in at once.
bool SetAttributes(int fd, const termios& settings) {
  if (tcsetattr(fd, TCSADRAIN, &settings) == 0) return true;
  return errno == EINTR && tcsetattr(fd, TCSANOW, &settings) == 0;
}

}  // namespace

bool IsTerminal(int fd) { return isatty(fd) == 1; }

system::FileDescriptor OpenControllingTerminal(int input_fd) {
  constexpr int kFlags = O_RDWR | O_NOCTTY | O_CLOEXEC;
  system::FileDescriptor controlling(open("/dev/tty", kFlags));
  if (controlling.valid()) return controlling;
  char name[256];
  if (ttyname_r(input_fd, name, sizeof name) != 0) return {};
  return system::FileDescriptor(open(name, kFlags));
}

text::TerminalCharset LocaleCharset() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string previous = current ? current : "C";
  std::string codeset = "ANSI_X3.4-1968";
  if (std::setlocale(LC_CTYPE, "") != nullptr) codeset = nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, previous.c_str());
  return text::TerminalCharset::ForCodeset(codeset.c_str());
}

TerminalSize ReadTerminalSize(int fd, const SizeHints& hints) {
  winsize reported{};
  if (ioctl(fd, TIOCGWINSZ, &reported) != 0) reported = winsize{};
  const TerminalSize fallback;
  return TerminalSize{Dimension(reported.ws_row, hints.lines.c_str(), fallback.rows, WindowSize::kMostRows),
                      Dimension(reported.ws_col, hints.columns.c_str(), fallback.columns, kMostColumns)};
}

termios TerminalMode::RawFrom(const termios& found) {
  termios raw = found;
  raw.c_iflag &= ~(IGNBRK    // a break arrives as a NUL byte...
                   | BRKINT  // ...and sends no SIGINT
                   | PARMRK  // no parity marks inserted in the bytes
                   | ISTRIP  // all eight bits: UTF-8 and Alt keys
                   | INLCR   // NL stays NL
                   | IGNCR   // CR is not dropped
                   | ICRNL   // CR stays CR: Enter and Ctrl-M are the same key
                   | IXON    // Ctrl-S and Ctrl-Q are keys, not flow control
                   | IXOFF); // and the terminal driver sends neither
  raw.c_oflag &= ~OPOST;     // the renderer's bytes go out exactly as written
  raw.c_lflag &= ~(ECHO      // the console draws what was typed
                   | ECHONL  // not even a new line
                   | ICANON  // a key at a time, no line editing by the driver
                   | ISIG    // Ctrl-C, Ctrl-\ and Ctrl-Z are keys, not signals
                   | IEXTEN);// Ctrl-V and Ctrl-O are keys too
  raw.c_cflag &= ~(CSIZE     // eight-bit characters...
                   | PARENB);// ...without a parity bit
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;        // a read returns as soon as one byte is there
  raw.c_cc[VTIME] = 0;       // and waits for it without a time limit
  return raw;
}

bool TerminalMode::Take() {
  patience_ms_ = kTerminalPatienceMs;
  if (held()) {
    if (raw_mode_ && !SetAttributes(fd_, raw_)) return false;
    Write(Renderer::TakeSequence());
    return true;
  }
  if (raw_mode_ && !TakeSettings()) return false;
  Write(Renderer::TakeSequence());
  undo_.push_back([this] { Write(Renderer::ReleaseSequence()); });
  return true;
}

bool TerminalMode::TakeSettings() {
  termios found{};
  if (tcgetattr(fd_, &found) != 0) return false;
  raw_ = RawFrom(found);
  if (!SetAttributes(fd_, raw_)) return false;
  found_ = found;
  undo_.push_back([this, found] {
    // Can't do more for a terminal that refuses its own settings back.
    SetAttributes(fd_, found);
  });
  Write(KeyDecoder::TakeSequence());
  undo_.push_back([this] { Write(KeyDecoder::ReleaseSequence()); });
  return true;
}

void TerminalMode::Restore() {
  patience_ms_ = kTerminalPatienceMs;
  while (!undo_.empty()) {
    auto undo = std::move(undo_.back());
    undo_.pop_back();
    undo();
  }
}

// Once the terminal has been given up, the rest of the same take or
// restore does not wait for it again.
void TerminalMode::Write(std::string_view bytes) {
  if (!system::WriteWithin(fd_, bytes, patience_ms_)) patience_ms_ = 0;
}

}  // namespace labels::terminal
