/*
 * Runs the status synchronisation around a TSyncController. Unless the customer type is "3", the
 * constructor starts the engine's workers, an event pump thread and, when asked, a feeder thread
 * that reads the due items on its own database connection and enqueues them. Single items arrive
 * through AddSynchronizeData. The pump pops the engine's events and parks them in a locked deque,
 * waking the user interface thread once per run of events. There DrainEvents logs each event,
 * emits SyncEvent and counts it, so PassEnded can compare that count with the engine's pushed
 * total. StopAllSynch and the destructor take the threads down in a fixed order.
 */
#include "conversion/SynchDataModule.h"

#include "core/DatModule.h"
#include "core/Logging.h"
#include "core/Worker.h"
#include "db/SqlDataModule.h"

#include <QScopeGuard>

namespace kres::kvarn {

namespace {

// Writes under the Synch log tag, as an error or as information.
void LogSynch(const QString& text, bool error = false)
{
    const QString tag = QString::fromLatin1(kres::logtags::Synch);
    if (error)
        GetLog().Error(tag, text);
    else
        GetLog().Info(tag, text);
}

} // namespace

// Reads the items that are due on its own connection and queues them.
class TSynchDataModule::TFeeder : public TWorkerThread
{
public:
    explicit TFeeder(TSynchDataModule& m) : m_m(m) {}

protected:
    void Execute() override
    {
        SetState(dtsProcess);
        QList<TSyncTaskData> items;
        {
            // The guard gives the thread's connection back even when GetSynchData throws, and
            // before the enqueueing below, which can be long, starts.
            const auto release = qScopeGuard([this] { m_m.m_sql.ReleaseThreadConnection(); });
            m_m.m_sql.GetSynchData(m_m.m_sql.GetThreadConnection(), items, 1);
        }
        LogSynch(QStringLiteral("Spuštěna synchronizace. Počet položek: %1").arg(items.size()));
        const QString url = m_m.StatusUrl();
        for (TSyncTaskData& t : items) {
            if (m_m.m_stopping.load() || IsStopRequested())
                break;
            // Every fed item gets the status address, read once per pass.
            t.Url = url;
            // More items may be due than the queue holds: the feeder waits for
            // room instead of dropping the rest whenever the workers are slower
            // than the push time-out.
            m_m.m_ctrl->EnqueueTask(t, [this] { return !m_m.m_stopping.load() && !IsStopRequested(); });
        }
    }

private:
    TSynchDataModule& m_m;
};

// Hands the engine's events to the user interface thread without waiting.
class TSynchDataModule::TEventPump : public TWorkerThread
{
public:
    explicit TEventPump(TSynchDataModule& m) : m_m(m) {}

protected:
    void Execute() override
    {
        SetState(dtsProcess);
        while (!IsStopRequested()) {
            TSyncEvent e;
            // Any result other than an item, such as after StopEventPump shuts the queue down,
            // ends the thread.
            if (m_m.m_ctrl->EventsQ().Pop(e) != TPopResult::Item)
                break;
            // One wake-up for a run of events; dropped with the module when it
            // is gone before the call runs.
            if (m_m.HandOver(e))
                QMetaObject::invokeMethod(&m_m, "DrainEvents", Qt::QueuedConnection);
        }
    }

private:
    TSynchDataModule& m_m;
};

TSynchDataModule::TSynchDataModule(TDatModule& dm, TSqlDataModule& sql, QObject* parent)
    : TSynchDataModule(dm, sql, TOptions{}, parent)
{
}

TSynchDataModule::TSynchDataModule(TDatModule& dm, TSqlDataModule& sql, const TOptions& options,
                                   QObject* parent)
    : QObject(parent), m_dm(dm), m_sql(sql), m_options(options)
{
    // Set before the early return, so a module without an engine also refuses new items.
    m_stopping = false;
    // Without the engine m_ctrl stays null; every public method checks it and answers as if idle.
    if (m_dm.dataApl.Typzak.str() == QLatin1String("3"))
        return;
    m_ctrl = std::make_unique<TSyncController>(m_dm, m_sql);
    if (m_options.request)
        m_ctrl->SetStatusRequest(m_options.request);
    m_ctrl->Start(m_options.workers);
    // The pump and the feeder reach the controller through this module, so both start only after
    // m_ctrl exists.
    m_pump = std::make_unique<TEventPump>(*this);
    m_pump->start();
    if (m_options.feed) {
        m_feeder = std::make_unique<TFeeder>(*this);
        m_feeder->start();
    }
}

TSynchDataModule::~TSynchDataModule()
{
    // The feeder and the pump use m_ctrl through m_m, so both threads are waited for and destroyed
    // before the controller, which goes last.
    StopAllSynch();
    if (m_feeder)
        m_feeder->wait();
    m_feeder.reset();
    m_pump.reset();
    m_ctrl.reset();
}

QString TSynchDataModule::StatusUrl() const
{
    return m_dm.dataNastaveni.Url_web + m_dm.dataNastaveni.Url_kvarn_prehled;
}

qint64 TSynchDataModule::AddSynchronizeData(const QString& dmID, const QString& barcode,
                                            const QString& xmlsoubor, const QString& statusCode, int iType)
{
    if (m_stopping.load() || !m_ctrl)
        return 0;
    TSyncTaskData t;
    // fetch_add returns the old value, so the first task gets 1 and the second 2; 0 stays free to
    // mean "not queued", and HandleEvent ignores ids of 0 or below.
    t.TaskId = m_nextTaskId.fetch_add(1) + 1;
    t.Url = StatusUrl();
    t.P1 = dmID;
    t.P2 = barcode;
    t.P3 = xmlsoubor;
    t.P4 = statusCode;
    t.IType = static_cast<quint8>(iType);
    LogSynch(QStringLiteral("Spuštěna synchronizace položky %1 (%2).").arg(t.P1, t.P2));
    m_ctrl->EnqueueTask(t);
    return t.TaskId;
}

int TSynchDataModule::GetSynchCount() const
{
    return m_ctrl ? m_ctrl->GetInFlightCount() : 0;
}

bool TSynchDataModule::IsSynchronizing() const
{
    return m_ctrl && m_ctrl->IsBusy();
}

bool TSynchDataModule::FeedFinished() const
{
    return !m_feeder || m_feeder->Ended();
}

bool TSynchDataModule::PassEnded() const
{
    if (!m_ctrl)
        return true;
    // In this order: a task's events are queued before it stops being in
    // flight, and the feeder's tasks are counted before it ends.
    if (!FeedFinished() || m_ctrl->IsBusy())
        return false;
    // m_delivered counts every drained event, including those HandleEvent skips, so it can reach
    // PushedEvents.
    return m_delivered >= m_ctrl->PushedEvents();
}

TSyncSouhrn TSynchDataModule::Souhrn() const
{
    return m_ctrl ? m_ctrl->Souhrn() : TSyncSouhrn{};
}

void TSynchDataModule::StopEventPump()
{
    if (!m_pump)
        return;
    m_pump->RequestStop();
    // The stop request is read only between pops, so the queue is also shut down before waiting
    // for the thread.
    m_ctrl->EventsQ().Shutdown();
    m_pump->wait();
    m_pump.reset();
}

void TSynchDataModule::StopAllSynch()
{
    m_stopping = true;
    if (!m_ctrl)
        return;
    // Cancelling comes first so that running tasks start ending while the pump and the feeder are
    // stopped; the pump is gone before the workers are waited for, so no further events are handed
    // over.
    m_ctrl->RequestCancel();
    StopEventPump();
    if (m_feeder)
        m_feeder->RequestStop();
    m_ctrl->StopAndWaitForce(m_options.stopTimeoutMs);
}

bool TSynchDataModule::HandOver(const TSyncEvent& e)
{
    const std::lock_guard lock(m_handedMutex);
    m_handed.push_back(e);
    // True only for the first event after the deque was emptied: three events arriving before
    // DrainEvents runs post one call, not three.
    return m_handed.size() == 1;
}

void TSynchDataModule::DrainEvents()
{
    std::deque<TSyncEvent> events;
    {
        const std::lock_guard lock(m_handedMutex);
        // Swapping under the lock and handling the events outside it keeps the pump from blocking
        // on the mutex while slots connected to SyncEvent run.
        events.swap(m_handed);
    }
    for (const TSyncEvent& e : events) {
        ++m_delivered;
        HandleEvent(e);
    }
}

void TSynchDataModule::HandleEvent(const TSyncEvent& e)
{
    if (e.TaskId <= 0)
        return;
    const TSyncLogLine l = SyncEventLogLine(e);
    if (l.write)
        LogSynch(l.text, l.error);
    Q_EMIT SyncEvent(e.TaskId, e.Stage, e.Msg);
}

} // namespace kres::kvarn
