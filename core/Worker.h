#pragma once
// The owner/worker pair every long-running task is built on: the owner lives
// on the user interface thread, the worker runs on its own thread and reports
// through queued signals. Pausing is cooperative (see CheckPoint).
//
// The base keeps the bookkeeping so that no worker has to: the activity
// indicator is on while Execute runs and off on every way out, the state ends
// final (dtsFinished, dtsFailed when Execute throws, dtsAborted when stopped),
// a stop reaches whatever the worker waits on (a paused CheckPoint, a
// CallBlocking, a registered transfer), and an owner can be destroyed or
// waited for while its worker waits for the user interface.
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <climits>
#include <functional>
#include <memory>

enum TThreadState
{
    dtsWaiting,
    dtsPreparing,
    dtsProcess,
    dtsFinished,
    dtsFailed,
    dtsAborted,
    dtsItemFinished,
    dtsItemFailed
};

enum TActivityIndicatorState
{
    aiStart,
    aiStop
};

// True for the states a run ends in.
constexpr bool IsFinalState(TThreadState s)
{
    return s == dtsFinished || s == dtsFailed || s == dtsAborted;
}

struct TWorkerSync;

class TWorkerThread : public QThread
{
    Q_OBJECT
public:
    explicit TWorkerThread(QObject* parent = nullptr);
    // Stops the worker and waits for it.
    ~TWorkerThread() override;

    TThreadState State() const { return m_state.load(); }
    TActivityIndicatorState AIState() const { return m_aiState.load(); }

    // Any thread.
    void RequestPause(bool paused);
    // Wakes a paused CheckPoint, drops a blocking call nobody has started to
    // answer and aborts every registered transfer.
    void RequestStop();
    bool IsPaused() const;
    bool IsStopRequested() const;
    // Execute and the final reports are done (the thread itself may still be exiting).
    bool Ended() const;

    // Waits for the end; meanwhile answers this worker's blocking calls meant
    // for the calling thread, unless a stop was requested. False on time-out.
    bool WaitEnded(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

    // While it lives, a stop calls its function (at once when the stop came
    // earlier). Declare it after the object the function reaches: it is
    // released before that object goes, and a stop running at that moment is
    // waited for.
    class TStopHook
    {
    public:
        TStopHook() = default;
        TStopHook(TStopHook&& other) noexcept;
        TStopHook& operator=(TStopHook&& other) noexcept;
        TStopHook(const TStopHook&) = delete;
        TStopHook& operator=(const TStopHook&) = delete;
        ~TStopHook() { Release(); }
        void Release();

    private:
        friend class TWorkerThread;
        std::shared_ptr<TWorkerSync> m_sync;
        quint64 m_id = 0;
    };

Q_SIGNALS:
    void StateChanged(int state);
    void AIStateChanged(int state);
    void ItemReported(const QString& text);
    void ErrorReported(const QString& text);
    void ProgressMax(qint64 max);
    void Progress(qint64 count);

protected:
    // The work itself; runs on the worker thread. An exception ends the run as
    // dtsFailed with its text reported as an error.
    virtual void Execute() = 0;

    // A safe point: waits while paused; false when a stop was requested.
    bool CheckPoint();

    // Execute may set dtsFinished or dtsFailed itself; a state that is not
    // final when it returns becomes dtsFinished, or dtsAborted after a stop.
    void SetState(TThreadState s);
    // Only for a worker whose indicator goes off before its thread ends.
    void SetAIState(TActivityIndicatorState s);
    void ReportItem(const QString& text) { Q_EMIT ItemReported(text); }
    void ReportError(const QString& text) { Q_EMIT ErrorReported(text); }

    [[nodiscard]] TStopHook OnStop(std::function<void()> abort);
    // A request object (TCommonHttp and its kind) whose transfer a stop aborts.
    template <class TTransfer> [[nodiscard]] TStopHook AbortOnStop(TTransfer& transfer)
    {
        return OnStop([&transfer] { transfer.AbortTransfer(); });
    }

    // Runs `fn` on the thread of `context` and waits for it (where the worker
    // needs an answer from the user interface). False when `fn` did not run: a
    // stop came first, or `context` went away. What `fn` throws is rethrown here.
    bool CallBlocking(QObject* context, std::function<void()> fn);

private:
    void run() final;

    std::shared_ptr<TWorkerSync> m_sync;
    std::atomic<TThreadState> m_state{dtsWaiting};
    std::atomic<TActivityIndicatorState> m_aiState{aiStop};
};

// Owner on the user interface thread: one worker per run, created by
// CreateWorker, freed when it ends; its reports are relayed as the owner's own.
class TWorkerOwner : public QObject
{
    Q_OBJECT
public:
    explicit TWorkerOwner(QObject* parent = nullptr);
    // Stops and waits without relaying anything more.
    ~TWorkerOwner() override;

    // Starts a run. While a run is going it only resumes a paused worker and
    // never starts a second one; a run that has ended but whose reports are
    // still queued has them delivered (ThreadFinished last) before the new run.
    void Start();
    void Pause(bool paused);
    void Stop();
    // Waits for the running worker to end, answering its blocking calls
    // meanwhile. The final reports arrive through the event loop afterwards.
    bool Wait(unsigned long ms = ULONG_MAX);
    // Stop and Wait; questions of the worker nobody answered yet are dropped.
    // An owner whose worker reads the owner's own members calls it in its
    // destructor, before those members go.
    void StopAndWait();

    bool Running() const { return m_thread && !m_thread->Ended(); }
    bool Paused() const { return Running() && m_thread->IsPaused(); }
    TThreadState State() const { return m_state; }
    TActivityIndicatorState AIState() const { return m_aiState; }

Q_SIGNALS:
    void StateChanged(int state);
    void AIStateChanged(int state);
    void ItemReported(const QString& text);
    void ErrorReported(const QString& text);
    void ProgressMax(qint64 max);
    void Progress(qint64 count);
    void ThreadFinished();

protected:
    virtual TWorkerThread* CreateWorker() = 0;

private:
    QPointer<TWorkerThread> m_thread;
    TThreadState m_state = dtsWaiting;
    TActivityIndicatorState m_aiState = aiStop;
};
