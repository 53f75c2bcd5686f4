#include "platform/ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace kres::platform {

void LowerCurrentThreadPriority()
{
    // On Linux the nice value belongs to the thread named by its id.
    const pid_t tid = gettid();
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (current == -1 && errno != 0)
        return;
    // Ten steps give the thread about a tenth of a normal thread's share.
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), current + 10 > 19 ? 19 : current + 10);
}

} // namespace kres::platform
