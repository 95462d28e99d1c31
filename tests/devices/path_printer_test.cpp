/*
 * Drives PathPrinter against real kernel objects (plain files, /dev/null and /dev/full, FIFOs and
 * pseudo-terminals) and checks the status, the failure reason and the bytes that arrived. A test
 * sets up the far end with a helper such as TempDir, Descriptor or Pty, then opens the printer,
 * writes, closes it and looks at what is left. Signals come in two ways: AlarmEvery interrupts
 * waits with real ones, while CountingSignals and EndAtLook count how often they are asked and end
 * the run at a chosen moment. The functions that sort errors and find a lock's holder are tested
 * on tables, with no device.
 */
#include "devices/path_printer.h"
#include "devices/printer_choice.h"
#include "devices/printer_hold.h"
#include "fakes/device_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include "support/terminal_mode.h"

namespace labels::devices {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using fakes::WriteAll;
using fakes::WriteByte;
using fakes::WriteBlock;

// Short enough for a test to sit through; it reappears as "0.3 s" in the failure reasons expected
// below.
constexpr auto kShortLimit = 300ms;
// Long enough that a test which expects another outcome does not reach it by accident.
constexpr auto kPatientLimit = 10s;

// ---------------------------------------------------------------- helpers

class TempDir {
 public:
  // Throws on failure, because gtest's ASSERT macros return from the function and cannot be used
  // in a constructor.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "labels-printer-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    // A destructor must not throw, so errors are dropped. The owner's rights are added first,
    // since a directory without them could not be emptied.
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Stream-buffer iterators skip no white space, so the bytes come back exactly as stored. A file
// that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held, as an ofstream truncates by default; the temporary stream is
// flushed and closed at the end of the statement.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string AllByteValues() {
  std::string bytes;
  // The counter is an int because a char could not reach 256, and the loop would not end.
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

// Reads from fd until count bytes came or nothing more arrives for quiet.
std::string ReadUpTo(int fd, std::size_t count, std::chrono::milliseconds quiet = 5s) {
  std::string got;
  char buffer[4096];
  while (got.size() < count) {
    pollfd request{fd, POLLIN, 0};
    // The quiet time starts afresh with each chunk, so it bounds the gap between arrivals and not
    // the whole call.
    if (::poll(&request, 1, static_cast<int>(quiet.count())) <= 0) break;
    // Asks for no more than is still missing, so surplus bytes stay queued. The later calls that
    // expect "" rely on this to catch a byte too many.
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - got.size()));
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// Owns one file descriptor and closes it once. Copying is forbidden because two owners would close
// the same number, which might by then belong to another file; -1 means nothing is held, so Reset
// may be called again.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// A pseudo-terminal whose slave plays a serial printer; the test reads
// what reached the line from the master.
class Pty {
 public:
  // O_NOCTTY keeps the pair from becoming the test's controlling terminal, whose hang-up would
  // send signals to the test itself.
  Pty() : master_(::posix_openpt(O_RDWR | O_NOCTTY)) {
    if (master_.get() < 0 || ::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    char name[128];
    if (::ptsname_r(master_.get(), name, sizeof name) != 0) throw std::runtime_error("ptsname");
    slave_path_ = name;
    // A second descriptor on the slave stays open as long as the Pty, so settings can be read
    // after the printer has closed its own. O_NONBLOCK makes a full line show as EAGAIN in
    // FillOutput instead of blocking there.
    observer_ = std::make_unique<Descriptor>(
        ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  }

  const std::string& slave_path() const { return slave_path_; }
  int master() const { return master_.get(); }
  // Hangs up the line: with the master gone, later writes to the slave fail.
  void CloseMaster() { master_.Reset(); }

  termios SlaveSettings() const {
    termios settings{};
    // EXPECT and not ASSERT, because this function returns a value.
    EXPECT_EQ(::tcgetattr(observer_->get(), &settings), 0);
    return settings;
  }
  void SetSlaveSettings(const termios& settings) {
    ASSERT_EQ(::tcsetattr(observer_->get(), TCSANOW, &settings), 0);
  }

  // Writes through a second descriptor until the line takes no more. The
  // kernel moves queued bytes on to the master's side a little later, so
  // full means: still no room after a pause.
  void FillOutput() {
    const std::string chunk(4096, 'x');
    // The rounds are bounded so that a line which keeps taking bytes fails the test instead of
    // hanging it.
    for (int round = 0; round < 1000; ++round) {
      while (::write(observer_->get(), chunk.data(), chunk.size()) > 0) {
      }
      ASSERT_EQ(errno, EAGAIN);
      std::this_thread::sleep_for(20ms);
      // One byte is enough as a probe. If it goes in, the kernel has made room during the pause
      // and another round of filling follows.
      if (::write(observer_->get(), chunk.data(), 1) < 0) {
        ASSERT_EQ(errno, EAGAIN);
        return;
      }
    }
    FAIL() << "the pseudo-terminal never filled up";
  }

  // Plays a slow printer: nothing is read until after has passed, then everything, until 300 ms go
  // by without a byte. Call it once per Pty, since assigning to a thread that is still joinable
  // ends the program.
  void DrainInBackground(std::chrono::milliseconds after) {
    drainer_ = std::thread([this, after] {
      std::this_thread::sleep_for(after);
      char buffer[4096];
      pollfd request{master(), POLLIN, 0};
      while (::poll(&request, 1, 300) > 0 && ::read(master(), buffer, sizeof buffer) > 0) {
      }
    });
  }

  ~Pty() {
    // The thread reads from master_, so it must be finished before the members are destroyed.
    if (drainer_.joinable()) drainer_.join();
  }

 private:
  Descriptor master_;
  std::string slave_path_;
  std::unique_ptr<Descriptor> observer_;
  std::thread drainer_;
};

// A terminal as a user might have left it: cooked output, echo, carrier
// wanted, 9600 baud, 7 bits with parity, XON/XOFF.
termios CookedSerialLine(termios settings) {
  // Each of these flags alters output: ONLCR turns LF into CR LF, OCRNL turns CR into LF, and TAB3
  // expands tabs to spaces. A printer opened without raw output would therefore show up in the
  // bytes.
  settings.c_oflag |= OPOST | ONLCR | OCRNL | TAB3;
  settings.c_lflag |= ECHO | ECHONL | ICANON;
  // The character size is a field of several bits, so it is cleared before CS7 goes in; or-ing CS7
  // into CS8 would leave CS8. CLOCAL is cleared so that a test can see the printer set it.
  settings.c_cflag &= ~static_cast<tcflag_t>(CLOCAL | CSIZE);
  settings.c_cflag |= CS7 | PARENB;
  settings.c_iflag |= IXON;
  cfsetispeed(&settings, B9600);
  cfsetospeed(&settings, B9600);
  return settings;
}

// A write to a FIFO without a reader raises SIGPIPE, which by default would end the whole test
// program. While it is ignored the write fails with EPIPE instead, and the destructor puts the
// former handling back.
class IgnoreSigpipe {
 public:
  IgnoreSigpipe() { old_ = std::signal(SIGPIPE, SIG_IGN); }
  ~IgnoreSigpipe() { std::signal(SIGPIPE, old_); }

 private:
  void (*old_)(int);
};

// Does nothing, yet has to exist: an ignored signal would not interrupt a wait, and the default
// action of SIGALRM ends the process.
void NoteAlarm(int) {}

// SIGALRM after period and then every repeat (0: once), without
// SA_RESTART, so that waits are cut short.
class AlarmEvery {
 public:
  explicit AlarmEvery(std::chrono::microseconds period) : AlarmEvery(period, period) {}
  AlarmEvery(std::chrono::microseconds period, std::chrono::microseconds repeat) {
    struct sigaction action {};
    action.sa_handler = NoteAlarm;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, &old_);
    // The times go into the microseconds field alone, which must stay below 1,000,000, so both
    // have to be shorter than a second: 20 ms becomes {0, 20000}.
    const timeval first{0, static_cast<suseconds_t>(period.count())};
    const timeval then{0, static_cast<suseconds_t>(repeat.count())};
    // An itimerval holds the repeat interval first and the time to the first signal second.
    const itimerval timer{then, first};
    ::setitimer(ITIMER_REAL, &timer, nullptr);
  }
  ~AlarmEvery() {
    // The timer is stopped before the old handler returns; the other way round, a late alarm could
    // meet the default action and end the test program.
    const itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &old_, nullptr);
  }

