#include "core/AppTypes.h"

#include "kres_config.h"

// Weak, so that a test build of the program can link a later version over it.
extern const char* const kVersionApl __attribute__((weak));
const char* const kVersionApl = KRES_PROGRAM_VERSION;
