#pragma once

// Runs the built program the way a user or a script would: with redirected
// standard streams, or in a pseudo-terminal read through libvterm.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/terminal_mode.h"
#include "support/vterm_terminal.h"
#include "workflow/statements.h"

namespace labels::e2e {

using Environment = std::map<std::string, std::string>;

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A fresh directory for one test's files.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/labels-e2e-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = name;
  }
  ~TempDir() {
    std::error_code ignored;  // leftovers in /tmp do no harm
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // So that a run as another user can reach the files inside.
  void OpenToAll() const { chmod(path_.c_str(), 0755); }
  // An existing, empty printer capture file.
  std::string Printer(const std::string& name = "out.prn") const {
    WriteFile(File(name), "");
    return File(name);
  }

 private:
  std::string path_;
};

inline std::vector<std::string> EnvironmentBlock(const Environment& extra) {
  std::map<std::string, std::string> all;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) all[text.substr(0, equals)] = text.substr(equals + 1);
  }
  all.erase("NO87");
  all.erase("LABELS_PRINTER");
  for (const auto& [name, value] : extra) all[name] = value;
  std::vector<std::string> block;
  for (const auto& [name, value] : all) block.push_back(name + "=" + value);
  return block;
}

[[noreturn]] inline void ExecProgram(const Environment& env,
                                     std::vector<std::string> arguments = {}) {
  std::vector<std::string> block = EnvironmentBlock(env);
  std::vector<char*> envp;
  for (std::string& entry : block) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argv{const_cast<char*>(LABELS_BINARY)};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  execve(LABELS_BINARY, argv.data(), envp.data());
  _exit(127);
}

// The error report's line: the text, the module and the workflow's call.
inline std::string ReportRow(const std::string& text, workflow::Statement statement) {
  const runtime::Location at = workflow::LocationOf(statement);
  char location[16];
  std::snprintf(location, sizeof location, "%04X:%04X", at.segment, at.offset);
  return text + " in module KES      at address " + location;
}

// The error report as it ends standard output: on a new line, ended.
inline std::string Report(const std::string& text, workflow::Statement statement) {
  return "\r\n" + ReportRow(text, statement) + "\r\n";
}

// What the printer gets for one blank label.
inline const std::string kBlankLabel = "\r\n\r\n\r\n\r\n\r\n\r\n";

struct Exit {
  bool signalled = false;
  int code = -1;  // exit status, or the signal number when signalled
};

inline Exit DecodeStatus(int status) {
  if (WIFSIGNALED(status)) return {true, WTERMSIG(status)};
  return {false, WEXITSTATUS(status)};
}

struct RedirectedRun {
  std::string output;
  std::string error;  // what reached standard error
  Exit exit;
};

// Who the program runs as.
enum class RunAs { Caller, Nobody };

// The exit status of a run as nobody that could not be started: no such
// user, no privilege to become it, or a program it may not run.
inline constexpr int kNoUnprivilegedUser = 125;

// In the child: becomes nobody for good, or ends it with kNoUnprivilegedUser.
inline void BecomeNobody() {
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
      setuid(nobody->pw_uid) != 0 || access(LABELS_BINARY, X_OK) != 0) {
    _exit(kNoUnprivilegedUser);
  }
}

// A soft limit the program starts under, as `ulimit` sets it.
struct ResourceLimit {
  decltype(RLIMIT_STACK) resource;
  rlim_t soft;
};
using ResourceLimits = std::vector<ResourceLimit>;

// In the child, before the program starts. Under a limit, descriptors
// the test runner left open would count against it.
inline void ApplyLimits(const ResourceLimits& limits) {
  if (!limits.empty()) close_range(3, ~0U, 0);
  for (const ResourceLimit& limit : limits) {
    rlimit value{};
    getrlimit(limit.resource, &value);
    value.rlim_cur = limit.soft;
    if (setrlimit(limit.resource, &value) != 0) _exit(126);
  }
}

