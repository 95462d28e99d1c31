#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace labels::devices {

// The pid that /proc/locks gives for a flock lock on the file, from that
// file's text. Nothing when no such lock is listed.
std::optional<int> FlockHolder(std::string_view proc_locks, const struct stat& file);

// Holds the open printer for this run alone (an exclusive flock, let go at
// the close). Nothing when held, or when the file system keeps no locks;
// the reason for the diagnostic when another process has it.
std::optional<std::string> HoldPrinter(int fd, const struct stat& info);

// Whether the open printer is the terminal of the keyboard or the screen:
// standard input or output, or the controlling terminal (/dev/tty).
bool IsOwnTerminal(int fd, const struct stat& info);

// "standard output" or "standard error" when the open printer is the same
// file as that stream, by whatever name it was opened (/dev/stdout, the
// path given to the shell's >); nothing otherwise, and nothing for the
// kernel's memory devices, which mix up nothing.
std::optional<std::string_view> SameFileAsStandardStream(const struct stat& info);

}  // namespace labels::devices
