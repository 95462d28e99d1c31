#pragma once

// The list mode run as a script would: the command, its streams and what
// the printer got.

#include <sys/resource.h>

#include <array>
#include <csignal>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace labels::e2e {

using Lines = std::array<std::string, 4>;

inline const std::string kLists = LABELS_LISTS;

// What the printer gets for a label whose lines are shorter than 80.
inline std::string LabelBytes(const Lines& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out + "\r\n\r\n";
}

// Where label k ends in a stream of labels with an empty last line: after
// its fourth line end in a row.
inline std::size_t EndOfLabel(const std::string& stream, std::uint64_t k) {
  constexpr std::string_view kEnd = "\r\n\r\n\r\n\r\n";
  std::size_t end = 0;
  for (std::uint64_t n = 0; n < k; ++n) end = stream.find(kEnd, end) + kEnd.size();
  return end;
}

inline std::string Stream(const std::vector<Lines>& labels) {
  std::string out;
  for (const Lines& label : labels) out += LabelBytes(label);
  return out;
}

struct Command {
  std::vector<std::string> arguments;
  std::string printer = {};  // LABELS_PRINTER
  std::string input = {};
  std::optional<rlim_t> file_size_limit = std::nullopt;  // the capture file fails there
  Environment environment = {};
};

// Standard input from a file, standard output into a file; standard error
// through a pipe, so that a file-size limit meant for the printer spares it.
inline RedirectedRun RunCommand(const Command& command) {
  TempDir dir;
  WriteFile(dir.File("stdin"), command.input);
  const int in = open(dir.File("stdin").c_str(), O_RDONLY | O_CLOEXEC);
  const int out = open(dir.File("stdout").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  int error[2];
  if (in < 0 || out < 0 || pipe2(error, O_CLOEXEC) != 0) throw std::runtime_error("open the streams");
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGPIPE, SIG_DFL);
    if (command.file_size_limit) {
      const rlimit limit{*command.file_size_limit, *command.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(error[1], 2) < 0) _exit(126);
    Environment environment = command.environment;
    environment["LABELS_PRINTER"] = command.printer;
    ExecProgram(environment, command.arguments);
  }
  for (int fd : {in, out, error[1]}) close(fd);
  if (child < 0) throw std::runtime_error("fork");
  std::string errors;
  char buffer[4096];
  for (ssize_t got; (got = read(error[0], buffer, sizeof buffer)) != 0;) {
    if (got > 0) errors.append(buffer, static_cast<std::size_t>(got));
    if (got < 0 && errno != EINTR) break;
  }
  close(error[0]);
  const Exit exit = WaitProcess(child);
  return {ReadFile(dir.File("stdout")), errors, exit};
}

// The words of the "Go on with: LABELS_PRINTER=... labels ..." hint,
// without the printer and the program name.
inline std::vector<std::string> ContinuationOf(const std::string& error) {
  const std::string marker = "Go on with: LABELS_PRINTER=";
  const std::size_t at = error.find(marker);
  const std::size_t command = error.find(" labels ", at);
  if (at == std::string::npos || command == std::string::npos) return {};
  std::istringstream words(error.substr(command + 8));
  std::vector<std::string> out;
  for (std::string word; words >> word;) out.push_back(word);
  return out;
}

inline std::uint64_t SkipOf(const std::vector<std::string>& words) {
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == "--skip") return std::stoull(words[i + 1]);
  }
  return 0;
}

}  // namespace labels::e2e
