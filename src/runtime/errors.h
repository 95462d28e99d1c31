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
inline constexpr MessageKey kStartupFailures = 0x9800;
inline constexpr MessageKey kStartupOutOfMemory = 0x9802;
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
