#include "console/channels.h"
