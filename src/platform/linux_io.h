#pragma once

#include <string_view>

#include "platform/signals.h"

namespace labels::platform {

// Writes every byte, across short writes. A write cut short by a signal is
// retried after signals.Check(), which may throw EndSignal; a descriptor
// left non-blocking by someone else is waited for. False on any other
// failure, with errno set.
bool WriteAll(int fd, std::string_view bytes, SignalCheck& signals);

}  // namespace labels::platform
