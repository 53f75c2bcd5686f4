#pragma once
// The status synchronisation's engine: three bounded queues (tasks, database
// jobs, events), API workers that ask the server about one item each, and one
// database writer that applies each answer's batch in its own transaction.
// A shared cancel flag and an in-flight counter tie them together; tasks are
// counted from EnqueueTask until a worker or the writer is done with them.
#include "conversion/BlockingQueue.h"
#include "conversion/SyncTypes.h"

#include <QList>

#include <atomic>
#include <functional>
#include <memory>

class QBuffer;
class TCommonHttp;
class TDatModule;
class TSqlDataModule;

namespace kres::kvarn {

// The request body: {"zasilky":[{"type":…,"dmid":…,"adrcar":…,"pxmlsoubor":…}]}.
QByteArray BuildStatusRequestBody(const TSyncTaskData& task);

// Status request of `task` (type 8) into `out`, rewound. False with "Canceled"
// when the cancel flag is set before the request is built, before it is sent
// or after the answer came; false with the client's error text when the
// transfer fails. The flag also aborts a transfer under way.
bool ExecuteKvarnHttpToStream(TDatModule& dm, TCommonHttp& http, const TSyncTaskData& task, QBuffer& out,
                              const std::atomic<int>& cancel, QString& message);

// How the tasks of a controller ended, counted where each one stops being in
// flight: some end without a final event (an item the server does not know),
// and an event can be dropped, so the events cannot tell.
struct TSyncSouhrn
{
    int zapsano = 0;  // the answer was written
    int bezZmeny = 0; // nothing to write ("-1", or an empty batch)
    int chyb = 0;
    int zruseno = 0;
    int Celkem() const { return zapsano + bezZmeny + chyb + zruseno; }
};

class TSyncController
{
public:
    // Replaces the status request (tests that need a request that behaves in
    // a way no server can be made to).
    using TStatusRequest = std::function<bool(const TSyncTaskData& task, QBuffer& out,
                                              const std::atomic<int>& cancel, QString& msg)>;

    static constexpr int kQueueDepth = 5000;
    static constexpr int kEventQueueDepth = 20000;
    static constexpr int kPushTimeoutMs = 100;

    TSyncController(TDatModule& dm, TSqlDataModule& sql);
    // Stops (StopAndWait) and frees the threads.
    ~TSyncController();
    TSyncController(const TSyncController&) = delete;
    TSyncController& operator=(const TSyncController&) = delete;

    void SetStatusRequest(TStatusRequest request) { m_request = std::move(request); }

    // Clears the cancel flag, makes the writer when there is none and workers
    // up to `workerCount`; they run at once.
    void Start(int workerCount);
    // False when the task could not be queued (full for the push timeout, or
    // stopped); it is then not counted. With `keepWaiting` a full queue is
    // waited on again for as long as it answers true.
    bool EnqueueTask(const TSyncTaskData& task, const std::function<bool()>& keepWaiting = {});
    void RequestCancel();
    bool IsCancelled() const { return m_cancel.load() != 0; }
    bool IsBusy() const { return GetInFlightCount() > 0; }
    int GetInFlightCount() const { return m_inFlight.load(); }
    std::atomic<int>* InFlightPtr() { return &m_inFlight; }
    TBlockingQueue<TSyncEvent>& EventsQ() { return m_events; }
    // Events that reached the events queue (a dropped one is not counted).
    qint64 PushedEvents() const { return m_pushedEvents.load(); }
    TSyncSouhrn Souhrn() const;
    int WorkerCount() const { return static_cast<int>(m_workers.size()); }

    // Cancels, shuts the queues down, asks every thread to end and waits for
    // all of them without a limit.
    bool StopAndWait(int timeoutMs);
    // The same, but gives up once `timeoutMs` have passed before the next
    // thread is waited for (a thread already waited for is waited for until
    // it ends); the threads left running are kept. True when all ended.
    bool StopAndWaitForce(int timeoutMs);

    class TApiWorker;
    class TDbWriter;

private:
    friend class TApiWorker;
    friend class TDbWriter;
    void PushEvent(qint64 taskId, TSyncStage stage, const QString& msg = {});
    enum class TKonec
    {
        Zapsano,
        BezZmeny,
        Chyba,
        Zruseno
    };
    // Counts the task's outcome before it stops being in flight, so that the
    // tally is whole once the counter is zero.
    void Done(TKonec konec);
    void ShutdownQueues();

    TDatModule& m_dm;
    TSqlDataModule& m_sql;
    TStatusRequest m_request;
    TBlockingQueue<TSyncTaskData> m_tasks;
    TBlockingQueue<TDbJob> m_jobs;
    TBlockingQueue<TSyncEvent> m_events;
    std::vector<std::unique_ptr<TApiWorker>> m_workers;
    std::unique_ptr<TDbWriter> m_writer;
    std::atomic<int> m_cancel{0};
    std::atomic<int> m_inFlight{0};
    std::atomic<qint64> m_pushedEvents{0};
    std::atomic<int> m_zapsano{0};
    std::atomic<int> m_bezZmeny{0};
    std::atomic<int> m_chyb{0};
    std::atomic<int> m_zruseno{0};
};

} // namespace kres::kvarn
