/*
 * Runs one synchronisation pass of TSynchDataModule and polls it by pumping the Qt event queue
 * until the engine reports the pass ended or SIGTERM is requested. It then stops all
 * synchronisation and reports the engine's counts as a line and as JSON members. Failure events
 * become errors, and final-stage events refresh a progress counter. The exit code is kServer when
 * any item failed.
 */
#include "cli/CliSync.h"

#include "cli/CliSession.h"
#include "conversion/SynchDataModule.h"
#include "core/DatModule.h"
#include "core/Termination.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace kres::cli {

TCliSync::TCliSync(TDatModule& dm, TSqlDataModule& sql, TCliVystup& out) : m_dm(dm), m_sql(sql), m_out(out) {}

int TCliSync::Pruchod()
{
    using namespace kres::kvarn;
    TSynchDataModule synch(m_dm, m_sql);
    // Without a controller nothing runs, and the command succeeds with "items" 0.
    if (!synch.Controller()) {
        // The program makes no synchronisation for this customer type either.
        m_out.Radek(QStringLiteral("Synchronizace se pro tento účet nespouští."));
        m_out.Hodnota(QStringLiteral("items"), 0);
        return kHotovo;
    }
    // synch is the context object, so the connection ends when synch is destroyed at the end of
    // the method.
    QObject::connect(&synch, &TSynchDataModule::SyncEvent, &synch,
                     [&](qint64, int stage, const QString& msg) {
                         if (stage == ssFailed)
                             m_out.Chyba(SyncStageName(stage) + QStringLiteral(": ") + msg);
                         if (stage == ssDone || stage == ssFailed || stage == ssCanceled)
                             m_out.Prubeh(QStringLiteral("items"), synch.Souhrn().Celkem(), 0);
                     });
    // Counted by the engine, not from the events: an item the server answers
    // with "-1" ends without a final event, and an event may be dropped.
    while (!synch.PassEnded() && !TTerminationWatch::Requested()) {
        // Queued SyncEvent signals are delivered only while events are processed. The 10 ms sleep
        // keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    // Called on both a normal end and SIGTERM, before the counts are read.
    synch.StopAllSynch();
    const TSyncSouhrn s = synch.Souhrn();
    m_out.Radek(QStringLiteral("Synchronizováno položek: %1, beze změny: %2, s chybou: %3, přerušeno: %4")
                    .arg(s.zapsano)
                    .arg(s.bezZmeny)
                    .arg(s.chyb)
                    .arg(s.zruseno));
    m_out.Hodnota(QStringLiteral("items"), s.Celkem());
    m_out.Hodnota(QStringLiteral("written"), s.zapsano);
    m_out.Hodnota(QStringLiteral("unchanged"), s.bezZmeny);
    m_out.Hodnota(QStringLiteral("failed"), s.chyb);
    m_out.Hodnota(QStringLiteral("canceled"), s.zruseno);
    // Cancelled or unchanged items alone do not make the exit code non-zero.
    return s.chyb ? kServer : kHotovo;
}

} // namespace kres::cli
