#pragma once
// Sends a diagnostic package to the operator's diagnostics endpoint on a
// worker thread: HTTP basic authentication with the user's credentials, the
// package and its description as a multipart form, progress and cancel.
#include "core/Worker.h"
#include "diagnostics/DiagPackage.h"

#include <QMetaType>
#include <QString>

namespace kres::diag {

struct TDiagUploadResult
{
    bool Ok = false;
    int HttpStatus = 0;
    QString UploadId;
    QString ErrorMsg;
    QString ResponseText;
};

struct TDiagProxyConfig
{
    TDiagProxyMode Mode = dpmNone;
    QString Host;
    int Port = 0;
    QString Username;
    QString Password;
};

// What the server's answer means (status and body as received).
TDiagUploadResult ReadUploadAnswer(int status, const QByteArray& body);

class TDiagUploadThread : public TWorkerThread
{
    Q_OBJECT
public:
    // Copies every input: the thread reads nothing else.
    TDiagUploadThread(const QString& endpoint, const QString& userName, const QString& password,
                      const QString& authToken, const QString& zipPath, const QString& metaJson,
                      QObject* parent = nullptr);

    const TDiagProxyConfig& Proxy() const { return FProxy; }
    void SetProxy(const TDiagProxyConfig& proxy) { FProxy = proxy; }

    // Asks the thread to stop; the transfer in hand is aborted.
    void Cancel() { RequestStop(); }

Q_SIGNALS:
    // Total and sent bytes of the form.
    void UploadProgress(qint64 total, qint64 sent);
    // Once per run, unless the thread was stopped before it sent anything.
    void UploadFinished(const kres::diag::TDiagUploadResult& result);

protected:
    void Execute() override;

private:
    TDiagUploadResult Send();

    QString FEndpoint;
    QString FAuthToken; // not used for sending
    QString FZipPath;
    QString FMetaJson;
    QString FUserName;
    QString FPassword;
    TDiagProxyConfig FProxy;
};

// Owner on the user interface thread: one upload per Start.
class TDiagUpload : public TWorkerOwner
{
    Q_OBJECT
public:
    explicit TDiagUpload(QObject* parent = nullptr);
    ~TDiagUpload() override;

    struct TParams
    {
        QString Endpoint;
        QString UserName;
        QString Password;
        QString AuthToken;
        QString ZipPath;
        QString MetaJson;
        TDiagProxyConfig Proxy;
    };
    void SetParams(const TParams& p) { m_params = p; }

Q_SIGNALS:
    void UploadProgress(qint64 total, qint64 sent);
    void UploadFinished(const kres::diag::TDiagUploadResult& result);

protected:
    TWorkerThread* CreateWorker() override;

private:
    TParams m_params;
};

} // namespace kres::diag

Q_DECLARE_METATYPE(kres::diag::TDiagUploadResult)
