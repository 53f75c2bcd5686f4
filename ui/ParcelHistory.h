#pragma once
// Fetches the tracking record of one parcel and builds its page, both off
// the user interface thread.
#include "core/Worker.h"

#include <QByteArray>
#include <QUrl>

class TDatModule;

class TParcelHistoryThread : public TWorkerThread
{
    Q_OBJECT
public:
    TParcelHistoryThread(TDatModule& dm, QUrl url, QObject* parent = nullptr);

Q_SIGNALS:
    // The page built from the answer.
    void PageReady(const QString& page);
    void Failed(const QString& message);

protected:
    void Execute() override;

private:
    TDatModule& m_dm;
    QUrl m_url;
};

// Owner on the user interface thread: one download per Start.
class TParcelHistoryDownload : public TWorkerOwner
{
    Q_OBJECT
public:
    TParcelHistoryDownload(TDatModule& dm, QObject* parent = nullptr);

    void SetUrl(const QUrl& url) { m_url = url; }
    const QUrl& Url() const { return m_url; }

    // Pause before a finished worker ends; keeps a failing server from being
    // asked again at once.
    static constexpr int kCoolDownMs = 500;

Q_SIGNALS:
    void PageReady(const QString& page);
    void Failed(const QString& message);

protected:
    TWorkerThread* CreateWorker() override;

private:
    TDatModule& m_dm;
    QUrl m_url;
};
