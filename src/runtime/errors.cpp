/*
 * Maps message keys to their texts and throws the objects that unwind to the frame. MessageText
 * turns an error number into a table key and lets Lookup search for it, falling back to the
 * unprintable entry. RaiseError and EndProgram do not return.
 */
#include "runtime/errors.h"

#include <array>
#include <utility>

namespace labels::runtime {

namespace {

struct Entry {
  MessageKey key;
  std::string_view text;
};

// The run-time errors stand under 0x1000 plus their number, the frame's messages under their own
// keys. The array takes its size from the list, so a new entry needs no count changed.
constexpr std::array kMessages{
    Entry{0x1000 + 6, "Overflow"},
    Entry{0x1000 + 7, "Out of memory"},
    Entry{0x1000 + 13, "Type mismatch"},
    Entry{0x1000 + 14, "Out of string space"},
    Entry{0x1000 + 24, "Device timeout"},
    Entry{0x1000 + 25, "Device fault"},
    Entry{0x1000 + 27, "Out of paper"},
    Entry{0x1000 + 57, "Device I/O error"},
    Entry{0x1000 + 62, "Input past end of file"},
    Entry{0x1000 + 68, "Device unavailable"},
    Entry{0x1000 + 70, "Permission denied"},
    Entry{0x1000 + 71, "Disk not ready"},
    Entry{0x1000 + 72, "Disk-media error"},
    Entry{message::kUnprintable, "Unprintable error"},
    Entry{message::kRedoFromStart, "Redo from start"},
    Entry{message::kHitAnyKey, "Hit any key to return to system"},
    Entry{message::kIn, " in "},
    Entry{message::kModule, "module "},
    Entry{message::kAtAddress, " at address "},
    Entry{message::kBreak, "*Break*"},
    Entry{message::kStringSpaceCorrupt, "String space corrupt"},
    Entry{message::kOutOfStackSpace, "Out of stack space"},
    Entry{message::kSystemTooOld, "Requires DOS 2.10 or later"},
    Entry{message::kStartupOutOfMemory, "Out of memory"},
    Entry{message::kMemoryArenaError, "DOS memory-arena error"},
    Entry{message::kFarHeapCorrupt, "Far heap corrupt"},
    Entry{message::kStackOverflow, "R6000\r\n- stack overflow\r\n"},
    Entry{message::kFloatingPointNotLoaded, "R6002\r\n- floating point not loaded\r\n"},
    Entry{message::kDivideByZeroAtStart, "R6003\r\n- integer divide by 0\r\n"},
    Entry{message::kRunTimeErrorPrefix, "run-time error "},
};

std::string_view Lookup(MessageKey key) {
  for (const Entry& entry : kMessages) {
    if (entry.key == key) return entry.text;
  }
  // A view with null data means no entry; MessageText relies on it.
  return {};
}

}  // namespace

std::string_view MessageText(MessageKey key) {
  // Error 27 becomes 0x101B and reads "Out of paper"; error 5 becomes 0x1005, finds nothing and
  // takes the fallback.
  if (key < 256) key = static_cast<MessageKey>(0x1000 + key);
  std::string_view text = Lookup(key);
  // The fallback's own entry must stay in the table, or unknown keys would yield an empty text.
  return text.data() != nullptr ? text : Lookup(message::kUnprintable);
}

void RaiseError(MessageKey key, std::string diagnostic) {
  throw RunTimeError{key, std::move(diagnostic)};
}

void EndProgram() { throw ProgramEnd{}; }

}  // namespace labels::runtime
