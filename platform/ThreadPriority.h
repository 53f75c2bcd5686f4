#pragma once
// Background work that must not slow what the user sees.

namespace kres::platform {

// Lowers the calling thread's scheduling priority ten steps below the rest
// of the process: where processors are scarce the user interface thread goes
// first, and where they are not nothing changes. Best effort.
void LowerCurrentThreadPriority();

} // namespace kres::platform
