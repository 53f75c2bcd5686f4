/*
 * Runs the status synchronisation. EnqueueTask counts a task as in flight and queues it. An API
 * worker takes it off the queue, asks the server and turns the answer into an SQL batch for the
 * job queue. The single writer thread applies each batch in a transaction. Each task is closed by
 * exactly one Done call, made by the worker on any failure or by the writer once it has handled
 * the job, and that call records the outcome and lowers the in-flight counter. StopAndWait and
 * StopAndWaitForce cancel the run, shut the queues so that blocked threads return, and then wait
 * for the threads to end.
 */
#include "conversion/SyncController.h"

#include "conversion/KvarnParser.h"
#include "core/DatModule.h"
#include "core/Worker.h"
#include "db/SqlDataModule.h"
#include "server/CommonHttp.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

namespace kres::kvarn {

namespace {

// One JSON string literal, escaped by the JSON writer.
QByteArray JsonString(const QString& s)
{
    // Wrapping the string in a one-element array lets the JSON writer do the quoting and escaping;
    // the result looks like ["x"], and its first and last bytes are cut off.
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2); // without the array's brackets
}

QString Canceled()
{
    return QStringLiteral("Canceled");
}

} // namespace

// Example: type 8 with dmid "A", adrcar "B" and pxmlsoubor "C" gives
// {"zasilky":[{"type":8,"dmid":"A","adrcar":"B","pxmlsoubor":"C"}]}.
QByteArray BuildStatusRequestBody(const TSyncTaskData& task)
{
    // Built by hand only for the member order the server expects; every value
    // goes through the writer.
    QByteArray out = "{\"zasilky\":[{\"type\":";
    out += QByteArray::number(task.IType);
    out += ",\"dmid\":" + JsonString(task.P1);
    out += ",\"adrcar\":" + JsonString(task.P2);
    out += ",\"pxmlsoubor\":" + JsonString(task.P3);
    out += "}]}";
    return out;
}

bool ExecuteKvarnHttpToStream(TDatModule& dm, TCommonHttp& http, const TSyncTaskData& task, QBuffer& out,
                              const std::atomic<int>& cancel, QString& message)
{
    auto canceled = [&] {
        if (cancel.load() == 0)
            return false;
        message = Canceled();
        return true;
    };
    if (canceled())
        return false;
    THttpTimeouts t = TCommonHttp::DefaultTimeouts();
    // The defaults are only lowered, never raised: a default connect time of 60 s becomes 15 s,
    // and a default of 10 s stays 10 s.
    t.ConnectSeconds = qMin(t.ConnectSeconds, 15);
    t.StallSeconds = qMin(t.StallSeconds, 30);
    http.SetTimeouts(t);
    http.SetOptions(dm);
    http.CreateMime();
    http.SetMime(QStringLiteral("type"), QStringLiteral("8"));
    http.SetMime(QStringLiteral("user"), dm.dataApl.User);
    http.SetMime(QStringLiteral("passwd"), dm.dataApl.Passwd);
    http.SetMime(QStringLiteral("data"), QString::fromUtf8(BuildStatusRequestBody(task)));
    http.SetOnProgress(
        [&cancel](TCommonHttp&, qint64, qint64, bool& doAbort) { doAbort = cancel.load() != 0; });
    if (canceled())
        return false;
    // The same buffer serves every task of a worker, so it is emptied and reopened before each
    // download. Otherwise an earlier, longer answer would leave bytes behind the new one.
    out.close();
    out.setData(QByteArray());
    out.open(QIODevice::ReadWrite);
    const bool ok = http.DownloadPage(task.Url, out, hmPOST);
    if (canceled())
        return false;
    // An error text counts as failure even when DownloadPage reported success.
    if (!ok || !http.LastErrorMsg().isEmpty()) {
        message = http.LastErrorMsg();
        if (message.isEmpty())
            message = QStringLiteral("Požadavek se nezdařil");
        return false;
    }
    // Rewound so the parser reads the answer from its start.
    out.seek(0);
    return true;
}

// ---------------------------------------------------------------- threads

