#pragma once

namespace labels::system {

// Whether the process can open `count` more descriptors now: the printer
// and what it needs, and the controlling terminal, are opened later.
bool DescriptorsLeft(int count);

}  // namespace labels::system