 private:
  struct sigaction old_ {};
};

// For the tests that send no signal.
system::SignalWait& NoSignals() {
  // Static, so the reference handed out stays valid after the call, and the tests share one
  // object.
  static fakes::PlainWait wait;
  return wait;
}

// Ends the run at its end_at-th check.
class CountingSignals : public fakes::PlainWait {
 public:
  explicit CountingSignals(int end_at) : end_at_(end_at) {}
  void Check() override {
    // Counts first and then compares: with end_at 1 the first check throws, with 2 one check
    // passes. Checks after that throw too.
    if (++calls >= end_at_) throw system::EndSignal{SIGTERM};
  }
  // Public so that a test can see whether, and how often, the printer asked.
  int calls = 0;

 private:
  int end_at_;
};

// A record with a signal to end the run that the first looks do not take
// yet: it stands for one that arrives just after the program looked.
class EndAtLook : public system::SignalRecord {
 public:
  explicit EndAtLook(int look) : look_(look) {}
  void Clear() override {}
  // True from the start, even while TakeEnd still answers 0, so a signal counts as pending before
  // it can be taken.
  bool Any() const override { return true; }
  // With look 3 the answers are 0, 0, SIGTERM, and SIGTERM from then on.
  int TakeEnd() override { return ++looks_ >= look_ ? SIGTERM : 0; }
  bool TakeStop() override { return false; }
  bool TakeContinue() override { return false; }
  bool TakeResize() override { return false; }
  void RecordEnd(int) override {}

