#pragma once

// The list mode started with the standard streams a test chooses, so that
// it can close a reader, send a signal, or limit the printer file.

#include <sys/resource.h>

#include <optional>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace labels::e2e {

struct ListStart {
  std::vector<std::string> arguments;
  Environment environment;
  int output_fd = -1;  // standard output; -1: /dev/null
  int error_fd = -1;   // standard error; -1: /dev/null
  std::optional<rlim_t> file_size_limit = std::nullopt;  // a capture file fails there
};

// Starts the program and returns at once; the caller's descriptors must be
// close-on-exec.
inline pid_t StartList(const ListStart& start) {
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGPIPE, SIG_DFL);
    setpgid(0, 0);
    const int null = open("/dev/null", O_RDWR);
    const int out = start.output_fd >= 0 ? start.output_fd : null;
    const int error = start.error_fd >= 0 ? start.error_fd : null;
    if (null < 0 || dup2(null, 0) < 0 || dup2(out, 1) < 0 || dup2(error, 2) < 0) {
      _exit(126);
    }
    if (start.file_size_limit) {
      const rlimit limit{*start.file_size_limit, *start.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    ExecProgram(start.environment, start.arguments);
  }
  if (child < 0) throw std::runtime_error("fork");
  return child;
}

// Standard output into a file, standard error through a pipe, so that a
// file-size limit meant for the printer spares it.
inline RedirectedRun RunList(ListStart start, int timeout_ms = 20000) {
  TempDir dir;
  const int out = open(dir.File("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int error[2];
  if (out < 0 || pipe2(error, O_CLOEXEC) != 0) throw std::runtime_error("open the output streams");
  start.output_fd = out;
  start.error_fd = error[1];
  const pid_t child = StartList(start);
  close(out);
  close(error[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t got; (got = read(error[0], buffer, sizeof buffer)) != 0;) {
    if (got > 0) said.append(buffer, static_cast<std::size_t>(got));
    if (got < 0 && errno != EINTR) break;
  }
  close(error[0]);
  const Exit exit = WaitProcess(child, timeout_ms);
  return {ReadFile(dir.File("out")), said, exit};
}

// The words a shell makes of a pasted command and the printer it sets, as
// bash runs it with "labels" standing for the built program.
inline RedirectedRun RunPasted(const std::string& command, const Environment& environment = {}) {
  const std::string script = "labels() { \"$LABELS_BINARY\" \"$@\"; }; " + command;
  Environment with_binary = environment;
  with_binary["LABELS_BINARY"] = LABELS_BINARY;
  TempDir dir;
  const int out = open(dir.File("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int error = open(dir.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t child = fork();
  if (child == 0) {
    dup2(out, 1);
    dup2(error, 2);
    std::vector<std::string> block = EnvironmentBlock(with_binary);
    std::vector<char*> envp;
    for (std::string& entry : block) envp.push_back(entry.data());
    envp.push_back(nullptr);
    execle("/bin/bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr), envp.data());
    _exit(127);
  }
  close(out);
  close(error);
  const Exit exit = WaitProcess(child);
  return {ReadFile(dir.File("out")), ReadFile(dir.File("err")), exit};
}

// The command after a marker ("Go on with: "), to the end of its line.
inline std::string CommandAfter(const std::string& text, const std::string& marker) {
  const std::size_t at = text.find(marker);
  if (at == std::string::npos) return "";
  const std::size_t start = at + marker.size();
  return text.substr(start, text.find('\n', start) - start);
}

// Whether text holds a byte a terminal would act on: a C0 control other
// than the line end, DEL, or the 8-bit CSI that the tests' names carry.
inline bool HoldsRawControl(const std::string& text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F || byte == 0x9B) return true;
  }
  return false;
}

}  // namespace labels::e2e
