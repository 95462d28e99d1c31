#pragma once

namespace labels::console {

// An IEEE 754 single-precision number: the type of every number a reply
// is read into, and of the workflow's counters.
using Single = float;

static_assert(sizeof(Single) == 4);

}  // namespace labels::console
