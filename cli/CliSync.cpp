#include "cli/CliSync.h"

#include "cli/CliSession.h"
#include "conversion/SynchDataModule.h"
#include "core/DatModule.h"
#include "core/Termination.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QSet>
#include <QThread>

namespace kres::cli {

TCliSync::TCliSync(TDatModule& dm, TSqlDataModule& sql, TCliVystup& out) : m_dm(dm), m_sql(sql), m_out(out) {}

int TCliSync::Pruchod()
{
    using namespace kres::kvarn;
    TSynchDataModule synch(m_dm, m_sql);
    if (!synch.Controller()) {
        // The program makes no synchronisation for this customer type either.
        m_out.Radek(QStringLiteral("Synchronizace se pro tento účet nespouští."));
        m_out.Hodnota(QStringLiteral("items"), 0);
        return kHotovo;
    }
    QSet<qint64> zacate;
    QSet<qint64> hotove;
    int chyb = 0;
    QObject::connect(&synch, &TSynchDataModule::SyncEvent, &synch,
                     [&](qint64 id, int stage, const QString& msg) {
                         if (stage == ssRunning)
                             zacate.insert(id);
                         if (stage == ssDone || stage == ssFailed || stage == ssCanceled) {
                             hotove.insert(id);
                             m_out.Prubeh(QStringLiteral("items"), hotove.size(), 0);
                         }
                         if (stage == ssFailed) {
                             ++chyb;
                             m_out.Chyba(SyncStageName(stage) + QStringLiteral(": ") + msg);
                         }
                     });
    // One pass: every due item queued and none in hand, and every item that
    // started has reported its end.
    QElapsedTimer klid;
    klid.start();
    while (!TTerminationWatch::Requested()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const bool konec = synch.FeedFinished() && !synch.IsSynchronizing() && zacate.size() == hotove.size();
        if (!konec) {
            klid.restart();
        } else if (klid.elapsed() > 200) {
            break;
        }
        QThread::msleep(10);
    }
    synch.StopAllSynch();
    m_out.Radek(
        QStringLiteral("Synchronizováno položek: %1, s chybou: %2").arg(hotove.size() - chyb).arg(chyb));
    m_out.Hodnota(QStringLiteral("items"), int(hotove.size()));
    m_out.Hodnota(QStringLiteral("failed"), chyb);
    return chyb ? kServer : kHotovo;
}

} // namespace kres::cli
