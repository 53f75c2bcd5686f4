#pragma once
// SIGTERM ends the program the way closing it does. The signal handler only
// writes a byte into a pipe; a watcher thread reads it and queues `quit` to
// the main thread, whose event loop runs it and then the normal shutdown.
// When the program has not ended `grace` later (its main thread is not in an
// event loop, or the shutdown hangs), or on a second SIGTERM, the watcher
// ends the process itself: the log lines are in their files already.
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

class TTerminationWatch
{
public:
    // `quit` runs on the main thread; by default it ends every event loop with kTerminatedExitCode.
    explicit TTerminationWatch(std::function<void()> quit = {},
                               std::chrono::milliseconds grace = std::chrono::seconds(10));
    // Gives SIGTERM its default action back.
    ~TTerminationWatch();
    TTerminationWatch(const TTerminationWatch&) = delete;
    TTerminationWatch& operator=(const TTerminationWatch&) = delete;

    // True once SIGTERM arrived (a loop that polls rather than waits asks this).
    static bool Requested();

private:
    void watch();

    std::function<void()> m_quit;
    std::chrono::milliseconds m_grace;
    unsigned m_number = 0;
    std::thread m_thread;
};

// A program ended by SIGTERM exits with this code, as a shell reports it.
inline constexpr int kTerminatedExitCode = 128 + SIGTERM;
