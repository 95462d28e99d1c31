#include "console/prompted_input.h"
