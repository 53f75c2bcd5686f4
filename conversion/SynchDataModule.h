#pragma once
// The program's status synchronisation, made after the login and living until
// the program ends: it starts the engine, feeds it the items that are due,
// takes single items from the overview, writes the engine's events to the log
// on the user interface thread and stops it all on closing.
#include "conversion/SyncController.h"

#include <QObject>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

class TDatModule;
class TSqlDataModule;
class TWorkerThread;

namespace kres::kvarn {

class TSynchDataModule : public QObject
{
    Q_OBJECT
public:
    struct TOptions
    {
        int workers = 3;
        int stopTimeoutMs = 15000;               // how long StopAllSynch waits for the threads
        bool feed = true;                        // enqueue the due items at start
        TSyncController::TStatusRequest request; // tests only
    };

    TSynchDataModule(TDatModule& dm, TSqlDataModule& sql, QObject* parent = nullptr);
    TSynchDataModule(TDatModule& dm, TSqlDataModule& sql, const TOptions& options, QObject* parent = nullptr);
    // Stops everything (StopAllSynch) and waits for the threads.
    ~TSynchDataModule() override;

    // Queues one item; its task number, or 0 when stopping or without an engine.
    qint64 AddSynchronizeData(const QString& dmID, const QString& barcode, const QString& xmlsoubor,
                              const QString& statusCode, int iType);
    int GetSynchCount() const;
    bool IsSynchronizing() const;
    // Every item due at start has been queued (or the feed was stopped); with
    // nothing in hand after it, one pass has ended.
    bool FeedFinished() const;
    // The feed has finished, every task has ended, however it ended, and every
    // event the engine queued has been handed out as SyncEvent.
    bool PassEnded() const;
    // How the tasks have ended so far; all zero without an engine.
    TSyncSouhrn Souhrn() const;
    // Cancels, stops the event pump and waits for the engine's threads at most
    // the stop time-out before the next one.
    void StopAllSynch();

    // Absent for a customer of type "3".
    TSyncController* Controller() { return m_ctrl.get(); }
    // The address of the status request.
    QString StatusUrl() const;

Q_SIGNALS:
    // An event of the engine, on the user interface thread (after it was logged).
    void SyncEvent(qint64 taskId, int stage, const QString& msg);

private:
    class TFeeder;
    class TEventPump;
    // Called by the pump; true when the user interface thread must be woken.
    bool HandOver(const TSyncEvent& e);
    Q_INVOKABLE void DrainEvents();
    void HandleEvent(const TSyncEvent& e);
    void StopEventPump();

    TDatModule& m_dm;
    TSqlDataModule& m_sql;
    TOptions m_options;
    std::unique_ptr<TSyncController> m_ctrl;
    std::unique_ptr<TEventPump> m_pump;
    std::unique_ptr<TFeeder> m_feeder;
    std::atomic<bool> m_stopping{false};
    std::atomic<qint64> m_nextTaskId{0};
    // Events go to the user interface thread through this queue, under a lock
    // of ours, so that the thread sanitizer sees the hand-over; the event loop
    // only carries the wake-up.
    std::mutex m_handedMutex;
    std::deque<TSyncEvent> m_handed;
    qint64 m_delivered = 0; // on the user interface thread
};

} // namespace kres::kvarn
