// A printer that gathers its bytes (a spooler queue) hears every wait for
// a reply and the orderly end, and a failure it reports then ends the run
// like any printer failure.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_parts.h"
#include "frame/frame.h"
#include "frame/frame_rig.h"

namespace labels::frame {
namespace {

using devices::DeviceStatus;

class GatheringPrinter : public fakes::FakePrinter {
 public:
  DeviceStatus Flush() override {
    flushed_at.push_back(bytes.size());
    if (fail_flush && flushed_at.size() == *fail_flush) return flush_status;
    return DeviceStatus::Ok;
  }
  std::vector<std::size_t> flushed_at;    // the bytes written by each flush
  std::optional<std::size_t> fail_flush;  // 1-based
  DeviceStatus flush_status = DeviceStatus::Timeout;
};

// Replies from a pipe that is empty whenever the program asks: every
// reply byte is a wait.
struct SlowPipeRun {
  explicit SlowPipeRun(std::string input) : streams(std::move(input)) {
    streams.input_waiting = false;
  }
  int Run() {
    Machine machine{streams, printer};
    machine.input_redirected = true;
    machine.output_redirected = true;
    end = RunFrame(machine);
    return end.status;
  }
  fakes::FakeStreams streams;
  GatheringPrinter printer;
  RunEnd end;
};

constexpr std::size_t kBlank = 12;
constexpr std::size_t kLabel = 16;
const std::string kSession = "1\rA\rB\rC\rD\ry\rx\r";

TEST(PrinterFlush, EachWaitAndTheOrderlyEndFlushWhatWasPrinted) {
  SlowPipeRun run(kSession);
  EXPECT_EQ(run.Run(), 0);
  ASSERT_FALSE(run.printer.flushed_at.empty());
  EXPECT_EQ(run.printer.flushed_at.front(), kBlank)
      << "the feed goes before the first line is asked";
  EXPECT_EQ(run.printer.flushed_at.back(), kBlank + kLabel);
  EXPECT_EQ(run.printer.closes, 1);
}

TEST(PrinterFlush, ARunThatNeverWaitsFlushesOnceAtTheEnd) {
  testing::ScriptedRun to_file(kSession);
  to_file.Run();
  SlowPipeRun run(kSession);
  run.streams.input_waiting = true;
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.printer.flushed_at, std::vector<std::size_t>{kBlank + kLabel});
  EXPECT_EQ(run.streams.output, to_file.streams.output);
}

// The failing flush is the last thing the printer hears before the close.
TEST(PrinterFlush, AFailedFlushEndsTheRunWithItsReport) {
  for (const auto& [status, text] : fakes::kDeviceFailures) {
    for (const bool at_the_end : {false, true}) {
      SCOPED_TRACE(std::string(text) + (at_the_end ? " at the end" : " at a wait"));
      SlowPipeRun run(kSession);
      run.streams.input_waiting = at_the_end;  // no wait before the end
      run.printer.fail_flush = 1;
      run.printer.flush_status = status;
      run.Run();
      const std::size_t printed = at_the_end ? kBlank + kLabel : kBlank;
      EXPECT_EQ(run.printer.flushed_at, std::vector<std::size_t>{printed});
      EXPECT_EQ(run.printer.bytes.size(), printed) << "nothing printed after the failure";
      EXPECT_NE(run.streams.output.find("\r\n" + std::string(text) + " in module"),
                std::string::npos)
          << run.streams.output;
      EXPECT_EQ(run.end.status, static_cast<int>(status));
      EXPECT_EQ(run.end.diagnostic, "labels: printer /dev/usb/lp9: paper out\n");
      EXPECT_EQ(run.printer.closes, 1);
    }
  }
}

}  // namespace
}  // namespace labels::frame
