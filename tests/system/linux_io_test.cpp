#include "system/linux_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "system/linux_signals.h"
#include "support/terminal_fixture.h"

namespace labels::system {
namespace {

using testing::Pipe;

// A pipe with no room left, its writer blocking as standard output is.
struct FullPipe : Pipe {
  FullPipe() {
    const int flags = fcntl(writer.get(), F_GETFL);
    fcntl(writer.get(), F_SETFL, flags | O_NONBLOCK);
    const std::string chunk(4096, 'x');
    while (write(writer.get(), chunk.data(), chunk.size()) > 0) {
    }
    fcntl(writer.get(), F_SETFL, flags);
  }
};

const std::string kMuchOutput(1 << 20, 'o');

// A reader that has stopped reading, as far as the writer can tell: it
// sends one signal (if any) to this thread after a moment, and drains the
// pipe only if the writer is still blocked long after, so that a write
// that slept through the signal cannot hang the test, and says so.
class StalledReader {
 public:
  StalledReader(const Pipe& pipe, int signal_number = 0)
      : target_(pthread_self()), thread_([this, signal_number, &pipe] {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          if (signal_number != 0) pthread_kill(target_, signal_number);
          for (int i = 0; i < 300 && !done_.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          if (done_.load()) return;
          drained_.store(true);
          fcntl(pipe.reader.get(), F_SETFL, O_NONBLOCK);
          while (!done_.load()) {
            pipe.Drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~StalledReader() { Done(); }
  StalledReader(const StalledReader&) = delete;
  StalledReader& operator=(const StalledReader&) = delete;

  void Done() {
    done_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  bool drained() const { return drained_.load(); }

 private:
  pthread_t target_;
  std::atomic<bool> done_{false};
  std::atomic<bool> drained_{false};
  std::thread thread_;
};

TEST(WriteAll, OneSignalEndsAWriteToAReaderThatStoppedReading) {
  for (int number : {SIGTERM, SIGHUP, SIGINT}) {
    LinuxSignals signals(HandlerRecord(), [] {});
    Pipe pipe;  // the write fills it, then waits for room
    StalledReader later(pipe, number);
    int ended = 0;
    try {
      WriteAll(pipe.writer.get(), kMuchOutput, signals);
    } catch (const EndSignal& end) {
      ended = end.number;
    }
    later.Done();
    EXPECT_EQ(ended, number);
    EXPECT_FALSE(later.drained()) << "signal " << number << " was slept through";
  }
}

TEST(WriteAll, OneStopStopsAWriteThatWaitsAndTheWriteGoesOnAfter) {
  int stops = 0;
  LinuxSignals signals(HandlerRecord(), [&] { ++stops; });
  Pipe pipe;
  {
    StalledReader later(pipe, SIGTSTP);  // drains once the stop has been seen
    EXPECT_TRUE(WriteAll(pipe.writer.get(), kMuchOutput, signals));
    EXPECT_TRUE(later.drained()) << "only a reader could make room";
  }
  EXPECT_EQ(stops, 1);
}

TEST(WriteAll, ASignalRecordedBeforeTheWriteIsNotSleptThrough) {
  LinuxSignals signals(HandlerRecord(), [] {});
  FullPipe pipe;
  raise(SIGTERM);  // only recorded: nothing was blocked
  StalledReader later(pipe);
  EXPECT_THROW(WriteAll(pipe.writer.get(), kMuchOutput, signals), EndSignal);
  later.Done();
  EXPECT_FALSE(later.drained());
}

TEST(WriteAll, LeavesTheDescriptorBlockingAsFound) {
  LinuxSignals signals(HandlerRecord(), [] {});
  Pipe pipe;
  const int found = fcntl(pipe.writer.get(), F_GETFL);
  EXPECT_TRUE(WriteAll(pipe.writer.get(), "some bytes", signals));
  EXPECT_EQ(fcntl(pipe.writer.get(), F_GETFL), found);
  pipe.writer = FileDescriptor();
  EXPECT_EQ(pipe.Drain(), "some bytes");
}

// The flags are read once for a descriptor written to on every key, and
// again after a continue: what the shell set while we were stopped stays.
TEST(WriteAll, TakesTheFlagsTheShellSetWhileWeWereStopped) {
  LinuxSignals signals(HandlerRecord(), [] {});
  Pipe pipe;
  SharedStatusFlags output(pipe.writer.get());
  EXPECT_TRUE(WriteAll(output, "before the stop", signals));
  const int shells = fcntl(pipe.writer.get(), F_GETFL) | O_NONBLOCK;
  fcntl(pipe.writer.get(), F_SETFL, shells);
  raise(SIGCONT);
  signals.Check();
  EXPECT_TRUE(WriteAll(output, ", after it", signals));
  EXPECT_EQ(fcntl(pipe.writer.get(), F_GETFL), shells);
  pipe.writer = FileDescriptor();
  EXPECT_EQ(pipe.Drain(), "before the stop, after it");
}

// Once the run ends, a reader that never reads again holds it up only for
// a grace time, and the end is given again.
TEST(WriteAll, AfterTheEndAReaderThatStoppedReadingIsGivenUp) {
  LinuxSignals signals(HandlerRecord(), [] {});
  raise(SIGTERM);
  EXPECT_THROW(signals.Check(), EndSignal);
  FullPipe pipe;
  StalledReader later(pipe);
  EXPECT_THROW(WriteAll(pipe.writer.get(), "the last screen", signals), EndSignal);
  later.Done();
  EXPECT_FALSE(later.drained());

  Pipe reading;
  EXPECT_TRUE(WriteAll(reading.writer.get(), "the last screen", signals)) << "room: no wait at all";
}

TEST(WriteWithin, GivesUpOnAReaderThatStoppedReading) {
  FullPipe full;
  EXPECT_FALSE(WriteWithin(full.writer.get(), "release", 50));
  Pipe pipe;
  EXPECT_TRUE(WriteWithin(pipe.writer.get(), "release", 50));
  pipe.writer = FileDescriptor();
  EXPECT_EQ(pipe.Drain(), "release");
}

}  // namespace
}  // namespace labels::system
