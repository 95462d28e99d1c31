#include "runtime/frame/frame.h"

int main() { return labels::runtime::RunProgram(); }
