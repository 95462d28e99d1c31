#pragma once

#include <chrono>

namespace labels::system {

// Whether the process can open `count` more descriptors now: the printer
// and what it needs, and the controlling terminal, are opened later.
bool DescriptorsLeft(int count);

// Sleeps for the time given, whatever signals come meanwhile (they are
// recorded and acted on at the next wait).
void SleepFor(std::chrono::milliseconds time);

}  // namespace labels::system
