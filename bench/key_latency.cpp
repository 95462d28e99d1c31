// Key to echo on a pseudo-terminal: the program under test reads keys from
// the terminal and shows them; each key is written to the terminal's master
// side alone, and its time runs until the first byte of the answer is read.
// The answer is then read to its end (the terminal quiet for a moment)
// before the next key goes. CPU per key comes from wait4: a run that also
// sends the measured keys, less one that does only the same setting up.
//
//   bench_key_latency KIND KEYS PROGRAM [ARGUMENT]
//
// KIND: labels (the program at its first "Line 1: " prompt), editor (a
// program that shows "Line 1: " at once) or echo (a program that writes back
// each byte it reads: the floor). KEYS per scenario (at least 1,000).
// Prints per scenario: name, median and 99th percentile in microseconds,
// CPU microseconds per key.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kLeft = "\x1b[D";
constexpr std::string_view kRight = "\x1b[C";
constexpr std::string_view kBackspace = "\x7f";
constexpr std::string_view kEsc = "\x1b";
constexpr std::string_view kIns = "\x1b[2~";
constexpr int kQuietMs = 3;
constexpr std::size_t kLineLength = 200;

enum class Kind { Labels, Editor, Echo };

struct Program {
  Kind kind;
  const char* path;
  const char* argument;
};

class Session {
 public:
  explicit Session(const Program& program) : program_(program) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    child_ = forkpty(&master_, nullptr, nullptr, &size);
    if (child_ < 0) std::exit(1);
    if (child_ == 0) Exec();
    if (program.kind == Kind::Labels) {
      ReadUntil("How many blanks ?");
      Send("0\r");
      ReadUntil("Line 1:");
    } else if (program.kind == Kind::Editor) {
      ReadUntil("Line 1:");
    }
    Quiet();
  }

  // Microseconds from the key to the first byte of its answer.
  double Key(std::string_view key) {
    ++keys_sent_;
    const Clock::time_point start = Clock::now();
    Send(key);
    pollfd fd{master_, POLLIN, 0};
    while (poll(&fd, 1, 10000) < 0 && errno == EINTR) {
    }
    const Clock::time_point echoed = Clock::now();
    Quiet();
    return std::chrono::duration<double, std::micro>(echoed - start).count();
  }

  // Keys not measured: each waits for its answer all the same.
  void Untimed(std::string_view key) { Key(key); }

  void StartCounting() { keys_sent_ = 0; }
  int keys_sent() const { return keys_sent_; }

  // CPU microseconds of the whole run.
  double End() {
    kill(child_, SIGTERM);
    Drain();
    int status = 0;
    rusage usage{};
    wait4(child_, &status, 0, &usage);
    close(master_);
    return usage.ru_utime.tv_sec * 1e6 + usage.ru_utime.tv_usec + usage.ru_stime.tv_sec * 1e6 +
           usage.ru_stime.tv_usec;
  }

 private:
  [[noreturn]] void Exec() {
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("LABELS_PRINTER", "/dev/null", 1);
    setenv("ESCDELAY", "25", 1);
    char* argv[] = {const_cast<char*>(program_.path), const_cast<char*>(program_.argument), nullptr};
    execv(program_.path, argv);
    _exit(127);
  }

  void Send(std::string_view bytes) {
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::exit(1);
  }

  void ReadUntil(std::string_view text) {
    std::string seen;
    char buffer[4096];
    while (seen.find(text) == std::string::npos) {
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) std::exit(1);
      seen.append(buffer, static_cast<std::size_t>(got));
    }
  }

  // Reads until nothing more comes for a moment.
  void Quiet() {
    char buffer[4096];
    pollfd fd{master_, POLLIN, 0};
    while (poll(&fd, 1, kQuietMs) > 0) {
      if (read(master_, buffer, sizeof buffer) <= 0) return;
    }
  }

  void Drain() {
    char buffer[4096];
    while (read(master_, buffer, sizeof buffer) > 0) {
    }
  }

  Program program_;
  int keys_sent_ = 0;
  int master_ = -1;
  pid_t child_ = -1;
};

struct Scenario {
  const char* name;
  // Brings the line to where the keys are measured.
  void (*setup)(Session&);
  // The measured key number i, with what follows it unmeasured.
  double (*key)(Session&, int i);
};

void TypeLine(Session& session) {
  for (std::size_t i = 0; i < kLineLength; ++i) session.Untimed(std::string(1, static_cast<char>('a' + i % 26)));
}

void ToMiddle(Session& session) {
  for (std::size_t i = 0; i < kLineLength / 2; ++i) session.Untimed(kLeft);
}

// Plain keys at the end of the line, the line erased every 200.
double PlainKey(Session& session, int i) {
  const double us = session.Key(std::string(1, static_cast<char>('a' + i % 26)));
  if ((i + 1) % static_cast<int>(kLineLength) == 0) session.Untimed(kEsc);
  return us;
}

// Fifty left, fifty right, about the middle of the line.
double Arrow(Session& session, int i) { return session.Key((i / 50) % 2 == 0 ? kLeft : kRight); }

// In insert mode: Backspace, then the character it took typed again.
double BackspaceMidLine(Session& session, int i) {
  const double us = session.Key(kBackspace);
  session.Untimed(std::string(1, static_cast<char>('A' + i % 26)));
  return us;
}

void Nothing(Session&) {}

void LongLine(Session& session) {
  TypeLine(session);
  ToMiddle(session);
}

void LongLineInsert(Session& session) {
  LongLine(session);
  session.Untimed(kIns);
}

const Scenario kScenarios[] = {
    {"plain key", Nothing, PlainKey},
    {"arrow on 200 characters", LongLine, Arrow},
    {"Backspace mid-line on 200 characters", LongLineInsert, BackspaceMidLine},
};

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[at];
}

// The CPU of the keys is the run's less that of a run with the same setting
// up alone, shared among all keys of the loop: with Backspace they are
// half Backspace, half the character typed again.
void Measure(const Program& program, const Scenario& scenario, int keys) {
  Session baseline(program);
  scenario.setup(baseline);
  const double setup_cpu = baseline.End();

  Session session(program);
  scenario.setup(session);
  session.StartCounting();
  std::vector<double> latencies;
  latencies.reserve(static_cast<std::size_t>(keys));
  for (int i = 0; i < keys; ++i) latencies.push_back(scenario.key(session, i));
  const int sent = session.keys_sent();
  const double cpu = session.End();
  std::printf("%s\t%.1f\t%.1f\t%.1f\n", scenario.name, Percentile(latencies, 0.5),
              Percentile(latencies, 0.99), std::max(cpu - setup_cpu, 0.0) / sent);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_key_latency labels|editor|echo KEYS PROGRAM [ARGUMENT]\n");
    return 2;
  }
  const std::string_view kind = argv[1];
  const Program program{kind == "labels" ? Kind::Labels : kind == "editor" ? Kind::Editor : Kind::Echo, argv[3],
                        argc > 4 ? argv[4] : nullptr};
  const int keys = std::max(std::atoi(argv[2]), 1);
  for (const Scenario& scenario : kScenarios) Measure(program, scenario, keys);
  return 0;
}
