// Text from outside the program is shown, never obeyed: escape sequences in
// names and values reach neither the terminal nor standard error raw, and
// a hint that carries them, pasted, runs the same command.

#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "e2e/list_spawn.h"

namespace labels::e2e {
namespace {

const std::string kLists = LABELS_LISTS;
const std::string kRetitle = "\x1b]2;owned\a";
const std::string kClear = "\x1b[2J";
const std::string kEightBitCsi = "\x9b" "2J";

TEST(OutsideText, NamesAndValuesWithEscapesAreShownVisibly) {
  TempDir dir;
  const std::string list = kLists + "/addresses.txt";
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    Environment environment;
    int status;
    std::string shown;  // what the line shows of the name
  } cases[] = {
      {"a list file", {"--list", dir.File("x" + kRetitle + kClear)}, {}, 66,
       "$'" + dir.File("x\\033]2;owned\\a\\033[2J") + "'"},
      {"a printer path", {"--list", list}, {{"LABELS_PRINTER", dir.File(kRetitle + ".prn")}}, 68,
       "$'" + dir.File("\\033]2;owned\\a.prn") + "'"},
      {"a socket host", {"--list", list}, {{"LABELS_PRINTER", "socket://a" + kClear}}, 68,
       "$'socket://a\\033[2J'"},
      {"a socket port", {"--list", list}, {{"LABELS_PRINTER", "socket://host:" + kEightBitCsi}},
       68, "port $'\\2332J'"},
      {"a spooler queue",
       {"--list", list},
       {{"LABELS_PRINTER", "cups:" + kRetitle}, {"CUPS_SERVER", "127.0.0.1:1"}},
       68,
       "$'cups:\\033]2;owned\\a'"},
      {"an option value", {"--list", list, "--copies", kClear}, {}, 2, "$'\\033[2J'"},
      {"an unexpected argument", {"--list", list, kRetitle}, {}, 2, "$'\\033]2;owned\\a'"},
      {"a setting", {"--list", list}, {{"LABELS_PRINTER_TIMEOUT", kClear}}, 2, "$'\\033[2J'"},
      {"a serial line", {"--list", list}, {{"LABELS_PRINTER", "serial:line" + kClear + "?baud=9600"}}, 2,
       "$'line\\033[2J'"},
      {"a serial setting", {"--list", list}, {{"LABELS_PRINTER", "serial:/dev/ttyS0?baud=" + kRetitle}}, 2,
       "$'\\033]2;owned\\a'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RedirectedRun run = RunList({c.arguments, c.environment});
#ifndef LABELS_WITH_CUPS
    if (std::string(c.what) == "a spooler queue") continue;
#endif
    EXPECT_EQ(run.exit.code, c.status) << run.error;
    EXPECT_FALSE(HoldsRawControl(run.error)) << run.error;
    EXPECT_FALSE(HoldsRawControl(run.output)) << run.output;
    EXPECT_NE(run.error.find(c.shown), std::string::npos) << run.error;
  }
}

// The printer is a capture file whose name holds an escape sequence, and
// it fills up inside a label: pasted as it stands, the hint prints the
// rest, from the label that was cut, into the same file.
TEST(OutsideText, APastedHintRunsTheSameCommandWithTheSameNames) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash to paste the hint into";
  TempDir dir;
  const std::string list = dir.File("it's a list " + kClear + ".txt");
  WriteFile(list, ReadFile(kLists + "/addresses.txt"));
  const std::string fault_free = dir.Printer("fault-free.prn");
  const RedirectedRun sound =
      RunList({{"--list", list, "--copies", "2"}, {{"LABELS_PRINTER", fault_free}}});
  ASSERT_EQ(sound.exit.code, 0) << sound.error;
  const std::string whole = ReadFile(fault_free);

  const std::string printer = dir.Printer("cap " + kRetitle + ".prn");
  const RedirectedRun broken = RunList({{"--list", list, "--copies", "2"},
                                        {{"LABELS_PRINTER", printer}},
                                        -1,
                                        -1,
                                        rlim_t{100}});
  EXPECT_EQ(broken.exit.code, 57) << broken.error;
  EXPECT_FALSE(HoldsRawControl(broken.error)) << broken.error;
  const std::string hint = CommandAfter(broken.error, "Go on with: ");
  ASSERT_FALSE(hint.empty()) << broken.error;
  EXPECT_TRUE(hint.starts_with("LABELS_PRINTER=$'")) << hint;

  const RedirectedRun rest = RunPasted(hint);
  EXPECT_EQ(rest.exit.code, 0) << rest.error;
  const std::string printed = ReadFile(printer);
  ASSERT_GE(printed.size(), 100u);
  const std::string continued = printed.substr(100);
  EXPECT_TRUE(whole.ends_with(continued)) << hint;
  EXPECT_LE(whole.size() - continued.size(), 100u) << "nothing left out";
}

}  // namespace
}  // namespace labels::e2e
