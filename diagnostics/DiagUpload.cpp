/*
 * Sends a finished diagnostic package and its meta JSON to the server as a multipart POST on a
 * worker thread, and turns the answer into a TDiagUploadResult. TDiagUpload lives on the owner's
 * side: CreateWorker builds one TDiagUploadThread from the parameters given to SetParams and
 * forwards that thread's progress and finished signals. The thread's Execute calls Send, which
 * sets up TCommonHttp with timeouts, an optional manual proxy, basic authentication and a progress
 * hook. ReadUploadAnswer then reads the status and body. A stop request is checked before sending,
 * inside the progress hook and after the transfer, so a cancelled run always ends as a failure.
 */
#include "diagnostics/DiagUpload.h"

#include "diagnostics/StackTrace.h"
#include "server/CommonHttp.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kres::diag {

namespace {
// The answer comes within seconds once the package is sent.
constexpr THttpTimeouts kUploadTimeouts{10, 15, 1};
} // namespace

// A status outside 200–299 fails and carries the body text. A 2xx body that is not a JSON object
// still counts as success: status 200 with body "OK" gives Ok true and no UploadId. Inside an
// object, a missing or non-boolean "ok" also means success, and "uploadId" may be a string or a
// number (42 becomes "42").
TDiagUploadResult ReadUploadAnswer(int status, const QByteArray& body)
{
    TDiagUploadResult r;
    r.HttpStatus = status;
    r.ResponseText = QString::fromUtf8(body);
    if (status < 200 || status > 299) {
        r.ErrorMsg = QStringLiteral("Upload selhal (HTTP %1): %2").arg(status).arg(r.ResponseText);
        return r;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        r.Ok = true;
        return r;
    }
    const QJsonObject o = doc.object();
    const QJsonValue ok = o.value(QStringLiteral("ok"));
    r.Ok = ok.isBool() ? ok.toBool() : true;
    const QJsonValue id = o.value(QStringLiteral("uploadId"));
    if (id.isString())
        r.UploadId = id.toString();
    else if (id.isDouble())
        r.UploadId = QString::number(id.toInteger());
    // On an explicit "ok": false, the server's "error" string is preferred; otherwise the whole
    // body is shown.
    if (!r.Ok) {
        const QJsonValue text = o.value(QStringLiteral("error"));
        r.ErrorMsg = text.isString() ? text.toString() : r.ResponseText;
    }
    return r;
}

TDiagUploadThread::TDiagUploadThread(const QString& endpoint, const QString& userName,
                                     const QString& password, const QString& authToken,
                                     const QString& zipPath, const QString& metaJson, QObject* parent)
    : TWorkerThread(parent), FEndpoint(endpoint), FAuthToken(authToken), FZipPath(zipPath),
      FMetaJson(metaJson), FUserName(userName), FPassword(password)
{
    // Only dpmManual makes Send configure a proxy, so the client keeps its own settings until
    // SetProxy gives a manual one.
    FProxy.Mode = dpmNone;
}

void TDiagUploadThread::Execute()
{
    if (IsStopRequested())
        return; // nobody waits for an upload that never started
    SetState(dtsProcess);
    TDiagUploadResult result;
    try {
        result = Send();
    } catch (const std::exception& e) {
        result = {};
        result.ErrorMsg = ExceptionClassName(e) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    }
    // A stop that arrives during or after the transfer overrides even a successful answer.
    if (IsStopRequested()) {
        result.Ok = false;
        result.ErrorMsg = QStringLiteral("Zrušeno uživatelem");
    }
    // Emitted exactly once for every run that got past the first stop check: on success, failure
    // or cancel.
    Q_EMIT UploadFinished(result);
}

TDiagUploadResult TDiagUploadThread::Send()
{
    TDiagUploadResult result;
    TCommonHttp http;
    http.SetTimeouts(kUploadTimeouts);
    http.CreateMime();
    if (FProxy.Mode == dpmManual)
        http.SetOptions(FProxy.Host, FProxy.Username, FProxy.Password, 1, quint16(FProxy.Port));
    http.SetBasicAuth(FUserName, FPassword);

    // Captured by reference in the hook, so the hook must not be called after Send returns.
    int lastPercent = -1;
    http.SetOnProgress([this, &lastPercent](TCommonHttp& h, qint64, qint64, bool& abort) {
        if (IsStopRequested()) {
            abort = true;
            return;
        }
        const qint64 total = h.UploadTotal();
        const qint64 sent = h.UploadedSize();
        if (total <= 0)
            return;
        // Whole percents are enough for a progress bar; the transfer reports far more often.
        const int percent = int(sent * 100 / total);
        // With 2,000,000 bytes in total, sent values from 1,000,000 to 1,019,999 all give 50, so
        // only the first of them emits a signal.
        if (percent != lastPercent) {
            lastPercent = percent;
            Q_EMIT UploadProgress(total, sent);
        }
    });
    // Kept in a named local so it stays alive until Send returns; an unnamed temporary would be
    // destroyed at the end of this statement.
    const TStopHook stopHook = AbortOnStop(http);

    // If either form part cannot be set, for example because the ZIP cannot be read, Send returns
    // before any connection is made.
    if (!http.SetMime(QStringLiteral("meta"), FMetaJson, "application/json") ||
        !http.SetFileMime(QStringLiteral("file"), FZipPath, "application/zip")) {
        result.ErrorMsg = http.LastErrorMsg();
        return result;
    }
    QByteArray body;
    const bool ok = http.DownloadPage(FEndpoint, body, hmPOST);
    // Status 0 means no HTTP answer arrived at all. Any real status, even an error one, goes to
    // ReadUploadAnswer, with the error body when DownloadPage failed.
    if (http.LastStatus() == 0) {
        result.ErrorMsg = QStringLiteral("Spojení se serverem selhalo: ") + http.LastErrorMsg();
        return result;
    }
    return ReadUploadAnswer(http.LastStatus(), ok ? body : http.LastErrorBody());
}

TDiagUpload::TDiagUpload(QObject* parent) : TWorkerOwner(parent)
{
    // Queued signals between threads can only carry registered types.
    qRegisterMetaType<kres::diag::TDiagUploadResult>();
}

TDiagUpload::~TDiagUpload()
{
    StopAndWait();
}

TWorkerThread* TDiagUpload::CreateWorker()
{
    // The parameters are copied now: a later SetParams does not reach a worker that already
    // exists.
    auto* t = new TDiagUploadThread(m_params.Endpoint, m_params.UserName, m_params.Password,
                                    m_params.AuthToken, m_params.ZipPath, m_params.MetaJson);
    t->SetProxy(m_params.Proxy);
    connect(t, &TDiagUploadThread::UploadProgress, this, &TDiagUpload::UploadProgress);
    connect(t, &TDiagUploadThread::UploadFinished, this, &TDiagUpload::UploadFinished);
    return t;
}

} // namespace kres::diag
