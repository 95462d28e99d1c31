#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "devices/name_lookup.h"
#include "system/linux_signals.h"

namespace labels::devices {

// Whether a spooler's server answers at all, asked on a connection of our
// own before libcups is: its waits for a first answer (a second, then a
// minute, on connections it opens itself) look at neither signals nor our
// limit, ours at both.
enum class ProbeOutcome { Answers, NoAnswer, Refused };

struct Probe {
  ProbeOutcome outcome = ProbeOutcome::Refused;
  int error = 0;  // why it was refused
};

// address: the server's, or a local socket's path when it starts with '/'.
// One HTTP request goes out; any byte back, or a close, is an answer.
Probe ProbeSpooler(const SocketAddress& address, std::chrono::steady_clock::time_point deadline,
                   system::SignalWait& signals);

// The address of a local socket path; nothing fits an overlong one.
std::optional<SocketAddress> LocalSocketAddress(const std::string& path);

}  // namespace labels::devices
