#pragma once

#include <functional>
#include <string_view>
#include <utility>

#include "platform/linux_signals.h"

namespace labels::platform {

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

// Looks a variable up like getenv: null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// Writes every byte, across short writes. A write cut short by a signal is
// retried after signals.Check(), which may throw EndSignal; a descriptor
// left non-blocking by someone else is waited for, and a signal recorded
// meanwhile is acted on. False on any other failure, with errno set.
bool WriteAll(int fd, std::string_view bytes, SignalWait& signals);

}  // namespace labels::platform
