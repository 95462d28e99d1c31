/*
 * Runs LinuxStreams over real pipes to check its bytewise input, its output and its dealings with
 * signals that arrive before or during a read. A descriptor of -1 fills the side a test does not
 * use. Giving a pipe's writer an empty FileDescriptor closes it, which is how a test ends the
 * input, or lets Drain return instead of waiting for more. Where a read is meant to block, a
 * SignalSender interrupts it, and its fallback supplies a byte so that a failing test cannot hang.
 */
#include "system/linux_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "system/linux_signals.h"
#include "terminal/linux_terminal.h"
#include "support/terminal_fixture.h"

namespace labels::system {
namespace {

using testing::Pipe;
using testing::SignalSender;

// Returns only at the end of the input, so the writer must get closed. The loop tests the optional
// and not the byte, so a zero byte does not end it.
std::string ReadAll(LinuxStreams& streams) {
  std::string all;
  while (std::optional<std::uint8_t> byte = streams.ReadInputByte()) all.push_back(static_cast<char>(*byte));
  return all;
}

TEST(LinuxStreams, InputArrivesWholeAcrossTheBufferAndItsEndLasts) {
  Pipe input;
  std::string bytes;
  // A period of 251 does not fit a power of two, so a lost or repeated block would show: byte 4096
  // is 80, not 0 again.
  for (int i = 0; i < 10000; ++i) bytes.push_back(static_cast<char>(i % 251));
  LinuxSignals signals(HandlerRecord(), [] {});
  LinuxStreams streams(input.reader.get(), -1, signals);
  std::thread feeder([&] {
    input.Put(bytes);
    // Without this close ReadAll would wait for ever after the last byte.
    input.writer = FileDescriptor();
  });
  EXPECT_EQ(ReadAll(streams), bytes);
  feeder.join();
  EXPECT_EQ(streams.ReadInputByte(), std::nullopt);
}

TEST(LinuxStreams, AnInputThatFailsCountsAsItsEnd) {
  LinuxSignals signals(HandlerRecord(), [] {});
  // A directory can be opened for reading, but read on it fails with EISDIR.
  FileDescriptor directory(open("/", O_RDONLY | O_DIRECTORY));
  LinuxStreams streams(directory.get(), -1, signals);
  EXPECT_EQ(streams.ReadInputByte(), std::nullopt);
}

TEST(LinuxStreams, AReadCutShortBySignalsActsOnThemAndGoesOn) {
  Pipe input;
  LinuxSignals signals(HandlerRecord(), [] {});
  std::atomic<int> redraws{0};
  signals.SetReactions({{}, {}, [&] { ++redraws; }});
  LinuxStreams streams(input.reader.get(), -1, signals);
  std::optional<std::uint8_t> byte;
  {
    // If the read slept through the signals, the fallback would still run after the sender's three
    // seconds, and the test would fail on the redraw count.
    SignalSender sender(SIGWINCH, [&] { return redraws.load() > 0; }, [&] { input.Put("k"); });
    // Once the resize was seen, the sender's fallback supplies the byte.
    byte = streams.ReadInputByte();
  }
  EXPECT_EQ(byte, 'k');
  EXPECT_GT(redraws.load(), 0);
}

TEST(LinuxStreams, AnEndingSignalDuringAReadEndsTheRun) {
  Pipe input;
  LinuxSignals signals(HandlerRecord(), [] {});
  LinuxStreams streams(input.reader.get(), -1, signals);
  std::atomic<bool> ended{false};
  // Declared last, so it is joined first: a late SIGTERM still comes while signals exists.
  SignalSender sender(SIGTERM, [&] { return ended.load(); }, [&] { input.Put("k"); });
  EXPECT_THROW(streams.ReadInputByte(), EndSignal);
  ended = true;
}

// A signal that came while the program was busy, printing, must not be
// slept through by the read that follows.
TEST(LinuxStreams, ASignalRecordedBeforeAReadIsActedOnFirst) {
  Pipe input;
  input.Put("k");
  input.writer = FileDescriptor();  // nothing here may block
  LinuxSignals signals(HandlerRecord(), [] {});
  LinuxStreams streams(input.reader.get(), -1, signals);
  raise(SIGTERM);  // only recorded: nothing was blocked
  // The byte is ready, yet the recorded signal goes first and leaves it unread.
  EXPECT_THROW(streams.ReadInputByte(), EndSignal);
  EXPECT_EQ(streams.ReadInputByte(), 'k') << "the input is still there";
}

TEST(LinuxStreams, OutputIsWrittenWholeAndItsFailuresAreDropped) {
  LinuxSignals signals(HandlerRecord(), [] {});  // SIGPIPE ignored, as in the program
  Pipe output;
  LinuxStreams streams(-1, output.writer.get(), signals);
  streams.WriteOutput("*Break*");
  streams.WriteOutput("\r\n");
  // Drain reads up to the end of file, which needs the writer closed.
  output.writer = FileDescriptor();
  EXPECT_EQ(output.Drain(), "*Break*\r\n");

  Pipe closed;
  // With no reader a write fails with EPIPE; were SIGPIPE not ignored, it would kill the test
  // program.
  closed.reader = FileDescriptor();
  LinuxStreams to_closed_pipe(-1, closed.writer.get(), signals);
  EXPECT_NO_THROW(to_closed_pipe.WriteOutput("nobody reads this"));

  // Writes to /dev/full fail with ENOSPC, as on a full disk.
  FileDescriptor full(open("/dev/full", O_WRONLY));
  LinuxStreams to_full_disk(-1, full.get(), signals);
  EXPECT_NO_THROW(to_full_disk.WriteOutput("no room"));
}

// Held output leaves in one write when the program is about to wait for
// input, and at the end: a reader never waits for a prompt that was made.
TEST(LinuxStreams, HeldOutputLeavesBeforeTheNextReadAndAtTheEnd) {
  LinuxSignals signals(HandlerRecord(), [] {});
  Pipe input;
  Pipe output;
  // The writer stays open during the checks, so a blocking Drain would never return.
  ASSERT_EQ(fcntl(output.reader.get(), F_SETFL, O_NONBLOCK), 0);
  {
    LinuxStreams streams(input.reader.get(), output.writer.get(), signals, /*hold_output=*/true);
    streams.WriteOutput("How many");
    streams.WriteOutput(" blanks ?");
    EXPECT_EQ(output.Drain(), "") << "held";
    input.Put("12");
    // This read has to go to the pipe, so the held prompt leaves first. It brings in both bytes,
    // and the '2' stays in the buffer.
    EXPECT_EQ(streams.ReadInputByte(), '1');
    EXPECT_EQ(output.Drain(), "How many blanks ?");
    streams.WriteOutput("2");
    EXPECT_EQ(streams.ReadInputByte(), '2') << "from the buffer: no wait, nothing sent";
    EXPECT_EQ(output.Drain(), "");
    streams.WriteOutput("\r\n");
    streams.FlushOutput();
    EXPECT_EQ(output.Drain(), "2\r\n");
    // Never flushed by hand: leaving the block destroys streams, and that must send it.
    streams.WriteOutput("*Break*");
  }
  EXPECT_EQ(output.Drain(), "*Break*");
}

TEST(LinuxStreams, InputIsWaitingOnceAByteIsThereOrTheInputHasEnded) {
  LinuxSignals signals(HandlerRecord(), [] {});
  Pipe input;
  LinuxStreams streams(input.reader.get(), -1, signals);
  EXPECT_FALSE(streams.InputWaiting()) << "an empty pipe";
  input.Put("ab");
  EXPECT_TRUE(streams.InputWaiting());
  EXPECT_EQ(streams.ReadInputByte(), 'a');
  // The pipe itself is empty by now, so asking the descriptor alone would give the wrong answer.
  EXPECT_TRUE(streams.InputWaiting()) << "in the buffer";
  EXPECT_EQ(streams.ReadInputByte(), 'b');
  EXPECT_FALSE(streams.InputWaiting());
  input.writer = FileDescriptor();
  // A read would return at once with nothing, so the end counts as waiting input.
  EXPECT_TRUE(streams.InputWaiting()) << "the end comes at once";
}

}  // namespace
}  // namespace labels::system
