#pragma once
// Fetches the tracking record of one parcel off the user interface thread.
#include "core/Worker.h"

#include <QByteArray>
#include <QMutex>
#include <QUrl>

class TCommonHttp;
class TDatModule;

class TParcelHistoryThread : public TWorkerThread
{
    Q_OBJECT
public:
    TParcelHistoryThread(TDatModule& dm, QUrl url, QObject* parent = nullptr);
    // Stops at the next safe point and cuts a running transfer short.
    void Abort();

Q_SIGNALS:
    void Downloaded(const QByteArray& data);
    void Failed(const QString& message);

protected:
    void Execute() override;

private:
    TDatModule& m_dm;
    QUrl m_url;
    QMutex m_httpMutex;
    TCommonHttp* m_http = nullptr;
};

// Owner on the user interface thread: one download per Start.
class TParcelHistoryDownload : public TWorkerOwner
{
    Q_OBJECT
public:
    TParcelHistoryDownload(TDatModule& dm, QObject* parent = nullptr);
    ~TParcelHistoryDownload() override;

    void SetUrl(const QUrl& url) { m_url = url; }
    const QUrl& Url() const { return m_url; }
    // Stops a running download and waits for its thread.
    void Abort();

    // Pause before a finished worker ends; keeps a failing server from being
    // asked again at once.
    static constexpr int kCoolDownMs = 500;

Q_SIGNALS:
    void Downloaded(const QByteArray& data);
    void Failed(const QString& message);

protected:
    TWorkerThread* CreateWorker() override;

private:
    TDatModule& m_dm;
    QUrl m_url;
    QPointer<TParcelHistoryThread> m_worker;
};
