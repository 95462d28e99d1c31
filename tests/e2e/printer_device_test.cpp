// The built program against real printer paths that fail: paths it cannot
// open, and live lines (a FIFO, a pseudo-terminal) whose far end goes away
// or stops taking bytes part-way through a run.

#include <gtest/gtest.h>

#include <future>

#include <sys/ioctl.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <memory>

#include "e2e/harness.h"

namespace labels::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kLabel = "A\r\nB\r\nC\r\nD\r\n\r\n\r\n";

// One blank label and one label printed; the program then waits to be
// asked whether to print it again.
const std::string kFirstReplies = "1\rA\rB\rC\rD\ry\r";
const std::string kAgainPrompt = "Print this label again (Y/N/X): ";
const std::string kFirstTranscript =
    "How many blanks ?1\r\nLine 1: A\r\nLine 2: B\r\nLine 3: C\r\nLine 4: D\r\n"
    " \r\n \r\nA\r\nB\r\nC\r\nD\r\n \r\nPrint this label (Y/N/X): y\r\n"
    "A\r\nB\r\nC\r\nD\r\n \r\n" + kAgainPrompt;

// The calls the printer failures below happen in.
constexpr workflow::Statement kFeedStatement = workflow::Statement::kFeedBlankLine;
constexpr workflow::Statement kLabelLineStatement = workflow::Statement::kPrintLine1;

// Reads up to count bytes, or until nothing more comes for quiet_ms.
std::string ReadUpTo(int fd, std::size_t count, int quiet_ms = 10000) {
  std::string got;
  char buffer[4096];
  while (got.size() < count) {
    pollfd request{fd, POLLIN, 0};
    if (poll(&request, 1, quiet_ms) <= 0) break;
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - got.size()));
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// The far end of a printer line: the test reads what reached it and can
// go away. Every descriptor is close-on-exec, so that the program holds
// none of them.
class FarEnd {
 public:
  virtual ~FarEnd() {
    if (fd_ >= 0) close(fd_);
  }
  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  void Leave() {
    close(fd_);
    fd_ = -1;
  }

 protected:
  std::string path_;
  int fd_ = -1;
};

