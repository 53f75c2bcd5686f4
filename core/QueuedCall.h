#pragma once
// A function run later on the thread of a context object, through that
// thread's event loop, with its hand-over made visible to the thread sanitizer.
//
// Qt orders a posted event before its delivery with a lock of its own that the
// sanitizer does not see in a Qt not built for it. It sees the order only when
// the receiving thread reads its wake-up before it handles the event; when it
// handles the event first (it was awake already), every read of what the
// sending thread wrote before posting is reported as a race. So the call
// releases its own address once it is filled in, on the sending thread, and
// acquires it before it runs on the receiving one. Qt destroys the call on
// whichever thread lets go of it last, the sender's included, so the run
// releases again and the destructor acquires. Outside a thread-sanitizer
// build all of it is nothing.
#include <QMetaObject>
#include <QObject>

#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define KRES_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KRES_THREAD_SANITIZER 1
#endif
#endif

#ifdef KRES_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

template <typename F> class TQueuedCall
{
public:
    explicit TQueuedCall(F&& fn) : m_fn(std::move(fn)) { Release(); }
    // Qt moves the call into its event on the sending thread: the last move
    // is the one the receiver meets.
    TQueuedCall(TQueuedCall&& other) noexcept(std::is_nothrow_move_constructible_v<F>)
        : m_fn(std::move(other.m_fn))
    {
        Release();
    }
    TQueuedCall(const TQueuedCall&) = delete;
    TQueuedCall& operator=(const TQueuedCall&) = delete;
    TQueuedCall& operator=(TQueuedCall&&) = delete;
    ~TQueuedCall() { Acquire(); }

    void operator()()
    {
        Acquire();
        struct TRan
        {
            TQueuedCall* call;
            ~TRan() { call->Release(); }
        } ran{this};
        m_fn();
    }

private:
    void Release()
    {
#ifdef KRES_THREAD_SANITIZER
        __tsan_release(this);
#endif
    }
    void Acquire()
    {
#ifdef KRES_THREAD_SANITIZER
        __tsan_acquire(this);
#endif
    }

    F m_fn;
};

// Queues `fn` to run on the thread of `context`. False when it cannot be
// queued (no context); when the context goes before the call runs, `fn` is
// destroyed unrun, on whichever thread deletes the event.
template <typename F> bool PostQueued(QObject* context, F&& fn)
{
    using TFn = std::decay_t<F>;
    return QMetaObject::invokeMethod(context, TQueuedCall<TFn>(TFn(std::forward<F>(fn))),
                                     Qt::QueuedConnection);
}
