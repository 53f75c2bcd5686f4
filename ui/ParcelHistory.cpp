#include "ui/ParcelHistory.h"

#include "server/CommonHttp.h"

#include <QElapsedTimer>

TParcelHistoryThread::TParcelHistoryThread(TDatModule& dm, QUrl url, QObject* parent)
    : TWorkerThread(parent), m_dm(dm), m_url(std::move(url))
{
}

void TParcelHistoryThread::Abort()
{
    RequestStop();
    QMutexLocker lock(&m_httpMutex);
    if (m_http)
        m_http->AbortTransfer();
}

void TParcelHistoryThread::Execute()
{
    SetState(dtsProcess);
    SetAIState(aiStart);
    {
        TCommonHttp http;
        http.SetOptions(m_dm);
        {
            QMutexLocker lock(&m_httpMutex);
            m_http = &http;
        }
        QByteArray answer;
        const bool ok = CheckPoint() && http.DownloadPage(m_url.toString(QUrl::FullyEncoded), answer, hmGET);
        {
            QMutexLocker lock(&m_httpMutex);
            m_http = nullptr;
        }
        if (IsStopRequested()) {
            SetAIState(aiStop);
            SetState(dtsAborted);
            return;
        }
        if (ok)
            Q_EMIT Downloaded(answer);
        else
            Q_EMIT Failed(http.LastErrorMsg());
    }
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

TParcelHistoryDownload::~TParcelHistoryDownload()
{
    Abort();
}

void TParcelHistoryDownload::Abort()
{
    if (m_worker)
        m_worker->Abort();
    Wait();
}

TWorkerThread* TParcelHistoryDownload::CreateWorker()
{
    auto* w = new TParcelHistoryThread(m_dm, m_url);
    connect(w, &TParcelHistoryThread::Downloaded, this, &TParcelHistoryDownload::Downloaded);
    connect(w, &TParcelHistoryThread::Failed, this, &TParcelHistoryDownload::Failed);
    m_worker = w;
    return w;
}
