#pragma once

#include <string>
#include <string_view>

#include "listing/list_request.h"

namespace labels::options {

enum class Action { Dialogue, List, Help, Version, UsageError };

struct CommandLine {
  Action action = Action::Dialogue;
  listing::ListRequest list;  // for Action::List
  std::string error;          // for Action::UsageError, without the program name
};

// GNU conventions, by getopt_long; the first help, version or error met
// decides. getopt_long permutes argv.
CommandLine ParseCommandLine(int argc, char* argv[]);

inline constexpr int kUsageStatus = 2;

std::string HelpText();
std::string VersionText();
// Both lines for standard error.
std::string UsageErrorText(std::string_view error);

}  // namespace labels::options
