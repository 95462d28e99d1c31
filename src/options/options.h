#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "options/list_request.h"

namespace labels::options {

enum class Action { Dialogue, List, Printers, Help, Version, UsageError };

struct CommandLine {
  Action action = Action::Dialogue;
  ListRequest list;  // for Action::List
  std::string error;          // for Action::UsageError, without the program name
};

// GNU conventions, by getopt_long; the first help, version or error met
// decides. getopt_long permutes argv.
CommandLine ParseCommandLine(int argc, char* argv[]);

inline constexpr int kUsageStatus = 2;
// --printers found nothing LABELS_PRINTER could name.
inline constexpr int kNothingFoundStatus = 1;

// The command line that asks for this list run, as a shell takes it: the
// options by their names here, so that a hint cannot spell one wrong.
// With the printer, it is set before the command, so that a pasted hint
// prints where the run printed.
std::string ListCommand(const ListRequest& request,
                        std::optional<std::string_view> printer = std::nullopt);

std::string HelpText();
std::string VersionText();
// Both lines for standard error.
std::string UsageErrorText(std::string_view error);

// What a help, version or usage-error run writes, where, and its status.
struct Answer {
  std::string text;
  bool to_standard_output = false;
  int status = 0;
};
Answer AnswerFor(const CommandLine& line);

}  // namespace labels::options
