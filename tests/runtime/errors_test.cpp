/*
 * Pins the text MessageText gives for keys with and without an entry, and the key that RaiseError
 * throws.
 */
#include "runtime/errors.h"

#include <gtest/gtest.h>

namespace labels::runtime {
namespace {

TEST(MessageText, ErrorNumbersAndFrameKeys) {
  // The row 0x1000 + 68 is key 0x1044 and must read the same as plain 68, so both forms of that
  // number share one text.
  const struct {
    MessageKey key;
    std::string_view text;
  } cases[] = {
      {6, "Overflow"},
      {13, "Type mismatch"},
      {24, "Device timeout"},
      {25, "Device fault"},
      {27, "Out of paper"},
      {57, "Device I/O error"},
      {62, "Input past end of file"},
      {68, "Device unavailable"},
      {0x1000 + 68, "Device unavailable"},
      {0x8000, "Redo from start"},
      {0x8007, "Hit any key to return to system"},
      {0x800D, "*Break*"},
      {0x9800, "Requires DOS 2.10 or later"},
      {0x9A00, "R6000\r\n- stack overflow\r\n"},
      {7, "Out of memory"},
      {14, "Out of string space"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {0x8008, " in "},
      {0x800B, "module "},
      {0x800C, " at address "},
      {0x9000, "String space corrupt"},
      {0x9007, "Out of stack space"},
      {0x9802, "Out of memory"},
      {0x9803, "DOS memory-arena error"},
      {0x9804, "Far heap corrupt"},
      {0x9A02, "R6002\r\n- floating point not loaded\r\n"},
      {0x9A03, "R6003\r\n- integer divide by 0\r\n"},
      {0x9AFF, "run-time error "},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the streamed key tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(MessageText(c.key), c.text) << c.key;
}

TEST(MessageText, KeysWithoutEntryAreUnprintable) {
  // 0x10FF is 0x1000 + 255, so a number without a text must stay without one when the offset is
  // added.
  for (MessageKey key : {MessageKey{1}, MessageKey{255}, MessageKey{0x10FF}, MessageKey{0x8001},
                         MessageKey{0xFFFF}}) {
    EXPECT_EQ(MessageText(key), "Unprintable error") << key;
  }
}

TEST(RaiseError, ThrowsTheKey) {
  try {
    RaiseError(27);
    // Reached only if RaiseError returns; without it the test would pass when nothing is thrown.
    FAIL();
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.key, 27);
  }
}

}  // namespace
}  // namespace labels::runtime