// A FIFO with its reader, like a spooler fed from it.
class FifoReader : public FarEnd {
 public:
  explicit FifoReader(const TempDir& dir) {
    path_ = dir.File("printer.fifo");
    if (mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
    fd_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("open the FIFO");
  }
};

// A pseudo-terminal whose slave plays a serial printer and whose master
// is the printer. A second slave descriptor keeps what reached the line
// readable after the program has closed its own.
class PtyMaster : public FarEnd {
 public:
  PtyMaster() {
    fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0 || ptsname_r(fd_, name, sizeof name) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    path_ = name;
    keeper_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~PtyMaster() override {
    if (keeper_ >= 0) close(keeper_);
  }

 private:
  int keeper_ = -1;
};

enum class Line { Fifo, Pty };

std::unique_ptr<FarEnd> MakeLine(Line line, const TempDir& dir) {
  if (line == Line::Fifo) return std::make_unique<FifoReader>(dir);
  return std::make_unique<PtyMaster>();
}

// ---------------------------------------------------------------- refused opens

struct RefusedCase {
  const char* name;
  std::function<std::string(const TempDir&)> make;  // gives the printer path
  std::function<void(const std::string&)> untouched;
  bool refused_only_without_privilege;
  std::string reason;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedPrinterTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedPrinterTest, FirstPrintedLineReportsDeviceUnavailable) {
  const RefusedCase& c = GetParam();
  TempDir dir;
  const std::string path = c.make(dir);
  // Root may write where the mode forbids it: such a case runs as nobody.
  const RunAs as = c.refused_only_without_privilege && geteuid() == 0 ? RunAs::Nobody : RunAs::Caller;
  const RedirectedRun run = RunRedirected("1\rA\r", {{"LABELS_PRINTER", path}}, as);
  if (as == RunAs::Nobody && run.exit.code == kNoUnprivilegedUser) {
    GTEST_SKIP() << "running as root, and the program cannot be started as nobody here "
                    "(no such user, or it may not reach the program)";
  }
  EXPECT_EQ(run.output, "How many blanks ?1\r\n" + Report("Device unavailable", kFeedStatement));
  EXPECT_FALSE(run.exit.signalled);
  EXPECT_EQ(run.exit.code, 68);
  EXPECT_EQ(run.error, "labels: printer " + path + ": " + c.reason + "\n");
  c.untouched(path);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RefusedPrinterTest,
    ::testing::Values(
        RefusedCase{"Directory",
                    [](const TempDir& dir) {
                      fs::create_directory(dir.File("spool"));
                      return dir.File("spool");
                    },
                    [](const std::string& path) {
                      EXPECT_TRUE(fs::is_directory(path));
                      EXPECT_TRUE(fs::is_empty(path));
                    },
                    false, "Is a directory"},
        // In a folder that does not exist either: no capture-file hint.
        RefusedCase{"MissingPath", [](const TempDir& dir) { return dir.File("none/missing.prn"); },
                    [](const std::string& path) { EXPECT_FALSE(fs::exists(path)); }, false,
                    "No such file or directory"},
        RefusedCase{"FileWithoutWritePermission",
                    [](const TempDir& dir) {
                      dir.OpenToAll();
                      WriteFile(dir.File("read-only.prn"), "kept");
                      chmod(dir.File("read-only.prn").c_str(), 0444);
                      return dir.File("read-only.prn");
                    },
                    [](const std::string& path) { EXPECT_EQ(ReadFile(path), "kept"); },
                    true, "Permission denied"},
        RefusedCase{"FifoWithoutReader",
                    [](const TempDir& dir) {
                      mkfifo(dir.File("printer.fifo").c_str(), 0600);
                      return dir.File("printer.fifo");
                    },
                    [](const std::string& path) { EXPECT_TRUE(fs::is_fifo(path)); }, false,
                    "no reader (start the spooler first)"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// A capture file already as long as the file-size limit allows: the next
// byte is an error of the printer, not a signal that kills the run.
TEST(CaptureFileAtTheSizeLimit, FirstPrintedByteIsAnIoError) {
  TempDir dir;
  const std::string path = dir.Printer();
  constexpr rlim_t kLimit = 4096;
  WriteFile(path, std::string(kLimit, 'x'));
  rlimit found{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &found), 0);
  const rlimit limited{kLimit, found.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);  // the child inherits it
  const RedirectedRun run = RunRedirected("1\rA\r", {{"LABELS_PRINTER", path}});
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &found), 0);
  EXPECT_FALSE(run.exit.signalled) << "signal " << run.exit.code;
  EXPECT_EQ(run.exit.code, 57);
  EXPECT_EQ(run.output, "How many blanks ?1\r\n" + Report("Device I/O error", kFeedStatement));
  EXPECT_EQ(run.error, "labels: printer " + path + ": File too large\n");
  EXPECT_EQ(ReadFile(path), std::string(kLimit, 'x'));
}

// ---------------------------------------------------------------- the far end leaves

struct LeavingCase {
  const char* name;
  Line line;
  std::size_t taken;  // bytes the far end reads before it goes
  std::string reason;
};

void PrintTo(const LeavingCase& c, std::ostream* os) { *os << c.name; }

class FarEndLeavesTest : public ::testing::TestWithParam<LeavingCase> {};

// The far end takes its bytes while the program waits for its next reply,
// so the next printed byte is the first one after it left.
TEST_P(FarEndLeavesTest, NextPrintedByteIsAnIoError) {
  const LeavingCase& c = GetParam();
  TempDir dir;
  const std::unique_ptr<FarEnd> end = MakeLine(c.line, dir);
  PipedRun run({{"LABELS_PRINTER", end->path()}});
  run.Send(kFirstReplies);
  ASSERT_TRUE(run.WaitOutputEnds(kAgainPrompt)) << run.Output();

  const std::string received = ReadUpTo(end->fd(), c.taken);
  end->Leave();
  run.Send("y\r");
  const Exit exit = run.Finish();

  const std::string printed = kBlankLabel + kLabel;
  EXPECT_EQ(received, printed.substr(0, c.taken));
  EXPECT_EQ(run.Output(), kFirstTranscript + "y\r\n" + Report("Device I/O error", kLabelLineStatement));
  EXPECT_FALSE(exit.signalled);
  EXPECT_EQ(exit.code, 57);
  EXPECT_EQ(run.Error(), "labels: printer " + end->path() + ": " + c.reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FarEndLeavesTest,
    ::testing::Values(LeavingCase{"FifoReaderTakesOneByte", Line::Fifo, 1, "reader left"},
                      LeavingCase{"FifoReaderTakesTheBlankLabel", Line::Fifo, 12, "reader left"},
                      LeavingCase{"FifoReaderLeavesInsideALine", Line::Fifo, 13, "reader left"},
                      LeavingCase{"FifoReaderTakesEverything", Line::Fifo, 26, "reader left"},
                      LeavingCase{"PtyMasterClosesAfterTheBlankLabel", Line::Pty, 12,
                                  "Input/output error"},
                      LeavingCase{"PtyMasterClosesAfterEverything", Line::Pty, 26,
                                  "Input/output error"}),
    [](const ::testing::TestParamInfo<LeavingCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the far end stops reading

struct StallCase {
  const char* name;
  Line line;
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class FarEndStallsTest : public ::testing::TestWithParam<StallCase> {};

// Far more blank labels than the line can hold: the program fills it, waits
// for the time limit and reports the printer not ready. What reached the
// line is the start of the feed, unchanged.
TEST_P(FarEndStallsTest, FullLineIsDeviceTimeout) {
  TempDir dir;
  const std::unique_ptr<FarEnd> end = MakeLine(GetParam().line, dir);
  constexpr int kBlanks = 20000;
  const RedirectedRun run = RunRedirected(
      std::to_string(kBlanks) + "\r",
      {{"LABELS_PRINTER", end->path()}, {"LABELS_PRINTER_TIMEOUT", "0.2"}});
  EXPECT_EQ(run.output, "How many blanks ?" + std::to_string(kBlanks) + "\r\n" +
                            Report("Device timeout", kFeedStatement));
  EXPECT_FALSE(run.exit.signalled);
  EXPECT_EQ(run.exit.code, 24);
  EXPECT_EQ(run.error, "labels: printer " + end->path() +
                           ": took no byte for 0.2 s (LABELS_PRINTER_TIMEOUT)\n");

  std::string feed;
  for (int i = 0; i < kBlanks; ++i) feed += kBlankLabel;
  const std::string received = ReadUpTo(end->fd(), feed.size(), 300);
  EXPECT_GT(received.size(), 0u);
  EXPECT_LT(received.size(), feed.size()) << "the line was meant to fill up";
  EXPECT_EQ(received, feed.substr(0, received.size()));
}

INSTANTIATE_TEST_SUITE_P(Lines, FarEndStallsTest,
                         ::testing::Values(StallCase{"FifoReaderStopsReading", Line::Fifo},
                                           StallCase{"PtyMasterStopsReading", Line::Pty}),
                         [](const ::testing::TestParamInfo<StallCase>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------- one run at a time

struct HeldCase {
  const char* name;
  std::optional<Line> line;  // none: a capture file
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

class PrinterHeldTest : public ::testing::TestWithParam<HeldCase> {};

// The first run has printed and waits for its next reply, the printer
// still open; a second run on the same printer is refused and prints
// nothing into the first one's stream.
TEST_P(PrinterHeldTest, ASecondRunIsRefusedWhileTheFirstHasThePrinter) {
  TempDir dir;
  std::unique_ptr<FarEnd> end;
  std::string path;
  if (GetParam().line) {
    end = MakeLine(*GetParam().line, dir);
    path = end->path();
  } else {
    path = dir.Printer();
  }
  PipedRun first({{"LABELS_PRINTER", path}});
  first.Send(kFirstReplies);
  ASSERT_TRUE(first.WaitOutputEnds(kAgainPrompt)) << first.Output();

  const RedirectedRun second = RunRedirected("2\r", {{"LABELS_PRINTER", path}});
  EXPECT_EQ(second.output, "How many blanks ?2\r\n" + Report("Device unavailable", kFeedStatement));
  EXPECT_EQ(second.exit.code, 68);
  EXPECT_EQ(second.error, "labels: printer " + path + ": in use by another run (pid " +
                              std::to_string(first.pid()) + ")\n");

  // The first run ends once its printer has read every byte.
  const std::string printed = kBlankLabel + kLabel;
  std::future<std::string> reading = std::async(std::launch::async, [&] {
    return end ? ReadUpTo(end->fd(), printed.size() + 1, 300) : std::string();
  });
  first.Send("x\r");
  EXPECT_EQ(first.Finish().code, 0);
  const std::string received = end ? reading.get() : ReadFile(path);
  EXPECT_EQ(received, printed) << "only the first run's bytes";

  const RedirectedRun after = RunRedirected("1\r\x03", {{"LABELS_PRINTER", path}});
  EXPECT_EQ(after.exit.code, 0) << "the printer is free once the first run ended: " << after.error;
}

INSTANTIATE_TEST_SUITE_P(Printers, PrinterHeldTest,
                         ::testing::Values(HeldCase{"CaptureFile", std::nullopt},
                                           HeldCase{"Fifo", Line::Fifo},
                                           HeldCase{"SerialLine", Line::Pty}),
                         [](const ::testing::TestParamInfo<HeldCase>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------- the program's own terminal

class OwnTerminalTest : public ::testing::TestWithParam<const char*> {};

// Printer bytes on the screen would put it out of step with the program's
// model of it: the terminal is refused by each of its names.
TEST_P(OwnTerminalTest, IsRefusedAsThePrinter) {
  PtySession pty(Environment{{"LABELS_PRINTER", GetParam()}});
  ASSERT_TRUE(pty.WaitFor("How many blanks ?", 10000));
  Answer(pty, "1\r", "Hit any key to return to system");
  EXPECT_EQ(pty.Row(3), ReportRow("Device unavailable", kFeedStatement));
  EXPECT_EQ(PressKeyToEnd(pty).code, 68);
  EXPECT_TRUE(pty.ModeRestored());
  EXPECT_EQ(pty.Row(6), "labels: printer " + std::string(GetParam()) +
                            ": this run's own terminal (keyboard and screen)");
}

INSTANTIATE_TEST_SUITE_P(Names, OwnTerminalTest,
                         ::testing::Values("/dev/tty", "/dev/stdout", "/dev/fd/0"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = std::string(info.param).substr(5);
                           name.erase(std::remove(name.begin(), name.end(), '/'), name.end());
                           return name;
                         });

// Which of the standard streams a run has on its own terminal, and the
// name of that terminal it is given as printer ("" for ttyname's path).
struct OwnTerminalCase {
  const char* name;
  bool input_redirected;
  bool output_redirected;
  const char* printer;
  friend void PrintTo(const OwnTerminalCase& c, std::ostream* os) { *os << c.name; }
};

class OwnTerminalByStreamsTest : public ::testing::TestWithParam<OwnTerminalCase> {};

// The controlling terminal is refused also when both streams are
// redirected: it is the shell's, and the printer's modes (no echo) would
// stay on it after a stop or a crash. Known only once the terminal exists,
// so each run is started by hand on a terminal of its own.
TEST_P(OwnTerminalByStreamsTest, IsRefusedAsThePrinter) {
  const OwnTerminalCase& c = GetParam();
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string printer = *c.printer != '\0' ? c.printer : ttyname(slave);
  TempDir dir;
  const std::string error_path = dir.File("stderr");
  WriteFile(dir.File("stdin"), "1\r");
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    const int error = open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = c.input_redirected ? open(dir.File("stdin").c_str(), O_RDONLY) : slave;
    const int out = c.output_redirected ? open(dir.File("stdout").c_str(), O_WRONLY | O_CREAT, 0644) : slave;
    if (error < 0 || in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(error, 2) < 0) {
      _exit(126);
    }
    close(master);
    if (slave > 2) close(slave);
    ExecProgram({{"LABELS_PRINTER", printer}, {"TERM", "xterm"}});
  }
  // Keys until the run ends: the first ones may come before the terminal is
  // raw, or in the key prompt's first moment.
  std::optional<Exit> exit;
  for (int i = 0; i < 200 && !exit; ++i) {
    const std::string keys = i < 10 ? "1\r" : " ";
    if (write(master, keys.data(), keys.size()) < 0) break;
    char buffer[4096];
    for (pollfd ready{master, POLLIN, 0}; poll(&ready, 1, 50) > 0;) {
      if (read(master, buffer, sizeof buffer) <= 0) break;
    }
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) exit = DecodeStatus(status);
  }
  if (!exit) exit = WaitProcess(child);
  close(master);
  close(slave);
  EXPECT_EQ(exit->code, 68);
  EXPECT_EQ(ReadFile(error_path),
            "labels: printer " + printer + ": this run's own terminal (keyboard and screen)\n");
}

INSTANTIATE_TEST_SUITE_P(
    Streams, OwnTerminalByStreamsTest,
    ::testing::Values(OwnTerminalCase{"OwnPath", false, false, ""},
                      OwnTerminalCase{"ScreenOnTheControllingTerminal", false, true, "/dev/tty"},
                      OwnTerminalCase{"ScreenOnStandardOutput", true, false, "/dev/stdout"},
                      OwnTerminalCase{"ScreenByItsOwnPath", true, false, ""},
                      OwnTerminalCase{"BothStreamsRedirected", true, true, "/dev/tty"}),
    [](const ::testing::TestParamInfo<OwnTerminalCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- at a terminal

TEST(PrinterFaultAtTerminal, OutOfPaperInsideALabelWaitsForAKey) {
  PtySession pty(Environment{{"LABELS_PRINTER", "/dev/full"}});
  ASSERT_TRUE(pty.WaitFor("How many blanks ?", 10000));
  pty.Send("0\rA\rB\rC\rD\r");
  ASSERT_TRUE(pty.WaitFor("Print this label (Y/N/X): ", 10000)) << pty.ScreenText();
  pty.Send("y\r");
  ASSERT_TRUE(pty.WaitFor("Hit any key to return to system", 10000)) << pty.ScreenText();
  pty.Settle();
  EXPECT_EQ(pty.Row(12), "Print this label (Y/N/X): y");
  EXPECT_EQ(pty.Row(13), "");
  EXPECT_EQ(pty.Row(14), ReportRow("Out of paper", workflow::Statement::kPrintLine1));
  EXPECT_EQ(pty.Row(15), "");
  EXPECT_EQ(pty.Row(16), "Hit any key to return to system");
  EXPECT_FALSE(pty.Ended());

  const Exit exit = PressKeyToEnd(pty);
  EXPECT_FALSE(exit.signalled);
  EXPECT_EQ(exit.code, 27);
  EXPECT_TRUE(pty.ModeRestored());
  EXPECT_EQ(pty.Row(17), "labels: printer /dev/full: No space left on device");
  EXPECT_EQ(pty.Cursor(), std::make_pair(18, 1)) << "the key ends the prompt's line";
  EXPECT_EQ(pty.Row(16), "Hit any key to return to system") << "the key is not echoed";
}

// A pipe nobody reads yet, already full: a write to it waits.
std::pair<int, int> FullPipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  fcntl(ends[1], F_SETFL, O_NONBLOCK);
  const std::string filler(4096, 'f');
  while (write(ends[1], filler.data(), filler.size()) > 0) {
  }
  fcntl(ends[1], F_SETFL, 0);
  return {ends[0], ends[1]};
}

// Held up in the write of its line on standard error, the program has
// already put the terminal back: the line comes after the restore.
TEST(PrinterFaultAtTerminal, TheTerminalIsBackBeforeTheDiagnostic) {
  const auto [reader, writer] = FullPipe();
  PtySession pty(Environment{{"LABELS_PRINTER", "/dev/full"}}, 25, 80, std::nullopt, writer);
  close(writer);
  ASSERT_TRUE(pty.WaitFor("How many blanks ?", 10000));
  pty.Send("1\r");
  ASSERT_TRUE(pty.WaitFor("Hit any key to return to system", 10000)) << pty.ScreenText();
  for (int i = 0; i < 50 && !pty.ModeRestored() && !pty.Ended(); ++i) {
    pty.Send(" ");  // a key in the prompt's first moment is discarded
    pty.Settle(100);
  }
  EXPECT_TRUE(pty.ModeRestored());
  EXPECT_FALSE(pty.Ended()) << "the line on standard error was written before it could be";

  const std::string error = ReadUpTo(reader, 1 << 20);
  close(reader);
  const std::string line = "labels: printer /dev/full: No space left on device\n";
  ASSERT_GE(error.size(), line.size());
  EXPECT_EQ(error.substr(error.size() - line.size()), line);
  EXPECT_EQ(pty.WaitExit().code, 27);
  EXPECT_EQ(pty.ScreenText().find("labels:"), std::string::npos) << "stderr was not the terminal";
}

// Keys typed while the printer holds the program up were meant for a reply
// the program never asks for: they must not answer the key prompt.
TEST(PrinterFaultAtTerminal, StalledPrinterTimesOutAndKeysTypedBeforeDoNotEndIt) {
  PtyMaster printer;
  PtySession pty(Environment{{"LABELS_PRINTER", printer.path()}, {"LABELS_PRINTER_TIMEOUT", "0.3"}});
  ASSERT_TRUE(pty.WaitFor("How many blanks ?", 10000));
  pty.Send("20000\rzz");
  ASSERT_TRUE(pty.WaitFor("Hit any key to return to system", 10000)) << pty.ScreenText();
  pty.Settle(300);
  EXPECT_EQ(pty.Row(1), "How many blanks ?20000");
  EXPECT_EQ(pty.Row(2), "");
  EXPECT_EQ(pty.Row(3), ReportRow("Device timeout", kFeedStatement));
  EXPECT_EQ(pty.Row(4), "");
  EXPECT_EQ(pty.Row(5), "Hit any key to return to system");
  EXPECT_FALSE(pty.Ended()) << "a key typed before the prompt ended it";

  const Exit exit = PressKeyToEnd(pty);
  EXPECT_FALSE(exit.signalled);
  EXPECT_EQ(exit.code, 24);
  EXPECT_TRUE(pty.ModeRestored());
}

}  // namespace
}  // namespace labels::e2e
