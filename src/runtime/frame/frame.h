#pragma once

namespace labels::runtime {

// Start-up, the label workflow, and the one termination sequence.
int RunProgram();

}  // namespace labels::runtime
