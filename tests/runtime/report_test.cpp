/*
 * Pins the exact bytes of the error report and the key prompt, line breaks and padding included.
 */
#include "runtime/report.h"

#include <gtest/gtest.h>

namespace labels::runtime {
namespace {

TEST(ReportBytes, RunTimeErrorNamesModuleAndLocation) {
  EXPECT_EQ(ReportBytes(error::kOutOfPaper, Location{0x1A2B, 0x00C4}),
            "\r\nOut of paper in module KES      at address 1A2B:00C4\r\n");
}

// Location 1 must print as 0001, padded to four digits.
TEST(ReportBytes, UnknownKeyIsUnprintableWithLocation) {
  EXPECT_EQ(ReportBytes(200, Location{1, 0xFFFF}),
            "\r\nUnprintable error in module KES      at address 0001:FFFF\r\n");
}

// A location is passed here too, but it must not appear in the result.
TEST(ReportBytes, StartupFailureIsItsTextAlone) {
  EXPECT_EQ(ReportBytes(0x9802, Location{1, 2}), "\r\nOut of memory\r\n");
}

TEST(KeyPromptBytes, StartsOnANewLine) {
  EXPECT_EQ(KeyPromptBytes(), "\r\nHit any key to return to system");
}

}  // namespace
}  // namespace labels::runtime
