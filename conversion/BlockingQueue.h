#pragma once
// A bounded first-in-first-out queue between threads. A push waits while it is
// full, at most its timeout; a pop waits while it is empty. Shutting it down
// wakes every waiter and refuses new items, but the items it holds are still
// handed out.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace kres::kvarn {

enum class TPopResult
{
    Item,
    Timeout,
    Shutdown // shut down and empty
};

template <class T> class TBlockingQueue
{
public:
    using TMs = std::chrono::milliseconds;
    // A negative timeout waits without limit.
    TBlockingQueue(std::size_t depth, TMs pushTimeout, TMs popTimeout = TMs(-1))
        : m_depth(depth), m_pushTimeout(pushTimeout), m_popTimeout(popTimeout)
    {
    }
    TBlockingQueue(const TBlockingQueue&) = delete;
    TBlockingQueue& operator=(const TBlockingQueue&) = delete;

    // False when the queue stayed full for the push timeout or is shut down;
    // the item is then left with the caller.
    bool Push(T& item)
    {
        std::unique_lock lock(m_mutex);
        const auto roomOrShut = [this] { return m_shutdown || m_items.size() < m_depth; };
        if (!Wait(m_notFull, lock, m_pushTimeout, roomOrShut) || m_shutdown)
            return false;
        m_items.push_back(std::move(item));
        m_notEmpty.notify_one();
        return true;
    }
    bool Push(T&& item) { return Push(item); }

    TPopResult Pop(T& out) { return Pop(out, m_popTimeout); }
    TPopResult Pop(T& out, TMs timeout)
    {
        std::unique_lock lock(m_mutex);
        const auto itemOrShut = [this] { return m_shutdown || !m_items.empty(); };
        Wait(m_notEmpty, lock, timeout, itemOrShut);
        if (m_items.empty())
            return m_shutdown ? TPopResult::Shutdown : TPopResult::Timeout;
        out = std::move(m_items.front());
        m_items.pop_front();
        m_notFull.notify_one();
        return TPopResult::Item;
    }

    void Shutdown()
    {
        {
            std::lock_guard lock(m_mutex);
            m_shutdown = true;
        }
        m_notFull.notify_all();
        m_notEmpty.notify_all();
    }
    bool IsShutdown() const
    {
        std::lock_guard lock(m_mutex);
        return m_shutdown;
    }
    std::size_t Size() const
    {
        std::lock_guard lock(m_mutex);
        return m_items.size();
    }

private:
    template <class P>
    static bool Wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, TMs timeout, P pred)
    {
        if (timeout.count() < 0) {
            cv.wait(lock, pred);
            return true;
        }
        return cv.wait_for(lock, timeout, pred);
    }

    const std::size_t m_depth;
    const TMs m_pushTimeout;
    const TMs m_popTimeout;
    mutable std::mutex m_mutex;
    std::condition_variable m_notFull;
    std::condition_variable m_notEmpty;
    std::deque<T> m_items;
    bool m_shutdown = false;
};

} // namespace kres::kvarn
