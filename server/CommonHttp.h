#pragma once
// One request to the operator's server: a multipart form sent over HTTPS
// (TLS 1.2/1.3 only, certificates always verified) with the proxy of the
// settings row. Synchronous; create one object per request on the thread that
// sends it.
#include <QByteArray>
#include <QList>
#include <QMultiMap>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QIODevice;
class TDatModule;

enum THttpMethod
{
    hmGET,
    hmPOST,
    hmHEAD
};

struct TProxySettings
{
    QString Host;
    quint16 Port = 0;
    QString User;
    QString Password;
    bool operator==(const TProxySettings&) const = default;
};

// Limits that keep every request from hanging: the connect phase (TCP, proxy
// and TLS handshake) must finish within ConnectSeconds, and once connected a
// transfer slower than StallBytesPerSecond for StallSeconds is given up.
struct THttpTimeouts
{
    int ConnectSeconds = 30;
    int StallSeconds = 60;
    int StallBytesPerSecond = 1;
};

class TCommonHttp
{
public:
    // Sender, total size (-1 unknown), bytes so far, set DoAbort to stop.
    using TCommonHttpProgressEvent =
        std::function<void(TCommonHttp& sender, qint64 totalSize, qint64 downloadedSize, bool& doAbort)>;

    TCommonHttp();
    virtual ~TCommonHttp();
    TCommonHttp(const TCommonHttp&) = delete;
    TCommonHttp& operator=(const TCommonHttp&) = delete;

    int PrepareLifetime() const { return fPrepareLifetime; }
    void SetPrepareLifetime(int v) { fPrepareLifetime = v; }
    const TCommonHttpProgressEvent& OnProgress() const { return fOnProgress; }
    void SetOnProgress(TCommonHttpProgressEvent handler) { fOnProgress = std::move(handler); }
    qint64 TotalSize() const { return GetTotalSize(); }
    qint64 DownloadedSize() const { return GetDownloadedSize(); }
    // The request body alone: its size (0 until known) and the bytes sent so far.
    qint64 UploadTotal() const { return m_upTotal.load(); }
    qint64 UploadedSize() const { return m_upDone.load(); }
    TDatModule* Options() const { return fOptions; }
    const TProxySettings& DefaultHttp() const { return fDefaultProxy; }
    QString LastErrorMsg() const { return GetLastErrorMsg(); }
    const QString& LastUrl() const { return fLastUrl; }

    // Remembers the application data; copies its proxy when ProxyUse = 1,
    // otherwise empties the proxy.
    virtual void SetOptions(TDatModule& value);
    // The same from explicit values (use = 1 means use them); Options stay as they are.
    virtual void SetOptions(const QString& name, const QString& user, const QString& pass, int use,
                            quint16 port);

    // Form under construction.
    virtual void CreateMime();
    virtual void ClearMime(bool aCreate);
    bool HasMime() const { return m_form != nullptr; }
    // Adds a text field; false (and an error text) when no form exists.
    virtual bool SetMime(const QString& attr, const QString& value);
    // The same with the part's own content type ("application/json").
    bool SetMime(const QString& attr, const QString& value, const QByteArray& contentType);
    // Adds a file field read from `path` at send time; false when no form
    // exists or the file cannot be read. The content type follows the file
    // name unless one is given.
    virtual bool SetFileMime(const QString& attr, const QString& path);
    bool SetFileMime(const QString& attr, const QString& path, const QByteArray& contentType);

    // Sends the request. True only for status 200; then `data` holds the body
    // positioned at its start. Otherwise LastErrorMsg holds the reason phrase or
    // the transport error and `data` receives nothing of an error page. An
    // address other than https, or an answer above MaxAnswerSize, fails.
    bool DownloadPage(const QString& url, QIODevice& data, THttpMethod method = hmPOST);
    bool DownloadPage(const QString& url, QByteArray& data, THttpMethod method = hmPOST);

    // Basic authentication for the next requests (empty user: none).
    void SetBasicAuth(const QString& user, const QString& password);

