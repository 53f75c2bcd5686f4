#include "core/Termination.h"

#include "core/QueuedCall.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// The handler's only way out: 'T' for a SIGTERM, 'Q' from the destructor.
int g_pipe[2] = {-1, -1};
std::atomic<bool> g_requested{false};
// The number of the watch in force (0: none); a call that a watch posted and
// that runs after it has gone does nothing.
std::atomic<unsigned> g_current{0};
unsigned g_count = 0;
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
struct sigaction g_previous;

extern "C" void onTerm(int)
{
    const int saved = errno;
    g_requested.store(true, std::memory_order_relaxed);
    const char byte = 'T';
    [[maybe_unused]] const ssize_t n = write(g_pipe[1], &byte, 1);
    errno = saved;
}

[[noreturn]] void endNow(const char* why)
{
    const char prefix[] = "SIGTERM: ";
    [[maybe_unused]] ssize_t n = write(STDERR_FILENO, prefix, sizeof prefix - 1);
    n = write(STDERR_FILENO, why, std::char_traits<char>::length(why));
    _exit(kTerminatedExitCode);
}

} // namespace

TTerminationWatch::TTerminationWatch(std::function<void()> quit, std::chrono::milliseconds grace)
    : m_quit(quit ? std::move(quit) : [] { QCoreApplication::exit(kTerminatedExitCode); }), m_grace(grace)
{
    const unsigned before = g_current.exchange(m_number = ++g_count);
    Q_ASSERT(before == 0);
    Q_UNUSED(before);
    g_requested = false;
    if (pipe2(g_pipe, O_CLOEXEC) != 0)
        return; // SIGTERM keeps its default action
    fcntl(g_pipe[1], F_SETFL, fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
    m_thread = std::thread([this] { watch(); });
    struct sigaction sa
    {
    };
    sa.sa_handler = &onTerm;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, &g_previous);
}

TTerminationWatch::~TTerminationWatch()
{
    if (m_thread.joinable()) {
        // The handler goes first: it must never write to a closed (or reused) descriptor.
        sigaction(SIGTERM, &g_previous, nullptr);
        const char byte = 'Q';
        while (write(g_pipe[1], &byte, 1) < 0 && errno == EINTR) {
        }
        m_thread.join();
        close(g_pipe[0]);
        close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
    }
    g_current = 0;
}

bool TTerminationWatch::Requested()
{
    return g_requested.load(std::memory_order_relaxed);
}

void TTerminationWatch::watch()
{
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> deadline;
    for (;;) {
        int timeout = -1;
        if (deadline) {
            // Rounded up: poll must not wake before the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            timeout = int(std::max<qint64>(0, left.count()));
        }
        pollfd p{g_pipe[0], POLLIN, 0};
        const int ready = poll(&p, 1, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (ready == 0) {
            if (Clock::now() < *deadline)
                continue;
            endNow("the program did not end in time\n");
        }
        char bytes[16];
        const ssize_t n = read(g_pipe[0], bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; ++i) {
            if (bytes[i] == 'Q')
                return;
            if (deadline)
                endNow("a second signal\n");
            deadline = Clock::now() + m_grace;
            // Without an application object nothing would run it; the deadline still holds.
            if (QCoreApplication* app = QCoreApplication::instance())
                PostQueued(app, [number = m_number, quit = m_quit] {
                    if (g_current == number)
                        quit();
                });
        }
    }
}