// The state letter of /proc/<pid>/stat, or 0 when the process is gone.
inline char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t name_end = text.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= text.size()) return 0;
  return text[name_end + 2];
}

// Like a shell, continues the job only once it has stopped: a continue that
// came first would be used up and the stop would last for ever. False when
// the program ended instead of stopping.
inline bool WaitStopped(pid_t job, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    const char state = ProcessState(job);
    if (state == 'T') return true;
    if (state == 0 || state == 'Z' || state == 'X') return false;
    usleep(1000);
  }
  throw std::runtime_error("the program neither stopped nor ended");
}

// Starts the program with the given descriptors as its standard input and
// output (-1: closed) and returns at once; standard error is the test's
// own unless error_fd is given. The caller's own descriptors must be
// close-on-exec, or the program would hold a pipe or a terminal open that
// a test means to close.
inline pid_t SpawnRedirected(int input_fd, int output_fd, const Environment& env,
                             std::optional<int> error_fd = std::nullopt,
                             RunAs as = RunAs::Caller, const ResourceLimits& limits = {}) {
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGPIPE, SIG_DFL);  // as a shell starts it, whatever the test runner set
    // A job of its own, as a shell starts it: the kernel stops only members
    // of groups that are not orphaned, and the test runner's may be.
    setpgid(0, 0);
    if (input_fd < 0) close(0);
    if (output_fd < 0) close(1);
    if ((input_fd >= 0 && dup2(input_fd, 0) < 0) || (output_fd >= 0 && dup2(output_fd, 1) < 0) ||
        (error_fd && dup2(*error_fd, 2) < 0)) {
      _exit(126);
    }
    if (as == RunAs::Nobody) BecomeNobody();
    ApplyLimits(limits);
    ExecProgram(env);
  }
  if (child < 0) throw std::runtime_error("fork");
  return child;
}

// Waits for the program; one that does not end in time is killed, so that
// a hang fails the test instead of stopping it.
inline Exit WaitProcess(pid_t child, int timeout_ms = 20000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return DecodeStatus(status);
    if (done < 0) throw std::runtime_error("waitpid");
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      throw std::runtime_error("program did not end");
    }
    usleep(2000);
  }
}

// Standard input from the bytes, standard output and error into strings.
inline RedirectedRun RunRedirected(const std::string& input, const Environment& env,
                                   RunAs as = RunAs::Caller, const ResourceLimits& limits = {}) {
  TempDir dir;
  const std::string in_path = dir.File("stdin");
  const std::string out_path = dir.File("stdout");
  const std::string error_path = dir.File("stderr");
  WriteFile(in_path, input);
  const int in = open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int error = open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const auto close_all = [&] {
    for (int fd : {in, out, error}) {
      if (fd >= 0) close(fd);
    }
  };
  if (in < 0 || out < 0 || error < 0) {
    close_all();
    throw std::runtime_error("open the redirected streams");
  }
  pid_t child = -1;
  try {
    child = SpawnRedirected(in, out, env, error, as, limits);
  } catch (...) {
    close_all();
    throw;
  }
  close_all();
  const Exit exit = WaitProcess(child);
  return {ReadFile(out_path), ReadFile(error_path), exit};
}

