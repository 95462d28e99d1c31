/*
 * Checks that the command ListCommand prints can be pasted into a shell and asks for the same run.
 * A request is turned into a command, bash splits it into words, and ParseCommandLine reads those
 * words back for comparison with the request. The printer travels separately, as the
 * LABELS_PRINTER assignment in front of the command.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "options/options.h"

namespace labels::options {
namespace {

// The printer and the arguments a shell hands the program for a pasted
// command: "labels" stands in for a function that prints them.
struct Pasted {
  std::string printer;
  std::vector<std::string> arguments;
};

// Defines a shell function named labels that prints the printer and its arguments, each ended by a
// NUL, then runs the command against it. NUL cannot occur in an argument, so words holding blanks
// or line breaks come back whole. Gives nullopt when the shell cannot be started or ends with an
// error.
std::optional<Pasted> RunInBash(const std::string& command) {
  const std::string script =
      "labels() { printf '%s\\0' \"$LABELS_PRINTER\" \"$@\"; }; " + command;
  std::string quoted = "'";
  // popen passes the text through a shell of its own first, so the script is wrapped in single
  // quotes; a quote inside closes them, adds an escaped quote and opens them again.
  for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  FILE* pipe = popen(("/bin/bash -c " + quoted + "'").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[512];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (pclose(pipe) != 0) return std::nullopt;
  std::vector<std::string> words;
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find('\0', at);
    words.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  if (words.empty()) return std::nullopt;
  return Pasted{words.front(), {words.begin() + 1, words.end()}};
}

CommandLine Parse(std::vector<std::string> arguments) {
  // The pointers lead into arguments, which must stay unchanged until parsing is done. The closing
  // null is left out of the count.
  std::vector<char*> argv{const_cast<char*>("labels")};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(argv.size() - 1), argv.data());
}

ListRequest Request(std::string file, ListFormat format, bool header,
                    std::optional<std::uint32_t> blanks, std::uint32_t copies, std::uint64_t skip) {
  ListRequest request;
  request.file = std::move(file);
  request.format = format;
  request.skip_header = header;
  request.blanks = blanks;
  request.copies = copies;
  request.skip = skip;
  return request;
}

TEST(ListCommand, NamesThePrinterAndEveryOptionOfTheRun) {
  const ListRequest request = Request("my list.csv", ListFormat::Csv, true, 2, 3, 4);
  EXPECT_EQ(ListCommand(request, "socket://[::1]:9100"),
            "LABELS_PRINTER='socket://[::1]:9100' labels --list 'my list.csv' --csv --header "
            "--copies 3 --blanks 2 --skip 4");
  EXPECT_EQ(ListCommand(request), "labels --list 'my list.csv' --csv --header --copies 3 "
                                  "--blanks 2 --skip 4");
}

// Pasting the command runs the same request on the same printer, whatever
// the names hold.
TEST(ListCommand, PastedIntoAShellItAsksForTheSameRun) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash to paste the command into";
  // The names hold a quote, a command substitution, control bytes and a line break followed by a
  // command; each must arrive as plain text. Blanks of 0 must also stay distinct from no blanks
  // given.
  const struct {
    ListRequest request;
    std::string printer;
  } cases[] = {
      {Request("addresses.txt", ListFormat::Text, false, std::nullopt, 1, 0), "/dev/lp0"},
      {Request("it's a list", ListFormat::Csv, true, 0, 2, 36), "cups:Labels"},
      {Request("-", ListFormat::Text, false, 5, 1, 1), "/tmp/cap $(reboot).prn"},
      {Request("/x\x1b]2;owned\a\x1b[2J", ListFormat::Text, false, std::nullopt, 1, 9),
       "/tmp/\xE2\x80\xAEnltxt.prn\nrm -rf ~"},
  };
  for (const auto& c : cases) {
    const std::string command = ListCommand(c.request, c.printer);
    SCOPED_TRACE(command);
    for (char byte : command) {
      // Without the cast, bytes above 0x7F would be negative where char is signed and pass for
      // controls.
      EXPECT_FALSE(static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) << "a raw control";
    }
    const std::optional<Pasted> pasted = RunInBash(command);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->printer, c.printer);
    const CommandLine line = Parse(pasted->arguments);
    ASSERT_EQ(line.action, Action::List) << line.error;
    EXPECT_EQ(line.list.file, c.request.file);
    EXPECT_EQ(line.list.format, c.request.format);
    EXPECT_EQ(line.list.skip_header, c.request.skip_header);
    EXPECT_EQ(line.list.blanks, c.request.blanks);
    EXPECT_EQ(line.list.copies, c.request.copies);
    EXPECT_EQ(line.list.skip, c.request.skip);
  }
}

}  // namespace
}  // namespace labels::options
