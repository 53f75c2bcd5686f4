#include "core/Worker.h"

#include "core/QueuedCall.h"

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <list>
#include <map>
#include <mutex>
#include <utility>

namespace {

struct TBlockingCall
{
    enum TStav
    {
        Pending,
        Running,
        Done,
        Dropped
    };
    std::function<void()> fn;
    QThread* thread = nullptr;
    TStav stav = Pending;
    std::exception_ptr error;
};

} // namespace

// What the worker, its owner, its blocking calls and its stop hooks share.
// Standard primitives on purpose: the thread sanitizer sees through them.
struct TWorkerSync
{
    std::mutex mutex;
    std::condition_variable cond;
    std::atomic<bool> paused{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    std::map<quint64, std::function<void()>> hooks;
    quint64 nextHook = 1;
    std::list<std::shared_ptr<TBlockingCall>> calls;

    // Answers `call` on the calling thread; `lock` holds `mutex` and is
    // released while the call runs.
    void Answer(const std::shared_ptr<TBlockingCall>& call, std::unique_lock<std::mutex>& lock)
    {
        call->stav = TBlockingCall::Running;
        lock.unlock();
        try {
            call->fn();
        } catch (...) {
            call->error = std::current_exception();
        }
        lock.lock();
        call->stav = TBlockingCall::Done;
        calls.remove(call);
        cond.notify_all();
    }
};

namespace {

// Travels in the queued event; whether the event is delivered or dropped
// with its receiver, the waiting worker learns of it.
struct TDelivery
{
    TDelivery(std::shared_ptr<TWorkerSync> s, std::shared_ptr<TBlockingCall> c)
        : sync(std::move(s)), call(std::move(c))
    {
    }
    TDelivery(TDelivery&&) noexcept = default; // the moved-from one is empty and drops nothing
    TDelivery& operator=(TDelivery&&) = delete;

    std::shared_ptr<TWorkerSync> sync;
    std::shared_ptr<TBlockingCall> call;