// The program with its standard input a pipe that the test fills step by
// step, so that it can act on a device between two of the program's steps;
// standard output and error go to files.
class PipedRun {
 public:
  explicit PipedRun(const Environment& env) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    input_ = ends[1];
    out_path_ = dir_.File("stdout");
    error_path_ = dir_.File("stderr");
    const int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int error = open(error_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || error < 0) throw std::runtime_error("open stdout and stderr files");
    child_ = SpawnRedirected(ends[0], out, env, error);
    close(ends[0]);
    close(out);
    close(error);
  }
  ~PipedRun() {
    if (input_ >= 0) close(input_);
    if (!ended_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }
  PipedRun(const PipedRun&) = delete;
  PipedRun& operator=(const PipedRun&) = delete;

  void Send(const std::string& bytes) {
    if (write(input_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("write to the program's input");
    }
  }

  std::string Output() const { return ReadFile(out_path_); }
  std::string Error() const { return ReadFile(error_path_); }
  pid_t pid() const { return child_; }

  // Whether standard output ends with the text within the time: the
  // program has written it and is waiting for its input again.
  bool WaitOutputEnds(const std::string& text, int timeout_ms = 10000) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const std::string out = Output();
      if (out.size() >= text.size() && out.compare(out.size() - text.size(), text.size(), text) == 0) {
        return true;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      usleep(2000);
    }
  }

  // Ends the input and waits for the program.
  Exit Finish(int timeout_ms = 20000) {
    if (input_ >= 0) close(input_);
    input_ = -1;
    ended_ = true;
    return WaitProcess(child_, timeout_ms);
  }

 private:
  TempDir dir_;
  std::string out_path_;
  std::string error_path_;
  int input_ = -1;
  pid_t child_ = -1;
  bool ended_ = false;
};

// The program in a pseudo-terminal of a given size, its screen kept by
// libvterm. Standard error is the terminal too unless error_fd is given.
class PtySession {
 public:
  PtySession(const Environment& env, int rows = 25, int columns = 80,
             const std::optional<std::string>& stdout_path = std::nullopt,
             std::optional<int> error_fd = std::nullopt,
             std::vector<std::string> arguments = {}, const ResourceLimits& limits = {})
      : rows_(rows), columns_(columns), terminal_(rows, columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty");
    }
    tcgetattr(slave_, &before_);
    Environment all = {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    for (const auto& [name, value] : env) all[name] = value;
    child_ = fork();
    if (child_ == 0) {
      // Like a shell: a session leader that runs the program as the
      // foreground job of its own process group, so that job control
      // (stopping on SIGTSTP) works as at a real terminal.
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      signal(SIGTTOU, SIG_IGN);
      const pid_t job = fork();
      if (job != 0) {
        int status = 0;
        while (waitpid(job, &status, WUNTRACED) == job && WIFSTOPPED(status)) {
        }
        if (WIFSIGNALED(status)) {
          signal(WTERMSIG(status), SIG_DFL);
          kill(getpid(), WTERMSIG(status));
        }
        _exit(WEXITSTATUS(status));
      }
      setpgid(0, 0);
      tcsetpgrp(slave_, getpid());
      signal(SIGTTOU, SIG_DFL);
      dup2(slave_, 0);
      dup2(slave_, 1);
      if (stdout_path) {
        const int out = open(stdout_path->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0) _exit(126);
        dup2(out, 1);
      }
      dup2(error_fd.value_or(slave_), 2);
      close(master_);
      if (slave_ > 2) close(slave_);  // the program has its standard three, no more
      ApplyLimits(limits);
      ExecProgram(all, std::move(arguments));
    }
  }

  ~PtySession() {
    if (child_ > 0 && !exit_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }

  void Send(const std::string& bytes) {
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("write to pty");
    }
  }

