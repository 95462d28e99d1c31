/*
 * Feeds fixed device IDs, raw answers and queue listings to the printer survey and compares the
 * results exactly. DeviceIdOfAnswer cuts the ID out of a length-prefixed answer and ParseDeviceId
 * splits such an ID into maker and model. FoundQueue turns a spooler listing into a FoundPrinter,
 * and DescribePrinters lays a list of those out as text. No hardware or spooler is needed.
 */
#include "devices/printer_survey.h"

#include <gtest/gtest.h>

#include <array>

namespace labels::devices {
namespace {

struct IdCase {
  std::string_view id;
  DeviceIdentity identity;
};

TEST(PrinterSurvey, MakerAndModelFromTheDeviceId) {
  // Keys match in either case and in short or long form, and blanks around a value are dropped. A
  // control byte becomes '?', so "Bad\x1b[2J" reads "Bad?[2J". A part without a colon, like the
  // bare MDL, counts as absent.
  const std::array kCases{
      IdCase{"MFG:EPSON;CMD:ESCPL2,BDC;MDL:LX-350;CLS:PRINTER;", {"EPSON", "LX-350"}},
      IdCase{"MANUFACTURER:OKI DATA CORP;COMMAND SET:IBM;MODEL:ML320;", {"OKI DATA CORP", "ML320"}},
      IdCase{"mfg: Zebra ; mdl: LP 2844 ", {"Zebra", "LP 2844"}},
      IdCase{"CMD:PCL;CLS:PRINTER;", {"", ""}},
      IdCase{"MFG:Bad\x1b[2J;MDL:x", {"Bad?[2J", "x"}},
      IdCase{"", {"", ""}},
      IdCase{";;MDL;MFG:A", {"A", ""}},
  };
  for (const IdCase& c : kCases) EXPECT_EQ(ParseDeviceId(c.id), c.identity) << c.id;
}

TEST(PrinterSurvey, DeviceIdAnswerCountsItsLengthBytes) {
  using namespace std::string_view_literals;
  // The length is two bytes, high byte first, and counts itself: 7 leaves 5 characters, so the ';'
  // is cut off. The sv suffix keeps the leading zero byte, which would end a plain C string.
  EXPECT_EQ(DeviceIdOfAnswer("\x00\x07MFG:A;garbage"sv), "MFG:A");
  EXPECT_EQ(DeviceIdOfAnswer("\x00\x40MFG:A;"sv), "MFG:A;");  // longer than the buffer
  // A length below 2 cannot even cover its own bytes and gives an empty ID.
  EXPECT_EQ(DeviceIdOfAnswer("\x00\x01MFG"sv), "");
  EXPECT_EQ(DeviceIdOfAnswer("\x00"sv), "");
  EXPECT_EQ(DeviceIdOfAnswer(std::string_view("\x01\x02", 2)), "");
}

TEST(PrinterSurvey, AQueueWithItsStateAndTheDefaultMarked) {
  // The detail lists the state, then a refusal of jobs, the reasons and the default mark. The
  // first row leaves the state at its initial values, which read as idle and accepting.
  const struct {
    SpoolerListing queue;
    std::string detail;
  } cases[] = {
      {{"Labels", {}, true}, "idle, the default"},
      {{"Busy", {.state = 4, .accepting = true, .reasons = {}}, false}, "printing"},
      {{"Off", {.state = 5, .accepting = false, .reasons = {"paused"}}, false},
       "stopped, not accepting jobs, paused"},
      {{"Empty", {.state = 3, .accepting = true, .reasons = {"media-empty-error"}}, false},
       "idle, media-empty-error"},
  };
  for (const auto& c : cases) {
    const FoundPrinter found = FoundQueue(c.queue);
    EXPECT_EQ(found.kind, FoundPrinter::Kind::Spooler);
    EXPECT_EQ(found.value, "cups:" + c.queue.name);
    EXPECT_EQ(found.detail, c.detail) << c.queue.name;
  }
}

TEST(PrinterSurvey, OneLineEachAndThePrinterInUse) {
  const std::vector<FoundPrinter> found{
      {FoundPrinter::Kind::Usb, "/dev/usb/lp0", "EPSON LX-350"},
      {FoundPrinter::Kind::Parallel, "/dev/lp0", ""},
      {FoundPrinter::Kind::Serial, "serial:/dev/ttyUSB0", "USB adapter"},
      {FoundPrinter::Kind::Spooler, "cups:Labels", "idle, the default"},
  };
  // The names are padded to the longest, here 19 characters, plus two spaces. The flag beside the
  // printer in use tells whether LABELS_PRINTER chose it.
  EXPECT_EQ(DescribePrinters(found, {"cups:Labels", true}),
            "/dev/usb/lp0         USB printer, EPSON LX-350\n"
            "/dev/lp0             parallel port\n"
            "serial:/dev/ttyUSB0  serial port, USB adapter\n"
            "cups:Labels          CUPS queue, idle, the default\n"
            "A run now prints to cups:Labels (LABELS_PRINTER).\n");
  EXPECT_EQ(DescribePrinters({}, {"/dev/lp0", false}),
            "No printer found.\n"
            "A run now prints to /dev/lp0 (the default; LABELS_PRINTER is not set).\n");
}

}  // namespace
}  // namespace labels::devices
