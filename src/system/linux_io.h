#pragma once

#include <sys/types.h>

#include <functional>
#include <string_view>
#include <utility>

#include "system/linux_signals.h"

namespace labels::system {

// An owned file descriptor, closed with the object.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor over; it is no longer closed here.
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// One write that takes what fd has room for now and never blocks.
ssize_t WriteWithoutWaiting(int fd, std::string_view bytes);

// The status flags of a descriptor whose open file description is shared
// with the shell: read once, and again after each continue, as the shell
// may change them while we are stopped.
class SharedStatusFlags {
 public:
  explicit SharedStatusFlags(int fd) : fd_(fd) {}
  int fd() const { return fd_; }
  // -1 when they cannot be read.
  int Current(const SignalWait& signals);

 private:
  int fd_;
  int flags_ = -1;
  unsigned read_after_continues_ = 0;
};

// Writes every byte, across short writes, waiting for room through
// signals.Wait, so that a signal is acted on (signals.Check(), which may
// throw EndSignal) even while the reader has stopped reading. False on a
// failure, with errno set.
bool WriteAll(SharedStatusFlags& output, std::string_view bytes, SignalWait& signals);
// The same, for a descriptor written to now and then: its flags are read
// for this call.
bool WriteAll(int fd, std::string_view bytes, SignalWait& signals);

// Writes every byte, waiting at most patience_ms each time for room, and
// leaves signals to the next wait point. For the terminal's own sequences,
// which must not hold up a stop or an end. False when given up.
bool WriteWithin(int fd, std::string_view bytes, int patience_ms);

}  // namespace labels::system
