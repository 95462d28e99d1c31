#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace labels::runtime {

// A run-time error number (1 to 255) or one of the frame's own message keys.
using MessageKey = std::uint16_t;

namespace error {
inline constexpr MessageKey kOverflow = 6;
inline constexpr MessageKey kOutOfMemory = 7;
inline constexpr MessageKey kTypeMismatch = 13;
inline constexpr MessageKey kOutOfStringSpace = 14;
inline constexpr MessageKey kDeviceTimeout = 24;
inline constexpr MessageKey kDeviceFault = 25;
inline constexpr MessageKey kOutOfPaper = 27;
inline constexpr MessageKey kDeviceIoError = 57;
inline constexpr MessageKey kInputPastEndOfFile = 62;
inline constexpr MessageKey kDeviceUnavailable = 68;
inline constexpr MessageKey kPermissionDenied = 70;
}  // namespace error

namespace message {
inline constexpr MessageKey kRedoFromStart = 0x8000;
inline constexpr MessageKey kHitAnyKey = 0x8007;
inline constexpr MessageKey kIn = 0x8008;
inline constexpr MessageKey kModule = 0x800B;
inline constexpr MessageKey kAtAddress = 0x800C;
inline constexpr MessageKey kBreak = 0x800D;
inline constexpr MessageKey kUnprintable = 0x10FF;
// The frame's own checks. A run on Linux meets neither (the string store
// and the stack are the C++ run-time's), but the table keeps their texts.
inline constexpr MessageKey kStringSpaceCorrupt = 0x9000;
inline constexpr MessageKey kOutOfStackSpace = 0x9007;
// Start-up failures: from here on, no location and no key prompt.
inline constexpr MessageKey kStartupFailures = 0x9800;
inline constexpr MessageKey kSystemTooOld = 0x9800;
inline constexpr MessageKey kStartupOutOfMemory = 0x9802;
inline constexpr MessageKey kMemoryArenaError = 0x9803;
inline constexpr MessageKey kFarHeapCorrupt = 0x9804;
// The lowest layer's failures, each after kRunTimeErrorPrefix.
inline constexpr MessageKey kStackOverflow = 0x9A00;
inline constexpr MessageKey kFloatingPointNotLoaded = 0x9A02;
inline constexpr MessageKey kDivideByZeroAtStart = 0x9A03;
inline constexpr MessageKey kRunTimeErrorPrefix = 0x9AFF;
}  // namespace message

// The text of a key; error n (below 256) is looked up as 0x1000 + n, and a
// key without an entry reads "Unprintable error".
std::string_view MessageText(MessageKey key);

// A raised run-time error on its way to the frame (or, while prompted input
// converts a field, to its recovery).
struct RunTimeError {
  MessageKey key;
  // What failed and why, in the system's words, for the line on standard
  // error after the run; empty when the key says it all.
  std::string diagnostic;
};

[[noreturn]] void RaiseError(MessageKey key, std::string diagnostic = {});

// The orderly end and the break key's end, unwinding to the frame.
struct ProgramEnd {};
struct ProgramBreak {};

[[noreturn]] void EndProgram();

}  // namespace labels::runtime