    void Serve()
    {
        std::unique_lock lock(sync->mutex);
        if (call->stav == TBlockingCall::Pending && !sync->stop)
            sync->Answer(call, lock);
    }
    ~TDelivery()
    {
        if (!sync)
            return;
        std::lock_guard lock(sync->mutex);
        if (call->stav == TBlockingCall::Pending) {
            call->stav = TBlockingCall::Dropped;
            sync->calls.remove(call);
            sync->cond.notify_all();
        }
    }
};

} // namespace

// ---------------------------------------------------------------- stop hook

TWorkerThread::TStopHook::TStopHook(TStopHook&& other) noexcept
    : m_sync(std::move(other.m_sync)), m_id(std::exchange(other.m_id, 0))
{
}

TWorkerThread::TStopHook& TWorkerThread::TStopHook::operator=(TStopHook&& other) noexcept
{
    if (this != &other) {
        Release();
        m_sync = std::move(other.m_sync);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void TWorkerThread::TStopHook::Release()
{
    if (!m_sync)
        return;
    {
        // Waits for a stop that is calling the hook right now.
        std::lock_guard lock(m_sync->mutex);
        m_sync->hooks.erase(m_id);
    }
    m_sync.reset();
    m_id = 0;
}

// ---------------------------------------------------------------- worker

TWorkerThread::TWorkerThread(QObject* parent) : QThread(parent), m_sync(std::make_shared<TWorkerSync>()) {}

TWorkerThread::~TWorkerThread()
{
    RequestStop();
    wait();
}

void TWorkerThread::RequestPause(bool paused)
{
    {
        std::lock_guard lock(m_sync->mutex);
        if (m_sync->stop)
            return;
        m_sync->paused = paused;
    }
    m_sync->cond.notify_all();
}

void TWorkerThread::RequestStop()
{
    {
        std::lock_guard lock(m_sync->mutex);
        m_sync->stop = true;
        m_sync->paused = false;
        for (const auto& [id, abort] : m_sync->hooks)
            abort();
    }
    m_sync->cond.notify_all();
}

bool TWorkerThread::IsPaused() const
{
    return m_sync->paused.load();
}

bool TWorkerThread::IsStopRequested() const
{
    return m_sync->stop.load();
}

bool TWorkerThread::Ended() const
{
    return m_sync->ended.load();
}

bool TWorkerThread::CheckPoint()
{
    std::unique_lock lock(m_sync->mutex);
    m_sync->cond.wait(lock, [this] { return !m_sync->paused || m_sync->stop; });
    return !m_sync->stop;
}

void TWorkerThread::SetState(TThreadState s)
{
    m_state = s;
    Q_EMIT StateChanged(int(s));
}

void TWorkerThread::SetAIState(TActivityIndicatorState s)
{
    m_aiState = s;
    Q_EMIT AIStateChanged(int(s));
}

TWorkerThread::TStopHook TWorkerThread::OnStop(std::function<void()> abort)
{
    TStopHook hook;
    std::lock_guard lock(m_sync->mutex);
    if (m_sync->stop)
        abort();
    hook.m_sync = m_sync;
    hook.m_id = m_sync->nextHook++;
    m_sync->hooks.emplace(hook.m_id, std::move(abort));
    return hook;
}

bool TWorkerThread::CallBlocking(QObject* context, std::function<void()> fn)
{
    if (!context || IsStopRequested())
        return false;
    if (context->thread() == QThread::currentThread()) {
        fn();
        return true;
    }
    auto call = std::make_shared<TBlockingCall>();
    call->fn = std::move(fn);
    call->thread = context->thread();
    {
        std::lock_guard lock(m_sync->mutex);
        if (m_sync->stop)
            return false;
        m_sync->calls.push_back(call);
    }
    // A Wait on the owner's thread may answer it before the event arrives.
    m_sync->cond.notify_all();
    PostQueued(context, [delivery = TDelivery(m_sync, call)]() mutable { delivery.Serve(); });

    std::unique_lock lock(m_sync->mutex);
    // A call being answered is waited for even after a stop: it may use what
    // the worker handed it.
    m_sync->cond.wait(lock, [&] {
        return call->stav == TBlockingCall::Done || call->stav == TBlockingCall::Dropped ||
               (call->stav == TBlockingCall::Pending && m_sync->stop);
    });
    if (call->stav == TBlockingCall::Pending) {
        call->stav = TBlockingCall::Dropped;
        m_sync->calls.remove(call);
    }
    lock.unlock();
    if (call->error)
        std::rethrow_exception(call->error);
    return call->stav == TBlockingCall::Done;
}

bool TWorkerThread::WaitEnded(QDeadlineTimer deadline)
{
    // Held locally: an answered call may spin an event loop that deletes this object.
    const std::shared_ptr<TWorkerSync> sync = m_sync;
    QThread* const self = QThread::currentThread();
    std::unique_lock lock(sync->mutex);
    while (!sync->ended) {
        std::shared_ptr<TBlockingCall> call;
        if (!sync->stop)
            for (const auto& c : sync->calls)
                if (c->stav == TBlockingCall::Pending && c->thread == self) {
                    call = c;
                    break;
                }
        if (call) {
            sync->Answer(call, lock);
            continue;
        }
        if (deadline.isForever()) {
            sync->cond.wait(lock);
        } else {
            const qint64 left = deadline.remainingTime();
            if (left <= 0)
                return false;
            sync->cond.wait_for(lock, std::chrono::milliseconds(left));
        }
    }
    return true;
}

void TWorkerThread::run()
{
    SetAIState(aiStart);
    bool threw = false;
    try {
        Execute();
    } catch (const std::exception& e) {
        threw = true;
        ReportError(QString::fromUtf8(e.what()));
    } catch (...) {
        threw = true;
        ReportError(QStringLiteral("Neznámá chyba"));
    }

    TThreadState last = State();
    if (threw)
        last = dtsFailed;
    else if (IsStopRequested() && last != dtsFinished)
        last = dtsAborted;
    else if (!IsFinalState(last))
        last = dtsFinished;
    if (AIState() != aiStop)
        SetAIState(aiStop);
    if (last != State())
        SetState(last);

    // Once `ended` is seen the object may go, so nothing of it is touched afterwards.
    const std::shared_ptr<TWorkerSync> sync = m_sync;
    {
        std::lock_guard lock(sync->mutex);
        sync->ended = true;
    }
    sync->cond.notify_all();
}

// ---------------------------------------------------------------- owner

TWorkerOwner::TWorkerOwner(QObject* parent) : QObject(parent) {}

TWorkerOwner::~TWorkerOwner()
{
    if (m_thread) {
        m_thread->disconnect(this);
        StopAndWait();
        delete m_thread;
    }
    // Threads of earlier runs that ended unreaped are children and go with the owner.
}

void TWorkerOwner::Start()
{
    if (Running()) {
        m_thread->RequestPause(false);
        return;
    }
    if (m_thread) {
        // Ended, reports still queued: they belong before the new run's.
        m_thread->wait();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        if (Running())
            return; // a listener of ThreadFinished started the next run already
    }
    TWorkerThread* t = CreateWorker();
    if (!t->parent())
        t->setParent(this);
    m_thread = t;
    m_state = dtsWaiting;
    connect(t, &TWorkerThread::StateChanged, this, [this](int s) {
        m_state = TThreadState(s);
        Q_EMIT StateChanged(s);
    });
    connect(t, &TWorkerThread::AIStateChanged, this, [this](int s) {
        m_aiState = TActivityIndicatorState(s);
        Q_EMIT AIStateChanged(s);
    });
    connect(t, &TWorkerThread::ItemReported, this, &TWorkerOwner::ItemReported);
    connect(t, &TWorkerThread::ErrorReported, this, &TWorkerOwner::ErrorReported);
    connect(t, &TWorkerThread::ProgressMax, this, &TWorkerOwner::ProgressMax);
    connect(t, &TWorkerThread::Progress, this, &TWorkerOwner::Progress);
    // Queued: every report the worker sent before ending arrives first.
    connect(
        t, &QThread::finished, this,
        [this, t]() {
            if (m_thread == t)
                m_thread = nullptr;
            t->deleteLater();
            Q_EMIT ThreadFinished();
        },
        Qt::QueuedConnection);
    t->start();
}

void TWorkerOwner::Pause(bool paused)
{
    if (m_thread)
        m_thread->RequestPause(paused);
}

void TWorkerOwner::Stop()
{
    if (m_thread)
        m_thread->RequestStop();
}

bool TWorkerOwner::Wait(unsigned long ms)
{
    const QPointer<TWorkerThread> t = m_thread;
    if (!t)
        return true;
    const QDeadlineTimer deadline =
        ms == ULONG_MAX ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(qint64(ms));
    if (!t->WaitEnded(deadline))
        return false;
    // Only the thread's own exit is left.
    if (t)
        t->wait();
    return true;
}

void TWorkerOwner::StopAndWait()
{
    Stop();
    Wait();
}
