#include "console/field_conversion.h"