    // Status code of the last answer (0 when none arrived) and its headers.
    int LastStatus() const { return m_status; }
    // After a failed request: false when it surely never reached the server
    // (no connection, refused before sending, or a 4xx answer), true when the
    // server may have acted on it although no usable answer came back.
    bool MohloDojit() const { return m_mohloDojit; }
    // The body of the last answer whose status was not 200 (an error page),
    // which never reaches the caller's data.
    const QByteArray& LastErrorBody() const { return m_errorBody; }
    QByteArray ResponseHeader(const QByteArray& name) const;

    // May be called from another thread, also before the request starts; an
    // aborted object sends no further request.
    virtual void AbortTransfer();

    // Largest answer body accepted; a longer one fails the request. Answers are
    // XML or JSON documents unless the caller downloads a file and says so.
    static constexpr qint64 kDocumentAnswerLimit = qint64(8) * 1024 * 1024;
    static constexpr qint64 kFileAnswerLimit = qint64(2) * 1024 * 1024 * 1024;
    void SetMaxAnswerSize(qint64 bytes) { m_maxAnswer = bytes; }
    qint64 MaxAnswerSize() const { return m_maxAnswer; }

    void SetTimeouts(const THttpTimeouts& t) { m_timeouts = t; }
    const THttpTimeouts& Timeouts() const { return m_timeouts; }
    // Extra trusted CA certificates (PEM file), used besides the system store.
    void SetCaBundle(const QString& pemFile) { m_caBundle = pemFile; }
    const QString& CaBundle() const { return m_caBundle; }

    // Process-wide values new objects start with.
    static void SetDefaultTimeouts(const THttpTimeouts& t);
    static THttpTimeouts DefaultTimeouts();
    static void SetDefaultCaBundle(const QString& pemFile);
    static QString DefaultCaBundle();
    // Only https is spoken: the form carries the user's password. The test
    // stand-in's plain port (and a plain proxy target) needs this switch, which
    // only code can set; no file or setting of the program reaches it.
    static void SetAllowPlainHttpForTests(bool allow);
    static bool AllowPlainHttpForTests();
    // Why DownloadPage refuses `url` (not https), naming it; empty when it may be used.
    static QString InsecureAddressError(const QString& url);

protected:
    virtual qint64 GetTotalSize() const;
    virtual qint64 GetDownloadedSize() const;
    virtual void SetLastErrorMsg(const QString& msg);
    // Reports progress; true when the handler asked to abort.
    virtual bool DoProgress();
    virtual void SetLastUrl(const QString& url);
    virtual QString GetLastErrorMsg() const;

private:
    struct TFormPart
    {
        QByteArray name;
        QByteArray value; // text, or the file path for file parts
        bool isFile = false;
        QByteArray type; // empty: none for text, by file name for files
    };
    struct TTransfer;
    friend struct TTransfer;

    TCommonHttpProgressEvent fOnProgress;
    int fPrepareLifetime = 60;
    QString fLastErrorMsg;
    TProxySettings fDefaultProxy;
    std::unique_ptr<QList<TFormPart>> m_form;
    TDatModule* fOptions = nullptr;
    QString fLastUrl;

    // The transfer handle, kept between the requests of one object so that
    // they share a connection (a run of many requests pays one handshake).
    void* m_handle = nullptr;
    QString m_basicUser;
    QString m_basicPassword;
    THttpTimeouts m_timeouts;
    QString m_caBundle;
    qint64 m_maxAnswer = kDocumentAnswerLimit;
    int m_status = 0;
    bool m_mohloDojit = false;
    QString m_reason;
    QByteArray m_errorBody;
    QMultiMap<QByteArray, QByteArray> m_headers;
    std::atomic<qint64> m_total{-1};
    std::atomic<qint64> m_done{0};
    std::atomic<qint64> m_upTotal{0};
    std::atomic<qint64> m_upDone{0};
    std::atomic<bool> m_abort{false};
};

// The reason phrase of a status code ("Not Found"); empty for unknown codes.
QString HttpStatusText(int status);