  // Reads what the program writes for a while, or until the text is on the
  // screen. Returns whether it is.
  bool WaitFor(const std::string& text, int timeout_ms = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (ScreenText().find(text) != std::string::npos) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      Pump(static_cast<int>(left.count()));
    }
  }

  // Reads until the program has been quiet for quiet_ms.
  void Settle(int quiet_ms = 200) {
    while (Pump(quiet_ms)) {
    }
  }

  std::string Row(int row) const {  // 1-based, trailing blanks removed
    std::string text = FullRow(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  std::string FullRow(int row) const {
    std::string text;
    for (int column = 0; column < columns_; ++column) {
      const VTermScreenCell cell = terminal_.CellAt(row - 1, column);
      AppendUtf8(text, cell.chars[0] == 0 ? U' ' : cell.chars[0]);
    }
    return text;
  }

  std::string ScreenText() const {
    std::string text;
    for (int row = 1; row <= rows_; ++row) text += FullRow(row) + "\n";
    return text;
  }

  std::pair<int, int> Cursor() const {  // 1-based row, column
    const VTermPos pos = terminal_.Cursor();
    return {pos.row + 1, pos.col + 1};
  }

  Exit WaitExit(int timeout_ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!exit_) {
      int status = 0;
      const pid_t done = waitpid(child_, &status, WNOHANG);
      if (done == child_) {
        exit_ = DecodeStatus(status);
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("program did not end");
      Pump(20);
    }
    Settle(50);
    return *exit_;
  }

  // What the program wrote that the terminal has not read yet.
  int UnreadBytes() const {
    int unread = 0;
    return ioctl(master_, FIONREAD, &unread) == 0 ? unread : -1;
  }

  // The window takes another size; the kernel tells the program with
  // SIGWINCH. libvterm keeps what fits, as a terminal does.
  void Resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (ioctl(master_, TIOCSWINSZ, &size) != 0) throw std::runtime_error("TIOCSWINSZ");
    rows_ = rows;
    columns_ = columns;
    terminal_.Resize(rows, columns);
  }
  bool CursorVisible() const { return terminal_.cursor_visible; }

  // To the program: the terminal's foreground job.
  void Signal(int number) { kill(-Job(), number); }
  pid_t pid() const { return child_; }

  // The program's process (the leader of the foreground job), once it has
  // taken the terminal. Kept from then on: after the program has ended the
  // terminal's group may read 0, and kill(0) would hit the test itself.
  pid_t Job() {
    for (int i = 0; i < 200 && job_ <= 1; ++i) {
      const pid_t group = tcgetpgrp(master_);
      if (group > 1 && group != child_) {
        job_ = group;
      } else {
        usleep(5000);
      }
    }
    return job_ > 1 ? job_ : child_;
  }

  // Whether the program has ended (without waiting for it).
  bool Ended() {
    if (!exit_) {
      int status = 0;
      if (waitpid(child_, &status, WNOHANG) == child_) exit_ = DecodeStatus(status);
    }
    return exit_.has_value();
  }

  // The terminal's mode now, against what it was before the program ran.
  ::testing::AssertionResult ModeRestored() const {
    termios now{};
    tcgetattr(slave_, &now);
    return testing::SameTerminalMode(now, before_);
  }

  // Reads what the program writes until it has the terminal in its own
  // mode, however late a busy machine runs it. Returns whether it does.
  bool WaitTaken(int timeout_ms = 15000) {
    for (int i = 0; i < timeout_ms / 20 && ModeRestored(); ++i) Settle(20);
    return !ModeRestored();
  }

  const std::string& raw() const { return raw_; }

 private:
  static void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }

  bool Pump(int timeout_ms) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) {
      usleep(10000);
      return false;
    }
    raw_.append(buffer, static_cast<std::size_t>(got));
    terminal_.Write(std::string_view(buffer, static_cast<std::size_t>(got)));
    return true;
  }

  int rows_;
  int columns_;
  int master_ = -1;
  int slave_ = -1;
  pid_t child_ = -1;
  pid_t job_ = -1;
  termios before_{};
  std::optional<Exit> exit_;
  testing::VtermTerminal terminal_;
  std::string raw_;
};

// Types a reply and waits until the program shows what should follow.
inline void Answer(PtySession& pty, const std::string& keys, const std::string& next) {
  pty.Send(keys);
  ASSERT_TRUE(pty.WaitFor(next)) << "waiting for: " << next << "\n" << pty.ScreenText();
}

// Presses a key until the program ends: a key that comes in the prompt's
// first moment is discarded with the type-ahead, however long that moment
// lasts on a busy machine.
inline Exit PressKeyToEnd(PtySession& pty, const std::string& key = " ") {
  for (int i = 0; i < 20 && !pty.Ended(); ++i) {
    pty.Send(key);
    for (int j = 0; j < 50 && !pty.Ended(); ++j) pty.Settle(20);
  }
  return pty.WaitExit();
}

}  // namespace labels::e2e
