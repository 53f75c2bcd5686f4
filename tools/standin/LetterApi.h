#pragma once
// Basket pricing and letter sending of the stand-in.
#include "tools/standin/Standin.h"

namespace standin {

void RegisterLetterApi(TServer& server);

} // namespace standin
