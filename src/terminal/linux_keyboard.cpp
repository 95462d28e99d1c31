#include "terminal/linux_keyboard.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace labels::terminal {

std::optional<KeyEvent> LinuxKeyboard::Poll() {
  ReadAvailable();
  CompleteEscapeIfDue();
  return TakeQueued();
}

// Every turn of the loop acts on signals, sleeps until a byte comes, a
// lone Esc is due or a signal cuts the sleep short, and reads what came.
// No look before the sleep: bytes already waiting end it at once.
std::optional<KeyEvent> LinuxKeyboard::Wait() {
  for (;;) {
    if (std::optional<KeyEvent> event = TakeQueued()) return event;
    signals_.Check();
    if (signals_.TakeRedraw()) return std::nullopt;
    if (signals_.WaitReadable(fd_, WaitLimitMs()) == system::SignalWait::Outcome::Ready && ReadOnce()) {
      ReadAvailable();
    }
    CompleteEscapeIfDue();
  }
}

void LinuxKeyboard::Discard() {
  tcflush(fd_, TCIFLUSH);  // fails only on a terminal that is gone; the next read tells
  decoder_.Reset();
  queue_.clear();
}

void LinuxKeyboard::ReadAvailable() {
  while (Readable() && ReadOnce()) {
  }
}

bool LinuxKeyboard::Readable() const {
  pollfd watched{fd_, POLLIN, 0};
  return poll(&watched, 1, 0) > 0;
}

// A read that left room in the buffer took all there was.
bool LinuxKeyboard::ReadOnce() {
  std::array<std::uint8_t, kReadBytes> bytes;
  const ssize_t got = read(fd_, bytes.data(), bytes.size());
  if (got > 0) {
    Decode(bytes.data(), static_cast<std::size_t>(got));
    return static_cast<std::size_t>(got) == bytes.size();
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return false;
  HungUp();
}

void LinuxKeyboard::Decode(const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) decoder_.Feed(bytes[i], decoded_);
  Enqueue();
  last_byte_ = Clock::now();
}

void LinuxKeyboard::CompleteEscapeIfDue() {
  if (!decoder_.Pending()) return;
  decoder_.Tick(MillisecondsSince(last_byte_), decoded_);
  Enqueue();
}

void LinuxKeyboard::Enqueue() {
  for (const KeyEvent& event : decoded_) {
    if (queue_.size() < kTypeAheadKeys) {
      queue_.push_back(event);
    } else if (queue_.size() == kTypeAheadKeys) {
      queue_.push_back(KeyEvent{KeyEvent::Kind::Refused, {}});
    }
  }
  decoded_.clear();
}

int LinuxKeyboard::MillisecondsSince(Clock::time_point then) const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - then);
  return static_cast<int>(std::min<std::chrono::milliseconds::rep>(elapsed.count(), 1 << 30));
}

int LinuxKeyboard::WaitLimitMs() const {
  if (!decoder_.Pending()) return -1;
  return std::max(0, decoder_.escape_delay_ms() - MillisecondsSince(last_byte_));
}

std::optional<KeyEvent> LinuxKeyboard::TakeQueued() {
  if (queue_.empty()) return std::nullopt;
  KeyEvent event = queue_.front();
  queue_.pop_front();
  return event;
}

void LinuxKeyboard::HungUp() { throw system::EndSignal{SIGHUP}; }

}  // namespace labels::terminal
