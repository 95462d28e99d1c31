#pragma once

#include <string_view>

#include "platform/linux_signals.h"

namespace labels::platform {

// Writes every byte, across short writes. A write cut short by a signal is
// retried after signals.Check(), which may throw EndSignal; a descriptor
// left non-blocking by someone else is waited for, and a signal recorded
// meanwhile is acted on. False on any other failure, with errno set.
bool WriteAll(int fd, std::string_view bytes, SignalWait& signals);

}  // namespace labels::platform