 private:
  int look_;
  int looks_ = 0;
};

// ---------------------------------------------------------------- choice

// A plain path is a Linux printer on that path.
TEST(PrinterChoice, APlainPathIsAPrinterThatWritesThere) {
  TempDir dir;
  const fs::path file = dir / "labels.prn";
  // The file has to be there first, since opening a printer does not create it.
  WriteFile(file, "");
  const std::unique_ptr<PrinterDevice> printer =
      ChoosePrinter({file.string(), kShortLimit}, NoSignals());
  ASSERT_EQ(printer->Open(), DeviceStatus::Ok);
  EXPECT_EQ(WriteByte(*printer, 'A'), DeviceStatus::Ok);
  printer->Close();
  EXPECT_EQ(ReadFile(file), "A");
}

// ---------------------------------------------------------------- sorting

constexpr int kReady = LP_PSELECD | LP_PERRORP | LP_PBUSY;

// LP_PERRORP and LP_PSELECD are set when all is well, so a missing bit is the bad sign: EIO with
// LP_PERRORP alone lacks select and gives Timeout, while EIO with LP_PSELECD alone gives Fault.
// Without status lines the errno decides by itself.
TEST(PrinterFailureSorting, WriteErrors) {
  const struct {
    int error;
    std::optional<int> lp;
    DeviceStatus status;
  } cases[] = {
      {ENOSPC, std::nullopt, DeviceStatus::OutOfPaper},
      {EDQUOT, std::nullopt, DeviceStatus::OutOfPaper},
      {ENOSPC, kReady, DeviceStatus::OutOfPaper},
      {EIO, std::nullopt, DeviceStatus::IoError},
      {EIO, kReady, DeviceStatus::IoError},
      {EIO, LP_PSELECD | LP_PERRORP | LP_POUTPA, DeviceStatus::OutOfPaper},
      {EIO, LP_PERRORP, DeviceStatus::Timeout},
      {EIO, LP_PSELECD, DeviceStatus::Fault},
      {EPIPE, std::nullopt, DeviceStatus::IoError},
      {EFBIG, std::nullopt, DeviceStatus::IoError},
      {EPIPE, LP_PSELECD, DeviceStatus::IoError},  // the status lines only sort EIO
      {ENODEV, std::nullopt, DeviceStatus::Unavailable},
      {ENXIO, std::nullopt, DeviceStatus::Unavailable},
      {EBADF, std::nullopt, DeviceStatus::Unavailable},
      {EINVAL, std::nullopt, DeviceStatus::Unavailable},
      {EACCES, std::nullopt, DeviceStatus::Unavailable},
      {EPERM, std::nullopt, DeviceStatus::Unavailable},
      {EROFS, std::nullopt, DeviceStatus::IoError},
      {ENOMEM, std::nullopt, DeviceStatus::IoError},
  };
  for (const auto& c : cases) {
    // The message shows -1 where the case has no status lines.
    EXPECT_EQ(StatusForWriteError(c.error, c.lp), c.status)
        << "errno " << c.error << " lp " << c.lp.value_or(-1);
  }
}

// Same order of status lines as for EIO, but when they show nothing wrong, or cannot be read, the
// answer is Timeout.
TEST(PrinterFailureSorting, TimeLimit) {
  EXPECT_EQ(StatusForTimeLimit(std::nullopt), DeviceStatus::Timeout);
  EXPECT_EQ(StatusForTimeLimit(kReady & ~LP_PBUSY), DeviceStatus::Timeout);  // merely busy
  EXPECT_EQ(StatusForTimeLimit(LP_PSELECD | LP_POUTPA), DeviceStatus::OutOfPaper);
  EXPECT_EQ(StatusForTimeLimit(LP_PERRORP), DeviceStatus::Timeout);
  EXPECT_EQ(StatusForTimeLimit(LP_PSELECD), DeviceStatus::Fault);
}

// The second argument is the answer when the lines show no trouble, as the two kReady cases prove
// by getting it back. LP_POUTPA alone also lacks select, yet paper wins; 0 lacks both select and
// the no-error bit, and select wins.
TEST(PrinterFailureSorting, StatusLinesInOrderPaperThenSelectThenFault) {
  EXPECT_EQ(StatusForLpBits(LP_POUTPA, DeviceStatus::IoError), DeviceStatus::OutOfPaper);
  EXPECT_EQ(StatusForLpBits(0, DeviceStatus::IoError), DeviceStatus::Timeout);
  EXPECT_EQ(StatusForLpBits(LP_PSELECD, DeviceStatus::IoError), DeviceStatus::Fault);
  EXPECT_EQ(StatusForLpBits(kReady, DeviceStatus::IoError), DeviceStatus::IoError);
  EXPECT_EQ(StatusForLpBits(kReady, DeviceStatus::Timeout), DeviceStatus::Timeout);
}

// ---------------------------------------------------------------- files and devices

TEST(PathPrinterFile, BytesAreAppendedNeverTruncated) {
  TempDir dir;
  const fs::path file = dir / "capture.prn";
  WriteFile(file, "earlier\r\n");
  PathPrinter printer(file.string(), kPatientLimit, NoSignals());
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
  // Read between the open and the first write, so that a truncating open is told apart from a
  // write at the wrong place.
  EXPECT_EQ(ReadFile(file), "earlier\r\n") << "the open must not truncate";
  EXPECT_EQ(WriteAll(printer, "AB\r\n" + AllByteValues()), DeviceStatus::Ok);
  printer.Close();
  EXPECT_EQ(ReadFile(file), "earlier\r\nAB\r\n" + AllByteValues());
}

TEST(PathPrinterFile, AMissingFileIsNotCreated) {
  TempDir dir;
  const fs::path file = dir / "missing.prn";
  PathPrinter printer(file.string(), kPatientLimit, NoSignals());
  EXPECT_EQ(printer.Open(), DeviceStatus::Unavailable);
  EXPECT_FALSE(fs::exists(file));
  // After a failed open a write is answered with a status, and the Close that follows has nothing
  // to let go.
  EXPECT_EQ(WriteByte(printer, 'A'), DeviceStatus::Unavailable) << "nothing is open";
  printer.Close();
}

// Each path exists or fails in its own way, and the reason must tell them apart. The hint on
// making a file comes only where that would help: not for a missing folder, and not under /dev.
TEST(PathPrinterFile, RefusedOpensAreUnavailable) {
  TempDir dir;
  fs::create_directory(dir / "directory");
  WriteFile(dir / "plain", "x");
  ::mkfifo((dir / "fifo").c_str(), 0600);
  Descriptor socket(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (dir / "socket").string();
  // string::copy adds no terminating NUL; the zeroed address and the -1 leave one in place.
  socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
  // Binding is what creates the socket's entry in the file system; nobody needs to listen on it.
  ASSERT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  const struct {
    std::string what;
    fs::path path;
    std::string reason;
  } cases[] = {
      {"missing path", dir / "nothing",
       "No such file or directory; to print into a file, make it first: : > " +
           (dir / "nothing").string()},
      {"missing path in a missing folder", dir / "none" / "nothing", "No such file or directory"},
      {"missing device", "/dev/labels-no-such-printer", "No such file or directory"},
      {"empty path", "", "No such file or directory"},
      {"directory", dir / "directory", "Is a directory"},
      {"path under a plain file (ENOTDIR)", dir / "plain" / "x", "Not a directory"},
      {"socket", dir / "socket", "a socket (a print server is socket://HOST:PORT)"},
      {"FIFO without a reader (ENXIO)", dir / "fifo", "no reader (start the spooler first)"},
  };
  for (const auto& c : cases) {
    PathPrinter printer(c.path.string(), kPatientLimit, NoSignals());
    EXPECT_EQ(printer.Open(), DeviceStatus::Unavailable) << c.what;
    // The failure names the path as it was given, even the empty one.
    EXPECT_EQ(printer.Failure().printer, c.path.string()) << c.what;
    EXPECT_EQ(printer.Failure().reason, c.reason) << c.what;
  }
}

TEST(PathPrinterFile, AFileWithoutWritePermissionIsUnavailable) {
  // Permission bits do not stop root, so the open would succeed and the test would prove nothing.
  if (::geteuid() == 0) {
    GTEST_SKIP() << "running as root, which may write a read-only file; "
                    "RefusedOpensAreUnavailable covers a refused open";
  }
  TempDir dir;
  const fs::path file = dir / "read-only.prn";
  WriteFile(file, "kept");
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  PathPrinter printer(file.string(), kPatientLimit, NoSignals());
  EXPECT_EQ(printer.Open(), DeviceStatus::Unavailable);
  EXPECT_EQ(printer.Failure().reason, "Permission denied");
  EXPECT_EQ(ReadFile(file), "kept");
}

TEST(PathPrinterDevice, DevNullTakesEveryByte) {
  PathPrinter printer("/dev/null", kPatientLimit, NoSignals());
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
  EXPECT_EQ(WriteAll(printer, AllByteValues()), DeviceStatus::Ok);
}

TEST(PathPrinterDevice, DevFullIsOutOfPaper) {
  PathPrinter printer("/dev/full", kPatientLimit, NoSignals());
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
  // /dev/full opens like any device and fails the write with ENOSPC, so the trouble shows at the
  // first byte and not at the open.
  EXPECT_EQ(WriteByte(printer, 'A'), DeviceStatus::OutOfPaper);
  EXPECT_EQ(printer.Failure().reason, "No space left on device");
}

TEST(PathPrinterDevice, CloseTwiceAndOpenTwiceAreHarmless) {
  TempDir dir;
  const fs::path file = dir / "capture.prn";
  WriteFile(file, "");
  PathPrinter printer(file.string(), kPatientLimit, NoSignals());
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
  // The second Open on the same object must not collide with the hold taken by the first.
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
  ASSERT_EQ(WriteByte(printer, 'A'), DeviceStatus::Ok);
  printer.Close();
  printer.Close();
  EXPECT_EQ(WriteByte(printer, 'B'), DeviceStatus::Unavailable);
  // Only the A is there: the write after Close reached nothing.
  EXPECT_EQ(ReadFile(file), "A");
}

// ---------------------------------------------------------------- one run at a time

// A second open of the printer stands for a second run: flock locks belong
// to the open file, so two opens in one process exclude each other too.
TEST(PathPrinterHold, ASecondOpenWhileTheFirstHoldsItIsUnavailable) {
  IgnoreSigpipe sigpipe;
  TempDir dir;
  const fs::path file = dir / "capture.prn";
  WriteFile(file, "");
  const fs::path fifo = dir / "printer.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The FIFO needs a reader before the printer opens it, or the open would be refused for that
  // reason and not for the hold.
  Descriptor reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  Pty pty;
  // Both opens are made by this process, so the pid reported as the holder is our own.
  const std::string held = "in use by another run (pid " + std::to_string(::getpid()) + ")";
  for (const std::string& path : {file.string(), fifo.string(), pty.slave_path()}) {
    PathPrinter first(path, kPatientLimit, NoSignals());
    PathPrinter second(path, kPatientLimit, NoSignals());
    ASSERT_EQ(first.Open(), DeviceStatus::Ok) << path;
    EXPECT_EQ(second.Open(), DeviceStatus::Unavailable) << path;
    EXPECT_EQ(second.Failure().reason, held) << path;
    first.Close();
    // The object that was refused is used again, which also shows that a failed Open leaves it fit
    // for another try.
    EXPECT_EQ(second.Open(), DeviceStatus::Ok) << path << ": let go at the close";
  }
}

// Nothing is printed on these devices, so two runs may have them open at once and neither is
// refused.
TEST(PathPrinterHold, MemoryDevicesAreShared) {
  for (const char* path : {"/dev/null", "/dev/full"}) {
    PathPrinter first(path, kPatientLimit, NoSignals());
    PathPrinter second(path, kPatientLimit, NoSignals());
    EXPECT_EQ(first.Open(), DeviceStatus::Ok) << path;
    EXPECT_EQ(second.Open(), DeviceStatus::Ok) << path;
  }
}

TEST(PathPrinterHold, TheHolderIsFoundInProcLocks) {
  struct stat file {};
  // /proc/locks writes the device as hexadecimal major:minor and the inode in decimal, so this
  // file appears there as 08:2d:1234.
  file.st_dev = makedev(0x08, 0x2d);
  file.st_ino = 1234;
  // A line counts only if type, device and whole inode match and it is not a waiter's, marked
  // "->". Among the three lines, the first is a POSIX lock and the second has inode 999, so the
  // third gives 12.
  const struct {
    const char* what;
    std::string text;
    std::optional<int> holder;
  } cases[] = {
      {"the lock", "1: FLOCK  ADVISORY  WRITE 4711 08:2d:1234 0 EOF\n", 4711},
      {"among others",
       "1: POSIX  ADVISORY  WRITE 10 08:2d:1234 0 EOF\n"
       "2: FLOCK  ADVISORY  WRITE 11 08:2d:999 0 EOF\n"
       "3: FLOCK  ADVISORY  WRITE 12 08:2d:1234 0 EOF\n",
       12},
      {"a waiter is not the holder", "1: -> FLOCK  ADVISORY  WRITE 13 08:2d:1234 0 EOF\n",
       std::nullopt},
      {"another device", "1: FLOCK  ADVISORY  WRITE 14 08:2e:1234 0 EOF\n", std::nullopt},
      {"an inode that only starts the same", "1: FLOCK  ADVISORY  WRITE 15 08:2d:12345 0 EOF\n",
       std::nullopt},
      {"no pid to give", "1: FLOCK  ADVISORY  WRITE -1 08:2d:1234 0 EOF\n", std::nullopt},
      {"nothing listed", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FlockHolder(c.text, file), c.holder) << c.what;
}

// ---------------------------------------------------------------- FIFOs

class PathPrinterFifo : public ::testing::Test {
 protected:
  // fifo_ is built from dir_, so dir_ must stay declared before it.
  PathPrinterFifo() : fifo_(dir_ / "printer.fifo") {
    if (::mkfifo(fifo_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
  }
  // O_NONBLOCK lets the reading end open at once, though no writer is there yet. The Descriptor is
  // built directly in the caller's variable, which is why a type without copy or move can be
  // returned.
  Descriptor OpenReader() const {
    return Descriptor(::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  }

  IgnoreSigpipe sigpipe_;
  TempDir dir_;
  fs::path fifo_;
};

TEST_F(PathPrinterFifo, BytesReachTheReader) {
  Descriptor reader = OpenReader();
  PathPrinter printer(fifo_.string(), kPatientLimit, NoSignals());
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
  ASSERT_EQ(WriteAll(printer, "A\r\n" + AllByteValues()), DeviceStatus::Ok);
  // 259 is the 3 bytes of "A\r\n" plus the 256 byte values.
  EXPECT_EQ(ReadUpTo(reader.get(), 259), "A\r\n" + AllByteValues());
  EXPECT_EQ(ReadUpTo(reader.get(), 1, 100ms), "") << "no byte added";
}

TEST_F(PathPrinterFifo, AReaderThatLeavesIsAnIoError) {
  Descriptor reader = OpenReader();
  PathPrinter printer(fifo_.string(), kPatientLimit, NoSignals());
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
  ASSERT_EQ(WriteByte(printer, 'A'), DeviceStatus::Ok);
  // This was the only reader, so the next write finds none and fails with EPIPE.
  reader.Reset();
  EXPECT_EQ(WriteByte(printer, 'B'), DeviceStatus::IoError);
  EXPECT_EQ(printer.Failure().reason, "reader left");
}

TEST_F(PathPrinterFifo, AReaderThatStopsReadingIsNotReady) {
  Descriptor reader = OpenReader();
  PathPrinter printer(fifo_.string(), kShortLimit, NoSignals());
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
  DeviceStatus status = DeviceStatus::Ok;
  // A pipe normally holds 64 KiB, so the write that finds it full comes long before the bound of
  // 1,048,576 bytes, which only keeps the loop finite.
  for (int i = 0; i < (1 << 20) && status == DeviceStatus::Ok; ++i) status = WriteByte(printer, 'x');
  EXPECT_EQ(status, DeviceStatus::Timeout);
  EXPECT_EQ(printer.Failure().reason, "took no byte for 0.3 s (LABELS_PRINTER_TIMEOUT)");
}

// ---------------------------------------------------------------- serial line (pty)

TEST(PathPrinterTerminal, BytesReachTheLineUnchanged) {
  Pty pty;
  pty.SetSlaveSettings(CookedSerialLine(pty.SlaveSettings()));
  PathPrinter printer(pty.slave_path(), kPatientLimit, NoSignals());
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
  // Line ends in several forms and a tab: the characters that the cooked settings made above would
  // change.
  const std::string bytes = "A\r\nB\n\tC\r" + AllByteValues();
  ASSERT_EQ(WriteAll(printer, bytes), DeviceStatus::Ok);
  EXPECT_EQ(ReadUpTo(pty.master(), bytes.size()), bytes);
  EXPECT_EQ(ReadUpTo(pty.master(), 1, 100ms), "") << "no byte added";
}

TEST(PathPrinterTerminal, RawWhileOpenAndPutBackAtClose) {
  Pty pty;
  pty.SetSlaveSettings(CookedSerialLine(pty.SlaveSettings()));
  // Read back instead of reusing the values that were set, as the kernel may not have taken them
  // all.
  const termios user = pty.SlaveSettings();  // a pty keeps its own character size
  PathPrinter printer(pty.slave_path(), kPatientLimit, NoSignals());
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);

  const termios open = pty.SlaveSettings();
  EXPECT_EQ(open.c_oflag & OPOST, 0u);
  EXPECT_EQ(open.c_lflag & (ECHO | ECHONL), 0u);
  EXPECT_NE(open.c_cflag & CLOCAL, 0u);
  // CLOCAL is masked out because the printer sets it and the user's settings lack it; size and
  // parity must be equal.
  EXPECT_EQ(open.c_cflag & ~static_cast<tcflag_t>(CLOCAL), user.c_cflag) << "character format";
  EXPECT_EQ(cfgetospeed(&open), static_cast<speed_t>(B9600));
  EXPECT_EQ(cfgetispeed(&open), static_cast<speed_t>(B9600));
  EXPECT_NE(open.c_iflag & IXON, 0u) << "flow control is the user's";

  printer.Close();
  EXPECT_TRUE(testing::SameTerminalMode(pty.SlaveSettings(), user));
}

TEST(PathPrinterTerminal, AHungUpLineIsAnIoError) {
  Pty pty;
  PathPrinter printer(pty.slave_path(), kPatientLimit, NoSignals());
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
  ASSERT_EQ(WriteByte(printer, 'A'), DeviceStatus::Ok);
  pty.CloseMaster();
  EXPECT_EQ(WriteByte(printer, 'B'), DeviceStatus::IoError);
  EXPECT_EQ(printer.Failure().reason, "Input/output error");
  printer.Close();
}

TEST(PathPrinterTerminal, ALineThatTakesNothingIsNotReady) {
  Pty pty;
  PathPrinter printer(pty.slave_path(), kShortLimit, NoSignals());
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
  // Nobody reads the master, so there will be no room for the byte within the limit.
  pty.FillOutput();
  EXPECT_EQ(WriteByte(printer, 'A'), DeviceStatus::Timeout);
}

TEST(PathPrinterTerminal, ASlowLineIsWaitedFor) {
  Pty pty;
  PathPrinter printer(pty.slave_path(), kPatientLimit, NoSignals());
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
  pty.FillOutput();
  // Room appears after about 200 ms, far inside the 10 s limit, so the waiting write must succeed.
  pty.DrainInBackground(200ms);
  EXPECT_EQ(WriteByte(printer, 'A'), DeviceStatus::Ok);
}

// If every interruption started the wait again, a signal that comes more
// often than the limit would keep the printer waiting for ever.
TEST(PathPrinterTerminal, AnInterruptedWaitKeepsItsDeadline) {
  Pty pty;
  // An alarm each 20 ms interrupts a 300 ms wait about 15 times. Reaching 250 checks would take
  // about 5 s, so the EndSignal comes only if the deadline keeps moving, and it turns an endless
  // wait into a failure.
  CountingSignals signals(/*end_at=*/250);
  PathPrinter printer(pty.slave_path(), kShortLimit, signals);
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
  pty.FillOutput();
  AlarmEvery alarm(20ms);
  try {
    EXPECT_EQ(WriteByte(printer, 'A'), DeviceStatus::Timeout);
  } catch (const system::EndSignal&) {
    FAIL() << "the wait went on past its limit through " << signals.calls << " signals";
  }
  EXPECT_GT(signals.calls, 0) << "each interruption asks the signal check";
}

TEST(PathPrinterTerminal, InterruptionsThatAskNothingAreRetried) {
  Pty pty;
  PathPrinter printer(pty.slave_path(), kShortLimit, NoSignals());
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
  pty.FillOutput();
  // A single alarm, 50 ms into the wait: the interruption must not be taken for a failure of the
  // device, and the wait goes on to its limit.
  AlarmEvery alarm(50ms, 0ms);
  EXPECT_EQ(WriteByte(printer, 'A'), DeviceStatus::Timeout);
}

TEST(PathPrinterTerminal, ASignalThatEndsTheRunLeavesItClosable) {
  Pty pty;
  const termios user = pty.SlaveSettings();
  CountingSignals signals(/*end_at=*/2);  // the first check is before the byte
  PathPrinter printer(pty.slave_path(), kPatientLimit, signals);
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
  pty.FillOutput();
  {
    // The alarm brings about the second check by cutting the wait short. It ends with this block,
    // so no signal falls into the Close below.
    AlarmEvery alarm(20ms);
    EXPECT_THROW(WriteByte(printer, 'A'), system::EndSignal);
  }
  // The output is still full here, and the user's settings have to come back all the same.
  printer.Close();
  EXPECT_TRUE(testing::SameTerminalMode(pty.SlaveSettings(), user));
  printer.Close();
}

// ---------------------------------------------------------------- serial: settings (pty)

SerialLine Line(const Pty& pty, FlowControl flow) {
  // 19200 differs from the 9600 of CookedSerialLine, so a speed that was not applied is noticed.
  return {.path = pty.slave_path(), .baud = 19200, .bits = 8, .parity = Parity::None, .flow = flow};
}

termios MasterSettings(const Pty& pty) {
  termios settings{};
  // On Linux, asking the master gives the settings of the slave's side.
  EXPECT_EQ(::tcgetattr(pty.master(), &settings), 0);
  return settings;
}

speed_t MasterSpeed(const Pty& pty) {
  const termios settings = MasterSettings(pty);
  return cfgetospeed(&settings);
}

// Read back from the master's side, as a program at the other end of the
// line would find them; the user's own at the close.
TEST(SerialPrinter, TheLineGetsItsSettingsAtTheOpenAndItsOwnBackAtTheClose) {
  struct Case {
    FlowControl flow;
    tcflag_t input_flow;  // of IXON, IXOFF, IXANY
    tcflag_t hardware_flow;
  };
  // The user's line starts with IXON on, so Hard and None must clear it, while Soft must keep it
  // without adding IXOFF or IXANY.
  for (const Case c : {Case{FlowControl::Soft, IXON, 0}, Case{FlowControl::Hard, 0, CRTSCTS},
                       Case{FlowControl::None, 0, 0}}) {
    Pty pty;
    pty.SetSlaveSettings(CookedSerialLine(pty.SlaveSettings()));
    const termios user = pty.SlaveSettings();
    PathPrinter printer(pty.slave_path(), kPatientLimit, NoSignals(), Line(pty, c.flow));
    ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
    const termios open = MasterSettings(pty);
    EXPECT_EQ(cfgetospeed(&open), static_cast<speed_t>(B19200));
    EXPECT_EQ(cfgetispeed(&open), static_cast<speed_t>(B19200));
    EXPECT_EQ(open.c_iflag & (IXON | IXOFF | IXANY), c.input_flow);
    EXPECT_EQ(open.c_cflag & CRTSCTS, c.hardware_flow);
    EXPECT_EQ(open.c_oflag & OPOST, 0u) << "bytes still reach the line unchanged";
    printer.Close();
    EXPECT_TRUE(testing::SameTerminalMode(pty.SlaveSettings(), user));
    EXPECT_EQ(MasterSpeed(pty), cfgetospeed(&user));
  }
}

TEST(SerialPrinter, APathThatIsNoTerminalIsRefused) {
  TempDir dir;
  const fs::path file = dir / "capture.prn";
  // Makes an empty file. The braces matter: with parentheses this would declare a new variable
  // called file.
  std::ofstream{file};
  PathPrinter printer(file.string(), kShortLimit, NoSignals(), SerialLine{.path = file.string()});
  EXPECT_EQ(printer.Open(), DeviceStatus::Unavailable);
  EXPECT_EQ(printer.Failure().reason, "not a serial line (a terminal device)");
}

TEST(SerialPrinter, ChosenFromItsSettings) {
  Pty pty;
  PrinterSettings settings;
  // The settings carry both the text form and the line worked out from it; the path inside
  // SerialLine has neither the prefix nor the query.
  settings.path = "serial:" + pty.slave_path() + "?baud=1200";
  settings.serial = SerialLine{.path = pty.slave_path(), .baud = 1200};
  const std::unique_ptr<PrinterDevice> printer = ChoosePrinter(settings, NoSignals());
  ASSERT_EQ(printer->Open(), DeviceStatus::Ok);
  EXPECT_EQ(MasterSpeed(pty), static_cast<speed_t>(B1200));
  ASSERT_EQ(fakes::WriteByte(*printer, 'A'), DeviceStatus::Ok);
  EXPECT_EQ(ReadUpTo(pty.master(), 1), "A");
  printer->Close();
}

// A pseudo-terminal has no modem lines to ask; such a line counts as ready.
TEST(SerialPrinter, DtrDsrOnALineWithoutModemLinesWritesAtOnce) {
  Pty pty;
  // With the short limit, a printer that waited for a ready signal would end in Timeout here.
  PathPrinter printer(pty.slave_path(), kShortLimit, NoSignals(), Line(pty, FlowControl::DtrDsr));
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
  ASSERT_EQ(WriteAll(printer, "AB"), DeviceStatus::Ok);
  EXPECT_EQ(ReadUpTo(pty.master(), 2), "AB");
  printer.Close();
}

// ---------------------------------------------------------------- serial: XON/XOFF (pty)

constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;

// What is written to the master arrives as input on the slave, where the terminal layer itself
// acts on XON and XOFF.
void SendFromThePrinter(const Pty& pty, char byte) {
  ASSERT_EQ(::write(pty.master(), &byte, 1), 1);
}

// The printer's XOFF holds the stream; a stray byte from it does not let
// it go on (no IXANY); its XON does, and nothing is lost or doubled.
TEST(SerialPrinter, SoftFlowPausesAndResumesTheStream) {
  Pty pty;
  PathPrinter printer(pty.slave_path(), kPatientLimit, NoSignals(), Line(pty, FlowControl::Soft));
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
  ASSERT_EQ(WriteAll(printer, "before"), DeviceStatus::Ok);
  EXPECT_EQ(ReadUpTo(pty.master(), 6), "before");

  SendFromThePrinter(pty, kXoff);
  // Gives the kernel time to handle the XOFF; a write that came sooner could still slip through.
  std::this_thread::sleep_for(50ms);
  // Starts as a failure, so that Ok at the end can only come from the writer.
  DeviceStatus held = DeviceStatus::IoError;
  // The write blocks while the line is held, so it runs in its own thread and this one goes on
  // playing the printer.
  std::thread writer([&] { held = WriteAll(printer, "after"); });
  EXPECT_EQ(ReadUpTo(pty.master(), 1, 300ms), "") << "XOFF holds the stream";
  SendFromThePrinter(pty, 'x');
  EXPECT_EQ(ReadUpTo(pty.master(), 1, 300ms), "") << "a stray byte does not resume it";
  SendFromThePrinter(pty, kXon);
  EXPECT_EQ(ReadUpTo(pty.master(), 5), "after");
  // held is written by the other thread and may be read only after the join.
  writer.join();
  EXPECT_EQ(held, DeviceStatus::Ok);
  EXPECT_EQ(ReadUpTo(pty.master(), 1, 100ms), "");
  printer.Close();
}

TEST(SerialPrinter, AnXoffThatLastsIsNotReady) {
  Pty pty;
  PathPrinter printer(pty.slave_path(), kShortLimit, NoSignals(), Line(pty, FlowControl::Soft));
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
  SendFromThePrinter(pty, kXoff);
  std::this_thread::sleep_for(50ms);
  // No XON follows, so the byte waits out the whole limit.
  EXPECT_EQ(fakes::WriteByte(printer, 'A'), DeviceStatus::Timeout);
  EXPECT_EQ(printer.Failure().reason, "took no byte for 0.3 s (LABELS_PRINTER_TIMEOUT)");
  printer.Close();
}

// A file never blocks: without looks during a long feed it would run
// through a signal to its end. It is looked at on its first byte and every
// so many after; a thousand bytes to a file take well under 100 ms.
TEST(PathPrinterSignals, AFileFeedStopsSoonAfterTheSignal) {
  TempDir dir;
  const fs::path file = dir / "capture.prn";
  for (const int look : {1, 3}) {
    // The printer appends, so what the round before wrote has to be cleared for the size to mean
    // anything.
    WriteFile(file, "");
    EndAtLook record(look);
    system::LinuxSignals signals(record, [] {});
    PathPrinter printer(file.string(), kPatientLimit, signals);
    ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
    // 8192 bytes are far more than the 1024 allowed below, so a feed that ran on would be seen.
    EXPECT_THROW(WriteAll(printer, std::string(8192, ' ')), system::EndSignal);
    printer.Close();
    const std::size_t written = ReadFile(file).size();
    // A signal found at the first look lets no byte out. One found at the third look comes after
    // some bytes, but at most 1024 may be written between the first look and the third.
    if (look == 1) {
      EXPECT_EQ(written, 0u);
    } else {
      EXPECT_GT(written, 0u);
      EXPECT_LE(written, 1024u);
    }
  }
}

// A FIFO with room never blocks either, and is looked at before each byte.
TEST_F(PathPrinterFifo, AFeedStopsAtTheByteThatFindsTheSignal) {
  Descriptor reader = OpenReader();
  EndAtLook record(/*look=*/5);
  system::LinuxSignals signals(record, [] {});
  PathPrinter printer(fifo_.string(), kPatientLimit, signals);
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
  EXPECT_THROW(WriteAll(printer, "ABCDEFGH"), system::EndSignal);
  printer.Close();
  // Looks 1 to 4 let A to D through and the fifth, before E, ends the feed.
  EXPECT_EQ(ReadUpTo(reader.get(), 8, 100ms), "ABCD");
}

// The signal comes between the look before the byte and the wait for the
// device: the wait must end at once, not at the time limit.
TEST(PathPrinterSignals, ASignalJustBeforeTheWaitIsNotSleptThrough) {
  Pty pty;
  // The first look, before the byte, finds nothing; the second belongs to the wait. No alarm runs
  // here, so only the pending record can end it, and sleeping through would give Timeout after 10
  // s instead of the exception.
  EndAtLook record(/*look=*/2);
  system::LinuxSignals signals(record, [] {});
  PathPrinter printer(pty.slave_path(), kPatientLimit, signals);
  ASSERT_EQ(printer.Open(), DeviceStatus::Ok);
  pty.FillOutput();
  EXPECT_THROW(WriteByte(printer, 'A'), system::EndSignal);
  printer.Close();
}

}  // namespace
}  // namespace labels::devices