class TSyncController::TApiWorker : public TWorkerThread
{
public:
    explicit TApiWorker(TSyncController& c) : m_c(c) {}

protected:
    void Execute() override
    {
        SetState(dtsProcess);
        // One stream for every task; ExecuteKvarnHttpToStream empties it before each request.
        QBuffer answer; // one stream for every task of this worker
        answer.open(QIODevice::ReadWrite);
        // One request object for every task: its connection (and the TLS
        // handshake behind it) serves the next request too.
        TCommonHttp http;
        // A stop (the program closing) aborts the request in hand.
        const auto abort = AbortOnStop(http);
        while (!IsStopRequested()) {
            TSyncTaskData task;
            // Any Pop result other than an item, such as a timeout or a shutdown, ends this
            // worker's loop.
            if (m_c.m_tasks.Pop(task) != TPopResult::Item)
                break;
            Run(task, http, answer);
        }
    }

private:
    // Every path out of this method either calls Done once or hands the job to the writer, which
    // then calls Done, so the in-flight counter falls by exactly one per task.
    void Run(const TSyncTaskData& task, TCommonHttp& http, QBuffer& answer)
    {
        using K = TSyncController::TKonec;
        try {
            if (m_c.m_cancel.load() != 0) {
                m_c.PushEvent(task.TaskId, ssCanceled);
                m_c.Done(K::Zruseno);
                return;
            }
            m_c.PushEvent(task.TaskId, ssRunning);
            QString message;
            bool ok = false;
            if (m_c.m_request) {
                ok = m_c.m_request(task, answer, m_c.m_cancel, message);
            } else {
                ok = ExecuteKvarnHttpToStream(m_c.m_dm, http, task, answer, m_c.m_cancel, message);
            }
            if (!ok) {
                // A failure is counted as cancelled rather than as an error when the flag is set,
                // since the request returns false once the flag is seen.
                if (m_c.m_cancel.load() != 0) {
                    m_c.PushEvent(task.TaskId, ssCanceled);
                    m_c.Done(K::Zruseno);
                } else {
                    m_c.PushEvent(task.TaskId, ssFailed, message);
                    m_c.Done(K::Chyba);
                }
                return;
            }
            TDbJob job;
            job.TaskId = task.TaskId;
            if (!ParseKvarnToSqlBatch(task, &answer, job.SqlBatch, message)) {
                m_c.PushEvent(task.TaskId, ssFailed, message);
                m_c.Done(K::Chyba);
                return;
            }
            // From here the writer counts the task down; a job it never gets is
            // counted down here.
            if (!m_c.m_jobs.Push(job))
                m_c.Done(m_c.m_cancel.load() != 0 ? K::Zruseno : K::Chyba);
        } catch (const std::exception& e) {
            m_c.PushEvent(task.TaskId, ssFailed, QString::fromLocal8Bit(e.what()));
            m_c.Done(K::Chyba);
        }
    }

    TSyncController& m_c;
};

class TSyncController::TDbWriter : public TWorkerThread
{
public:
    explicit TDbWriter(TSyncController& c) : m_c(c) {}

protected:
    void Execute() override
    {
        SetState(dtsProcess);
        TDbConnection* conn = nullptr;
        QString noConnection;
        try {
            // The connection is taken once and used for every job of this thread.
            conn = &m_c.m_sql.GetThreadConnection();
        } catch (const std::exception& e) {
            // Without a connection nothing can be written: every job fails, so
            // that the counter still reaches zero.
            TSqlDataModule::ErrLog(&e, QStringLiteral("Synchronizace: spojení zapisovače"));
            noConnection = QString::fromLocal8Bit(e.what());
        }
        while (true) {
            TDbJob job;
            const TPopResult r = m_c.m_jobs.Pop(job);
            if (r == TPopResult::Shutdown)
                break;
            // A timeout only ends the loop when a stop was requested; otherwise the writer keeps
            // waiting until the queue shuts down.
            if (r == TPopResult::Timeout) {
                if (IsStopRequested())
                    break;
                continue;
            }
            TKonec konec = TKonec::BezZmeny;
            // A job without a task id or with an empty batch is counted as "no change" and opens
            // no transaction.
            if (job.TaskId > 0 && !job.SqlBatch.isEmpty()) {
                if (conn && Write(*conn, job)) {
                    konec = TKonec::Zapsano;
                } else {
                    if (!conn)
                        m_c.PushEvent(job.TaskId, ssFailed, noConnection);
                    konec = TKonec::Chyba;
                }
            }
            m_c.Done(konec);
        }
        if (conn)
            m_c.m_sql.ReleaseThreadConnection();
    }

private:
    // All statements of one job run in one transaction, and ssDone is sent only after the commit.
    // current holds the last statement tried, so the log shows the statement that failed, masked
    // by MaskSqlForLog.
    bool Write(TDbConnection& conn, const TDbJob& job)
    {
        QString current;
        try {
            TDbTransaction tx(conn);
            for (const QString& sql : job.SqlBatch) {
                // Blank statements are skipped.
                if (sql.trimmed().isEmpty())
                    continue;
                current = sql;
                conn.Exec(sql);
            }
            tx.Commit();
            m_c.PushEvent(job.TaskId, ssDone);
            return true;
        } catch (const TDbError& e) {
            TSqlDataModule::ErrLog(&e, TSqlDataModule::MaskSqlForLog(current));
            m_c.PushEvent(job.TaskId, ssFailed, e.Message());
        } catch (const std::exception& e) {
            TSqlDataModule::ErrLog(&e, TSqlDataModule::MaskSqlForLog(current));
            m_c.PushEvent(job.TaskId, ssFailed, QString::fromLocal8Bit(e.what()));
        }
        return false;
    }

