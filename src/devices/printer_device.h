#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "devices/spooler_job.h"

namespace labels::devices {

// How an open or a write on the printer ended. The values are the run-time
// error numbers that the printer channel raises for them.
enum class DeviceStatus : std::uint8_t {
  Ok = 0,
  Timeout = 24,      // not ready: off-line, or took no byte within the limit
  Fault = 25,        // write fault
  OutOfPaper = 27,
  IoError = 57,      // any other failure
  Unavailable = 68,  // cannot be opened, unplugged, request refused
};

// What the last failed Open or Write met, for the line the run ends with
// on standard error: "labels: printer PRINTER: REASON".
struct DeviceFailure {
  std::string printer;  // as the user named it: a path, socket://HOST:PORT, cups:QUEUE
  std::string reason;   // in the system's words: "No such file or directory", "paper out"
};

// The reason given by a network or spooler printer that did not answer
// within the not-ready limit.
inline constexpr std::string_view kNotReadyInTime =
    "not ready within the time limit (LABELS_PRINTER_TIMEOUT)";

using Bytes = std::span<const std::uint8_t>;

// What a Write did with its bytes: how many it took, from the front, and
// how it ended. Ok took them all, or, when a signal came after some were
// taken, those: the caller writes the rest again and that Write meets the
// signal before it takes a byte. A failure took exactly `taken`; the byte
// at `taken` is the one the printer refused.
struct WriteResult {
  std::size_t taken = 0;
  DeviceStatus status = DeviceStatus::Ok;
  friend bool operator==(const WriteResult&, const WriteResult&) = default;
};

// The byte stream that stands for the printer.
//
// Two counts: the bytes a Write took, which is where the program goes on
// from, and the bytes the printer is known to have (Vouched), which is
// what a continuation may count as printed. They differ where a buffer
// between the two can be lost: a pipe's, whose reader may leave before
// reading it, or a network connection's, whose server may reset.
class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  virtual DeviceStatus Open() = 0;
  // The bytes, unchanged and in order, each taken at most once. The
  // not-ready limit counts from the last byte taken; a signal ends a
  // write that waits (signals.Check() throws).
  virtual WriteResult Write(Bytes bytes) = 0;
  // Of the first `taken` bytes since the open, how many the printer is
  // known to have: all of them, unless the device can tell otherwise.
  // Asked after a failure too, before Close.
  virtual std::uint64_t Vouched(std::uint64_t taken) { return taken; }
  // The program is about to wait for a key: a device that gathers bytes
  // sends them now. Nothing to do for a local one.
  virtual DeviceStatus Flush() { return DeviceStatus::Ok; }
  // The run is ending in order: the device makes sure the printer has
  // every byte, or says why not. Close follows.
  virtual DeviceStatus Finish() { return Flush(); }
  // Releases the device; only Finish reports.
  virtual void Close() = 0;
  // True when a failure loses every byte since the last Flush or Finish
  // that succeeded, as a spooler prints only a job that was finished.
  virtual bool PrintsOnlyFinishedJobs() const { return false; }
  // After a Finish that succeeded: what became of the last job the
  // spooler took, waited for within the not-ready limit; nothing for a
  // device that keeps no jobs. A signal ends the wait as in a write.
  virtual std::optional<JobFate> FollowFinishedJob() { return std::nullopt; }
  // Valid after an Open, Write, Flush or Finish that did not give Ok,
  // until the next call.
  virtual DeviceFailure Failure() const = 0;
};

}  // namespace labels::devices
