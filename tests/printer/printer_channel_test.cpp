/*
 * Drives a PrinterChannel against a fake device and compares the bytes that arrive, the column
 * count and the numbers of opens, writes and closes. The channel gathers bytes until a statement
 * ends, a block fills or a flush or paper copy forces them out, while the device is opened as soon
 * as the first byte is put. Further tests make the device fail at each byte in turn, fail to open
 * or take short writes, and check what the channel raises and what has reached the paper by then.
 */
#include "printer/printer_channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "fakes/fake_parts.h"
#include "runtime/errors.h"

namespace labels::printer {
namespace {

using devices::DeviceStatus;

// The shared fake, with a write on a device that is not open a failure.
class RecordingDevice : public fakes::FakePrinter {
 public:
  devices::WriteResult Write(devices::Bytes bytes) override {
    // The check does not stop the test, so the write is still passed on and recorded by the fake.
    EXPECT_TRUE(open) << "write on a device that is not open";
    return FakePrinter::Write(bytes);
  }
};

std::string Repeat(std::size_t count, char byte) { return std::string(count, byte); }

// The printer's side of PrintLine: the text and the line end, one
// statement.
void Line(PrinterChannel& channel, std::string_view text) {
  channel.PutText(text);
  channel.EndLine();
  // Under the default send point this call hands the gathered bytes to the device; without it the
  // text and line end would stay in the channel.
  channel.EndStatement();
}

TEST(PrinterChannel, ColumnAndWidthDoNotOpen) {
  RecordingDevice device;
  PrinterChannel channel(device);
  EXPECT_EQ(channel.Column(), 1);
  EXPECT_EQ(channel.Width(), 80);
  // Empty text holds no byte, so it must not open the device either, and Close then has nothing to
  // close.
  channel.PutText("");
  EXPECT_EQ(device.opens, 0);
  EXPECT_EQ(device.attempts, 0u);
  channel.Close();
  EXPECT_EQ(device.closes, 0);
}

TEST(PrinterChannel, OpensOnTheFirstByteOnly) {
  RecordingDevice device;
  PrinterChannel channel(device);
  // The open comes with the put, before the statement ends; the byte itself goes out later,
  // together with "BC".
  channel.PutByte('A');
  EXPECT_EQ(device.opens, 1);
  Line(channel, "BC");
  Line(channel, "");
  EXPECT_EQ(device.opens, 1);
  EXPECT_EQ(device.bytes, "ABC\r\n\r\n");
}

TEST(PrinterChannel, AnEmptyLineOpensWithItsLineEnd) {
  RecordingDevice device;
  PrinterChannel channel(device);
  channel.EndLine();
  EXPECT_EQ(device.opens, 1);
  channel.EndStatement();
  EXPECT_EQ(device.bytes, "\r\n");
}

TEST(PrinterChannel, CountRulesAndBytesOnTheStream) {
  // A CR is sent as CR LF and returns the column to 1. A backspace takes one column back but stops
  // at 1: "A\b\b\bC" counts 2, 1, 1, 1, 2. Other control bytes, NUL included, pass through and
  // take no column, while 0x7F and the bytes from 0x80 up take one each.
  const struct {
    std::string text;
    std::string stream;
    int column;
  } cases[] = {
      {"AB", "AB", 3},
      {"AB\r", "AB\r\n", 1},
      {"A\rB", "A\r\nB", 2},
      {"AB\b", "AB\b", 2},
      {"\b", "\b", 1},
      {"A\b\b\bC", "A\b\b\bC", 2},
      {"A\n\t\f\x1b\x01", "A\n\t\f\x1b\x01", 2},
      {std::string("A\0B", 3), std::string("A\0B", 3), 3},
      {"\x7f", "\x7f", 2},
      {"\x80\xb0\xff", "\x80\xb0\xff", 4},
      {" ", " ", 2},
  };
  for (const auto& c : cases) {
    RecordingDevice device;
    PrinterChannel channel(device);
    channel.PutText(c.text);
    channel.EndStatement();
    EXPECT_EQ(device.bytes, c.stream) << ::testing::PrintToString(c.text);
    EXPECT_EQ(channel.Column(), c.column) << ::testing::PrintToString(c.text);
  }
}

TEST(PrinterChannel, WrapsAfterEightyPrintableBytes) {
  const std::string x79 = Repeat(79, 'x');
  const std::string x80 = Repeat(80, 'x');
  // The wrap comes with the 80th printable byte, not with the 81st, so 80 bytes and EndLine give
  // two line ends. In the backspace case 79 bytes leave column 80, the backspace gives 79, y
  // brings it to 80 again and z fills the line.
  const struct {
    std::string text;
    std::string stream;
  } cases[] = {
      {x79, x79 + "\r\n"},
      {x80, x80 + "\r\n\r\n"},
      {x80 + "y", x80 + "\r\ny\r\n"},
      {x80 + x80, x80 + "\r\n" + x80 + "\r\n\r\n"},
      // controls pass unchanged and take no column
      {x79 + "\t\x1b" + "y", x79 + "\t\x1b" + "y\r\n\r\n"},
      // a backspace gives a column back
      {x80.substr(1) + "\by" + "z", x80.substr(1) + "\byz\r\n\r\n"},
      // every byte from 0x80 counts
      {Repeat(80, '\xe9') + "y", Repeat(80, '\xe9') + "\r\ny\r\n"},
  };
  for (const auto& c : cases) {
    RecordingDevice device;
    PrinterChannel channel(device);
    Line(channel, c.text);
    EXPECT_EQ(device.bytes, c.stream) << "text of " << c.text.size() << " bytes";
    EXPECT_EQ(channel.Column(), 1);
  }
}

// A list lays out its own lines on the stock, wider ones included.
TEST(PrinterChannel, NeverWrapsWhenTheCallerLaysOutTheLines) {
  for (const std::string& text : {Repeat(80, 'x'), Repeat(200, 'x')}) {
    RecordingDevice device;
    // With Wrap::Never, 200 bytes get just the line end that EndLine adds.
    PrinterChannel channel(device, SendPoint::EachStatement, PrinterChannel::Wrap::Never);
    Line(channel, text);
    EXPECT_EQ(device.bytes, text + "\r\n");
  }
}

TEST(PrinterChannel, TheCountCarriesAcrossCalls) {
  RecordingDevice device;
  PrinterChannel channel(device);
  channel.PutText(Repeat(50, 'a'));
  channel.PutText(Repeat(30, 'b'));
  channel.EndStatement();
  // 50 and 30 bytes fill the line between them, so the second call wraps and leaves column 1.
  EXPECT_EQ(channel.Column(), 1);
  EXPECT_EQ(device.bytes, Repeat(50, 'a') + Repeat(30, 'b') + "\r\n");
}

TEST(PrinterChannel, ALabel) {
  RecordingDevice device;
  PrinterChannel channel(device);
  for (const char* text : {"A", "", "BC", "D", "", ""}) Line(channel, text);
  EXPECT_EQ(device.bytes, "A\r\n\r\nBC\r\nD\r\n\r\n\r\n");
}

// A small run: a blank line, two label lines, one of them wrapped.
void SmallRun(PrinterChannel& channel) {
  Line(channel, "");
  Line(channel, "AB");
  Line(channel, Repeat(80, 'x') + "y");
}

TEST(PrinterChannel, AFailureStopsAtTheFailingByte) {
  // A run without failures gives the stream to compare with: 2 + 4 + 82 + 3 = 91 bytes, and each
  // of those positions is made to fail below.
  RecordingDevice clean;
  PrinterChannel reference(clean);
  SmallRun(reference);
  const std::string stream = clean.bytes;
  ASSERT_EQ(stream, "\r\nAB\r\n" + Repeat(80, 'x') + "\r\ny\r\n");

  for (const auto& [status, text] : fakes::kDeviceFailures) {
    for (std::size_t k = 0; k < stream.size(); ++k) {
      RecordingDevice device;
      // Byte k is the one refused, so k bytes must have arrived, and the attempts are k + 1 with
      // the refused byte counted.
      device.fail_at = k;
      device.fail_status = status;
      PrinterChannel channel(device);
      std::optional<runtime::RunTimeError> raised;
      try {
        SmallRun(channel);
      } catch (const runtime::RunTimeError& error) {
        // Kept in a copy so that the checks run after the handler, where a missing error is caught
        // as well.
        raised = error;
      }
      const std::string where = "byte " + std::to_string(k) + ", " + std::string(text);
      ASSERT_TRUE(raised.has_value()) << where;
      // The cast relies on these device statuses having the same numbers as their message keys.
      EXPECT_EQ(raised->key, static_cast<runtime::MessageKey>(status)) << where;
      EXPECT_EQ(raised->diagnostic, "printer /dev/usb/lp9: paper out") << where;
      EXPECT_EQ(device.bytes, stream.substr(0, k)) << where;
      EXPECT_EQ(device.attempts, k + 1) << where << ": nothing after the failing byte";
      // The open had succeeded before the write failed, so the device still has to be closed,
      // once.
      channel.Close();
      EXPECT_EQ(device.closes, 1) << where;
    }
  }
}

TEST(PrinterChannel, AFailedOpenWritesNothingAndLeavesNothingToClose) {
  for (const auto& [status, text] : fakes::kDeviceFailures) {
    RecordingDevice device;
    device.fail_open = status;
    device.reason = "No such file or directory";
    PrinterChannel channel(device);
    try {
      channel.PutByte('A');
      // Reached only if PutByte returns without an error, which would otherwise let the case pass
      // unnoticed.
      ADD_FAILURE() << "no error for an open that gave " << text;
    } catch (const runtime::RunTimeError& error) {
      EXPECT_EQ(error.key, static_cast<runtime::MessageKey>(status));
      EXPECT_EQ(error.diagnostic, "printer /dev/usb/lp9: No such file or directory");
    }
    EXPECT_EQ(device.attempts, 0u);
    channel.Close();
    EXPECT_EQ(device.closes, 0);
  }
}

TEST(PrinterChannel, ClosesOnceAndWritesNothingThen) {
  RecordingDevice device;
  PrinterChannel channel(device);
  Line(channel, "A");
  channel.Close();
  channel.Close();
  EXPECT_EQ(device.closes, 1);
  EXPECT_EQ(device.bytes, "A\r\n") << "no byte follows the last line end";
}

TEST(PrinterChannel, EachStatementInOneWriteAndNothingBeforeItsEnd) {
  RecordingDevice device;
  PrinterChannel channel(device);
  channel.PutText("AB");
  channel.EndLine();
  EXPECT_EQ(device.bytes, "") << "the statement is not over";
  channel.EndStatement();
  // The wrap inside the text does not end the statement: both lines go out in one write, the
  // second of this test.
  Line(channel, Repeat(80, 'x') + "y");
  channel.EndStatement();  // nothing gathered: no write
  EXPECT_EQ(device.bytes, "AB\r\n" + Repeat(80, 'x') + "\r\ny\r\n");
  EXPECT_EQ(device.writes, 2);
  EXPECT_EQ(channel.BytesTaken(), device.bytes.size());
}

TEST(PrinterChannel, ThePaperCopyGoesOutAtOnceAfterWhatWasGathered) {
  RecordingDevice device;
  PrinterChannel channel(device);
  channel.PutText("A");
  // The gathered "A" has to go first to keep the order on paper, even though no EndStatement has
  // come. The CR copied below brings its line feed with it, as a put one does.
  channel.CopyByte('b');
  EXPECT_EQ(device.bytes, "Ab");
  channel.CopyByte('\r');
  EXPECT_EQ(device.bytes, "Ab\r\n");
}

TEST(PrinterChannel, BlocksGoWhenAStatementFillsOneAndBeforeAWait) {
  RecordingDevice device;
  PrinterChannel channel(device, SendPoint::Blocks);
  const std::string line = Repeat(60, 'x');  // 62 bytes a statement
  std::size_t put = 0;
  // Stops when one more statement would reach the block size, so nothing has been sent yet and the
  // next Line must cause the first write.
  while (put + 62 < PrinterChannel::kBlockBytes) {
    Line(channel, line);
    put += 62;
  }
  EXPECT_EQ(device.writes, 0);
  // BytesPut already counts what is still gathered; BytesTaken, checked at the end, matches what
  // the device has received.
  EXPECT_EQ(channel.BytesPut(), put);
  Line(channel, line);
  EXPECT_EQ(device.writes, 1);
  // The write takes all that was gathered, the filling statement whole, and is not cut at the
  // block size.
  EXPECT_EQ(device.bytes.size(), put + 62);
  Line(channel, "tail");
  // "tail" does not fill a block, so it waits until Flush sends it.
  channel.Flush();
  EXPECT_EQ(device.writes, 2);
  EXPECT_TRUE(device.bytes.ends_with(line + "\r\ntail\r\n"));
  EXPECT_EQ(channel.BytesTaken(), device.bytes.size());
}

// A device that takes a few bytes at a time, as a write cut short by a
// signal does: the channel writes the rest, nothing twice.
class ShortWrites : public RecordingDevice {
 public:
  devices::WriteResult Write(devices::Bytes bytes) override {
    return RecordingDevice::Write(bytes.first(std::min<std::size_t>(bytes.size(), 3)));
  }
};

TEST(PrinterChannel, AWriteCutShortIsFollowedByTheRest) {
  ShortWrites device;
  PrinterChannel channel(device);
  Line(channel, "ABCDEFGH");
  EXPECT_EQ(device.bytes, "ABCDEFGH\r\n");
  // Eight letters and the line end are 10 bytes, taken as 3 + 3 + 3 + 1.
  EXPECT_EQ(device.writes, 4);
  EXPECT_EQ(channel.BytesTaken(), 10u);
}

TEST(PrinterChannel, ARunThatNeverPrintsNeverOpensOrCloses) {
  RecordingDevice device;
  PrinterChannel channel(device);
  channel.Close();
  EXPECT_EQ(device.opens, 0);
  EXPECT_EQ(device.closes, 0);
}

}  // namespace
}  // namespace labels::printer
