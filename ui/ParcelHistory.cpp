/*
 * Downloads one parcel's tracking answer on a worker thread, builds the page from it with
 * BuildParcelPage, and signals either the page or the error text. The owner makes a new worker on
 * each start from the URL current at that moment and forwards both signals to its own. After
 * reporting, the worker switches its indicator off and idles through the cool-down before it ends.
 */
#include "ui/ParcelHistory.h"

#include "server/CommonHttp.h"
#include "ui/ParcelPage.h"

#include <QElapsedTimer>

TParcelHistoryThread::TParcelHistoryThread(TDatModule& dm, QUrl url, QObject* parent)
    : TWorkerThread(parent), m_dm(dm), m_url(std::move(url))
{
}

void TParcelHistoryThread::Execute()
{
    SetState(dtsProcess);
    {
        TCommonHttp http;
        http.SetOptions(m_dm);
        // Held for the inner scope only, which the braces end before the cool-down begins.
        const auto hook = AbortOnStop(http);
        QByteArray answer;
        const bool ok = CheckPoint() && http.DownloadPage(m_url.toString(QUrl::FullyEncoded), answer, hmGET);
        // A stopped download returns without signalling, so the owner gets neither a page nor an
        // error after a stop.
        if (IsStopRequested())
            return;
        if (!ok) {
            Q_EMIT Failed(http.LastErrorMsg());
        } else {
            const QString page = BuildParcelPage(answer, [this] { return IsStopRequested(); });
            if (IsStopRequested())
                return;
            Q_EMIT PageReady(page);
        }
    }
    // The page is shown; the indicator goes off while the cool-down runs.
    SetAIState(aiStop);
    SetState(dtsFinished);
    QElapsedTimer t;
    t.start();
    while (!IsStopRequested() && t.elapsed() < TParcelHistoryDownload::kCoolDownMs)
        msleep(20);
}

TParcelHistoryDownload::TParcelHistoryDownload(TDatModule& dm, QObject* parent)
    : TWorkerOwner(parent), m_dm(dm)
{
}

TWorkerThread* TParcelHistoryDownload::CreateWorker()
{
    auto* w = new TParcelHistoryThread(m_dm, m_url);
    connect(w, &TParcelHistoryThread::PageReady, this, &TParcelHistoryDownload::PageReady);
    connect(w, &TParcelHistoryThread::Failed, this, &TParcelHistoryDownload::Failed);
    return w;
}
