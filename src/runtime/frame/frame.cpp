/*
 * Returns 0 to its caller and does no other work.
 */
#include "runtime/frame/frame.h"

namespace labels::runtime {

int RunProgram() { return 0; }

}  // namespace labels::runtime
