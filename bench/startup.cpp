// Start-up to the first screen: each program is started in a fresh
// pseudo-terminal, and the time runs from just before the fork to the
// first byte of the clear-screen sequence read from the terminal. Then the
// program gets SIGTERM and its peak memory comes from wait4. The programs
// take turns, so that both see the same machine.
//
//   bench_startup RUNS PROGRAM...
//
// Prints, per program: the median microseconds and the median peak RSS in KiB.

#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kClearScreen = "\x1b[2J";

struct Sample {
  double microseconds = 0;
  long max_rss_kib = 0;
};

[[noreturn]] void Exec(const char* program) {
  setenv("TERM", "xterm-256color", 1);
  setenv("LANG", "C.UTF-8", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  char* argv[] = {const_cast<char*>(program), nullptr};
  execv(program, argv);
  _exit(127);
}

// The time at which the text first shows in what the program writes.
std::chrono::steady_clock::time_point ReadUntil(int fd, std::string_view text) {
  std::string seen;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    const auto now = std::chrono::steady_clock::now();
    if (got <= 0) return now;  // ended without it: counts as the end
    seen.append(buffer, static_cast<std::size_t>(got));
    if (seen.find(text) != std::string::npos) return now;
  }
}

void Drain(int fd) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0 || (got < 0 && errno == EINTR)) continue;
    return;
  }
}

Sample RunOnce(const char* program) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) {
    std::perror("forkpty");
    std::exit(1);
  }
  if (child == 0) Exec(program);
  const auto shown = ReadUntil(master, kClearScreen);
  kill(child, SIGTERM);
  Drain(master);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  close(master);
  return {std::chrono::duration<double, std::micro>(shown - start).count(), usage.ru_maxrss};
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: bench_startup RUNS PROGRAM...\n";
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  const int programs = argc - 2;
  std::vector<std::vector<double>> times(programs);
  std::vector<std::vector<long>> memory(programs);
  for (int run = 0; run < runs; ++run) {
    for (int p = 0; p < programs; ++p) {
      const Sample sample = RunOnce(argv[2 + p]);
      times[p].push_back(sample.microseconds);
      memory[p].push_back(sample.max_rss_kib);
    }
  }
  for (int p = 0; p < programs; ++p) {
    std::cout << argv[2 + p] << '\t' << Median(times[p]) << '\t' << Median(memory[p]) << '\n';
  }
  return 0;
}
