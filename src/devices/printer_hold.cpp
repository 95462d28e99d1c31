/*
 * Keeps two runs from writing to one printer and a run from printing onto its own terminal or
 * output. HoldPrinter takes an flock on the open descriptor and, when another holds it, looks up
 * the holder's pid in /proc/locks for the message. The other two checks compare the printer's stat
 * data with the standard streams and the session's terminal.
 */
#include "devices/printer_hold.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include <sys/file.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace labels::devices {

namespace {

// The kernel's memory devices (null, zero, full): no stream reaches a
// printer there, so runs that share them have nothing to mix up.
constexpr unsigned kMemoryDeviceMajor = 1;

// If the file cannot be opened the text is empty, and the refusal then goes out without a pid.
std::string ReadProcLocks() {
  std::ifstream in("/proc/locks");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// "MAJ:MIN:INODE" as /proc/locks writes it, the device in hexadecimal.
bool NamesFile(std::string_view key, const struct stat& file) {
  unsigned device_major = 0;
  unsigned device_minor = 0;
  unsigned long inode = 0;
  char rest = 0;
  const std::string text(key);
  // "08:01:1234" gives major 8, minor 1, inode 1234 and a count of 3; any character after the
  // inode fills rest, makes the count 4 and fails the match.
  return std::sscanf(text.c_str(), "%x:%x:%lu%c", &device_major, &device_minor, &inode, &rest) == 3 &&
         device_major == major(file.st_dev) && device_minor == minor(file.st_dev) &&
         inode == file.st_ino;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(line.find(' ', start), line.size());
    words.push_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

bool IsMemoryDevice(const struct stat& file) {
  return S_ISCHR(file.st_mode) && major(file.st_rdev) == kMemoryDeviceMajor;
}

bool SameFile(int fd, const struct stat& file) {
  struct stat other {};
  return ::fstat(fd, &other) == 0 && other.st_dev == file.st_dev && other.st_ino == file.st_ino;
}

// Compares the device number, not the inode as SameFile does, since one terminal can be reached
// through several nodes.
bool SameTerminalDevice(int fd, const struct stat& printer) {
  struct stat other {};
  return ::isatty(fd) && ::fstat(fd, &other) == 0 && S_ISCHR(other.st_mode) &&
         other.st_rdev == printer.st_rdev;
}

}  // namespace

// A line: "1: FLOCK  ADVISORY  WRITE 4711 08:01:1234 0 EOF"; a process
// that waits for the lock has "->" before FLOCK.
std::optional<int> FlockHolder(std::string_view proc_locks, const struct stat& file) {
  std::size_t at = 0;
  while (at < proc_locks.size()) {
    const std::size_t end = std::min(proc_locks.find('\n', at), proc_locks.size());
    const std::vector<std::string_view> words = Words(proc_locks.substr(at, end - at));
    at = end + 1;
    // In the line above, word 1 is FLOCK, word 4 the pid and word 5 the file. A waiter has "->" as
    // word 1, so it is not mistaken for the holder.
    if (words.size() < 6 || words[1] != "FLOCK" || !NamesFile(words[5], file)) continue;
    int pid = 0;
    const auto [stop, error] = std::from_chars(words[4].begin(), words[4].end(), pid);
    if (error == std::errc{} && stop == words[4].end() && pid > 0) return pid;
  }
  return std::nullopt;
}

std::optional<std::string> HoldPrinter(int fd, const struct stat& info) {
  if (IsMemoryDevice(info)) return std::nullopt;
  // Only a lock held elsewhere refuses the printer; where flock fails for another reason, the run
  // goes on without one. The lock lasts while the descriptor stays open, so the caller must keep
  // it for the whole run.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return std::nullopt;
  const std::optional<int> holder = FlockHolder(ReadProcLocks(), info);
  if (!holder) return "in use by another run";
  return "in use by another run (pid " + std::to_string(*holder) + ")";
}

bool IsOwnTerminal(int fd, const struct stat& info) {
  if (!S_ISCHR(info.st_mode) || !::isatty(fd)) return false;
  if (::tcgetsid(fd) == ::getsid(0)) return true;  // the controlling terminal, by any name
  return SameTerminalDevice(STDIN_FILENO, info) || SameTerminalDevice(STDOUT_FILENO, info);
}

std::optional<std::string_view> SameFileAsStandardStream(const struct stat& info) {
  // With both the printer and standard output on /dev/null the inodes match, yet nothing can be
  // overwritten there.
  if (IsMemoryDevice(info)) return std::nullopt;
  if (SameFile(STDOUT_FILENO, info)) return "standard output";
  if (SameFile(STDERR_FILENO, info)) return "standard error";
  return std::nullopt;
}

}  // namespace labels::devices
