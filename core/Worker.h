#pragma once
// The owner/worker pair every long-running task is built on: the owner lives
// on the user interface thread, the worker runs on its own thread and reports
// through queued signals. Pausing is cooperative (see checkPoint).
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <functional>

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

class TWorkerThread : public QThread
{
    Q_OBJECT
public:
    explicit TWorkerThread(QObject* parent = nullptr);
    ~TWorkerThread() override;

    TThreadState State() const { return m_state.load(); }
    TActivityIndicatorState AIState() const { return m_aiState.load(); }

    void RequestPause(bool paused);
    void RequestStop();
    bool IsPaused() const { return m_paused.load(); }
    bool IsStopRequested() const { return m_stop.load(); }

Q_SIGNALS:
    void StateChanged(int state);
    void AIStateChanged(int state);
    void ItemReported(const QString& text);
    void ErrorReported(const QString& text);
    void ProgressMax(qint64 max);
    void Progress(qint64 count);

protected:
    // The work itself; runs on the worker thread.
    virtual void Execute() = 0;

    // A safe point: waits while paused; false when a stop was requested.
    bool CheckPoint();

    void SetState(TThreadState s);
    void SetAIState(TActivityIndicatorState s);
    void ReportItem(const QString& text) { Q_EMIT ItemReported(text); }
    void ReportError(const QString& text) { Q_EMIT ErrorReported(text); }

    // Runs `fn` on the thread of `context` and waits for it (used where the
    // worker needs an answer from the user interface).
    static void CallBlocking(QObject* context, const std::function<void()>& fn);

private:
    void run() final;

    std::atomic<TThreadState> m_state{dtsWaiting};
    std::atomic<TActivityIndicatorState> m_aiState{aiStop};
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_stop{false};
    QMutex m_pauseMutex;
    QWaitCondition m_pauseCond;
};

// Owner on the user interface thread: one worker per run, created by
// CreateWorker, freed when it ends; its reports are relayed as the owner's own.
class TWorkerOwner : public QObject
{
    Q_OBJECT
public:
    explicit TWorkerOwner(QObject* parent = nullptr);
    ~TWorkerOwner() override;

    void Start();
    void Pause(bool paused);
    void Stop();
    // Waits for a running worker to end (shutdown, tests).
    bool Wait(unsigned long ms = ULONG_MAX);

    bool Running() const { return m_thread != nullptr; }
    bool Paused() const { return m_thread && m_thread->IsPaused(); }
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
