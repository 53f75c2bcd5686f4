// The version of the test build of the program that an update package carries.
#include "core/AppTypes.h"

const char* const kVersionApl = KRES_NEXT_VERSION;