    TSyncController& m_c;
};

// ---------------------------------------------------------------- controller

TSyncController::TSyncController(TDatModule& dm, TSqlDataModule& sql)
    : m_dm(dm), m_sql(sql), m_tasks(kQueueDepth, std::chrono::milliseconds(kPushTimeoutMs)),
      m_jobs(kQueueDepth, std::chrono::milliseconds(kPushTimeoutMs)),
      m_events(kEventQueueDepth, std::chrono::milliseconds(kPushTimeoutMs))
{
}

TSyncController::~TSyncController()
{
    // Threads must end before they are destroyed, since they refer to this controller.
    StopAndWait(3000);
    m_workers.clear();
    m_writer.reset();
}

// Can be called again after a stop request. It only adds workers up to workerCount and never
// removes any, and the writer is made only once.
void TSyncController::Start(int workerCount)
{
    m_cancel.store(0);
    if (!m_writer) {
        m_writer = std::make_unique<TDbWriter>(*this);
        m_writer->start();
    }
    while (static_cast<int>(m_workers.size()) < workerCount) {
        m_workers.push_back(std::make_unique<TApiWorker>(*this));
        m_workers.back()->start();
    }
}

bool TSyncController::EnqueueTask(const TSyncTaskData& task, const std::function<bool()>& keepWaiting)
{
    // The counter is raised before the push, so a worker that finishes the task at once cannot
    // lower it first. The ssQueued event is sent even when queueing then fails.
    m_inFlight.fetch_add(1);
    PushEvent(task.TaskId, ssQueued);
    TSyncTaskData t = task;
    do {
        if (m_tasks.Push(t))
            return true;
    } while (keepWaiting && !m_tasks.IsShutdown() && keepWaiting());
    m_inFlight.fetch_sub(1);
    return false;
}

void TSyncController::RequestCancel()
{
    m_cancel.exchange(1);
}

void TSyncController::PushEvent(qint64 taskId, TSyncStage stage, const QString& msg)
{
    // Events only feed the log: one that finds the queue full is dropped.
    if (m_events.Push(MakeSyncEvent(taskId, stage, msg)))
        m_pushedEvents.fetch_add(1);
}

// The outcome counter is raised before m_inFlight is lowered, so whoever sees zero in flight reads
// a complete tally.
void TSyncController::Done(TKonec konec)
{
    switch (konec) {
    case TKonec::Zapsano:
        m_zapsano.fetch_add(1);
        break;
    case TKonec::BezZmeny:
        m_bezZmeny.fetch_add(1);
        break;
    case TKonec::Chyba:
        m_chyb.fetch_add(1);
        break;
    case TKonec::Zruseno:
        m_zruseno.fetch_add(1);
        break;
    }
    m_inFlight.fetch_sub(1);
}

TSyncSouhrn TSyncController::Souhrn() const
{
    return {m_zapsano.load(), m_bezZmeny.load(), m_chyb.load(), m_zruseno.load()};
}

void TSyncController::ShutdownQueues()
{
    m_tasks.Shutdown();
    m_jobs.Shutdown();
    m_events.Shutdown();
}

// The timeout argument is ignored. Cancelling first makes the workers finish any task in hand as
// cancelled, and shutting the queues releases threads blocked in Pop or Push.
bool TSyncController::StopAndWait(int)
{
    RequestCancel();
    ShutdownQueues();
    for (auto& w : m_workers)
        w->RequestStop();
    if (m_writer)
        m_writer->RequestStop();
    for (auto& w : m_workers)
        w->wait();
    if (m_writer)
        m_writer->wait();
    return true;
}

// The clock is checked only before each wait. With a 3000 ms limit, a first wait that lasts 3500
// ms returns false before the second thread is waited for. The threads are freed only when every
// one has ended; otherwise they stay in the controller.
bool TSyncController::StopAndWaitForce(int timeoutMs)
{
    RequestCancel();
    QElapsedTimer started;
    started.start();
    for (auto& w : m_workers)
        w->RequestStop();
    if (m_writer)
        m_writer->RequestStop();
    ShutdownQueues();
    for (auto& w : m_workers) {
        if (started.elapsed() > timeoutMs)
            return false;
        w->wait();
    }
    m_workers.clear();
    if (!m_writer)
        return true;
    if (started.elapsed() > timeoutMs)
        return false;
    m_writer->wait();
    m_writer.reset();
    return true;
}

} // namespace kres::kvarn
