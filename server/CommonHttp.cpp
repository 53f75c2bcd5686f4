/*
 * Sends one HTTP request at a time through libcurl, reached via the function table of
 * kres::curl::Api(), and reports the outcome in fields that the accessors read afterwards.
 * DownloadPage reuses one kept handle and resets its options. It then sets the protocol, TLS,
 * extra CA, timeout, proxy, authentication, callback and form options, runs the transfer and sorts
 * the result into four cases: too large, transport error, non-200 status or success. The TTransfer
 * callbacks fill m_status, m_headers, m_reason and m_errorBody while the answer arrives. They pass
 * the body to the caller's device only for status 200, and they update the atomic progress
 * counters that another thread may read. Form parts collected by SetMime and SetFileMime become a
 * curl MIME body only at send time. Process-wide defaults live in globals guarded by a mutex, and
 * each new object copies them in its constructor.
 */
#include "server/CommonHttp.h"

#include "core/DatModule.h"
#include "platform/FileUtils.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMutex>
#include <QUrl>

#include "server/CurlApi.h"
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>
#include <mutex>

namespace {

// Guards the default timeouts and CA bundle path; the plain-http switch below is an atomic
// instead.
QMutex g_defaultsMutex;
THttpTimeouts g_defaultTimeouts;
QString g_defaultCaBundle;
std::atomic<bool> g_allowPlainHttp{false};

// Each curl call in this file goes through this table, whose loaded flag and error text
// DownloadPage checks before any other use.
const kres::curl::TCurlApi& Curl()
{
    return kres::curl::Api();
}

// These let unique_ptr free the MIME body and header list through the same table on every return
// path of DownloadPage, including the early failures.
struct MimeDeleter
{
    void operator()(curl_mime* m) const { Curl().mime_free(m); }
};
struct SlistDeleter
{
    void operator()(curl_slist* l) const { Curl().slist_free_all(l); }
};

// Certificates of the extra bundle, added to the store curl built from the
// system certificates, so both are trusted.
CURLcode AddExtraCertificates(CURL*, void* sslCtx, void* userData)
{
    // userData is the QByteArray DownloadPage set as CURLOPT_SSL_CTX_DATA; it lives on that
    // function's stack until easy_perform returns.
    const auto* pem = static_cast<const QByteArray*>(userData);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslCtx));
    BIO* bio = BIO_new_mem_buf(pem->constData(), int(pem->size()));
    if (!bio || !store) {
        BIO_free(bio);
        return CURLE_SSL_CACERT_BADFILE;
    }
    // Entries that carry no certificate are skipped by the loop below.
    STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!infos)
        return CURLE_SSL_CACERT_BADFILE;
    for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
        X509_INFO* info = sk_X509_INFO_value(infos, i);
        if (info->x509)
            X509_STORE_add_cert(store, info->x509); // a duplicate is harmless
    }
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    // Clears whatever errors the parsing left on OpenSSL's thread error queue, so a later TLS call
    // does not report them.
    ERR_clear_error();
    return CURLE_OK;
}

// An empty result, from an unreadable file or a file without a certificate marker, makes
// DownloadPage refuse the request instead of going on without the extra certificates.
QByteArray ReadCaBundle(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray pem = f.readAll();
    return pem.contains("-----BEGIN CERTIFICATE-----") ? pem : QByteArray();
}

} // namespace

// State of one running request, reachable from the curl callbacks.
struct TCommonHttp::TTransfer
{
    using Clock = std::chrono::steady_clock;
    TCommonHttp* owner = nullptr;
    QIODevice* sink = nullptr;
    CURL* handle = nullptr;
    // Set for HEAD: such an answer announces the length of a body that never comes, so the size
    // check on content-length is skipped.
    bool head = false;
    bool writeFailed = false;
    bool stalled = false;
    // The answer passed MaxAnswerSize (announced or received).
    bool tooLarge = false;
    // An error page was cut off at MaxAnswerSize; its status still counts.
    bool errorPageCut = false;
    // Counts every body byte, whether it went to the sink or to the error page, so the size limit
    // covers both.
    qint64 received = 0;
    // Starting at -1 makes the first progress call always count as activity.
    curl_off_t lastDown = -1;
    curl_off_t lastUp = -1;
    Clock::time_point lastActivity = Clock::now();

    // curl's own low-speed check averages over several seconds, so a request
    // whose body went out and whose answer never comes would linger well past
    // the limit; this one counts from the last byte moved either way.
    bool Stalled(curl_off_t down, curl_off_t up)
    {
        const auto now = Clock::now();
        curl_off_t pretransfer = 0;
        Curl().easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        // Before the pretransfer time is known (still connecting), each call resets the clock, so
        // the connect phase is left to CURLOPT_CONNECTTIMEOUT. Example: with StallSeconds 60,
        // unchanged counters for 60 s after the last change give true; qMax turns 0 or a negative
        // value into 1.
        if (down != lastDown || up != lastUp || pretransfer == 0) {
            lastDown = down;
            lastUp = up;
            lastActivity = now;
            return false;
        }
        return now - lastActivity >= std::chrono::seconds(qMax(1, owner->m_timeouts.StallSeconds));
    }

    // Returning less than n makes curl abort the transfer; the tooLarge flag then picks the
    // message DownloadPage reports.
    static size_t OnHeader(char* buffer, size_t size, size_t count, void* user)
    {
        auto* t = static_cast<TTransfer*>(user);
        const size_t n = size * count;
        const QByteArray line = QByteArray(buffer, qsizetype(n)).trimmed();
        if (line.startsWith("HTTP/")) {
            // A new status line (after "100 Continue" or a proxy's CONNECT answer) starts afresh.
            t->owner->m_headers.clear();
            t->owner->m_reason.clear();
            t->owner->m_errorBody.clear();
            const QList<QByteArray> parts = line.split(' ');
            // "HTTP/1.1 404 Not Found" gives status 404 and reason "Not Found", taken from after
            // the second space; "HTTP/2 200" gives 200 and no reason, because there is no second
            // space.
            t->owner->m_status = parts.size() > 1 ? parts.at(1).toInt() : 0;
            const int second = line.indexOf(' ', line.indexOf(' ') + 1);
            if (second > 0)
                t->owner->m_reason = QString::fromLatin1(line.mid(second + 1)).trimmed();
        } else if (const int colon = line.indexOf(':'); colon > 0) {
            // Names are lowercased to match ResponseHeader's lookup; the multimap keeps headers
            // that repeat.
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            t->owner->m_headers.insert(name, value);
            // An announced body above the limit is refused before it is read.
            if (name == "content-length" && !t->head && t->owner->m_status == 200 &&
                value.toLongLong() > t->owner->m_maxAnswer) {
                t->tooLarge = true;
                return 0;
            }
        }
        return n;
    }

    // The limit is checked before writing, so a chunk that crosses it is dropped whole. Example:
    // limit 100, 90 bytes received, a 20-byte chunk gives 110, so the transfer aborts and the sink
    // keeps only 90.
    static size_t OnWrite(char* data, size_t size, size_t count, void* user)
    {
        auto* t = static_cast<TTransfer*>(user);
        const size_t n = size * count;
        t->received += qint64(n);
        if (t->received > t->owner->m_maxAnswer) {
            (t->owner->m_status == 200 ? t->tooLarge : t->errorPageCut) = true;
            return 0;
        }
        if (t->owner->m_status != 200) {
            t->owner->m_errorBody.append(data, qsizetype(n)); // an error page is not the caller's data
            return n;
        }
        // A short write ends the transfer, and DownloadPage reports the device's errorString.
        if (t->sink->write(data, qint64(n)) != qint64(n)) {
            t->writeFailed = true;
            return 0;
        }
        return n;
    }

    static int OnProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                          curl_off_t ulNow)
    {
        auto* t = static_cast<TTransfer*>(user);
        TCommonHttp* o = t->owner;
        o->m_upTotal = ulTotal;
        o->m_upDone = ulNow;
        // While a body is being sent the upload counts; afterwards the download.
        if (ulTotal > 0 && ulNow < ulTotal && dlNow == 0) {
            o->m_total = ulTotal;
            o->m_done = ulNow;
        } else {
            o->m_total = dlTotal > 0 ? qint64(dlTotal) : -1;
            o->m_done = dlNow;
        }
        // A handler that asks to abort sets m_abort, which the final return turns into a curl
        // abort within this same call.
        if (o->fOnProgress && o->DoProgress())
            o->AbortTransfer();
        // Any nonzero return aborts the transfer; the stalled flag lets DownloadPage report a
        // timeout instead of an abort.
        if (t->Stalled(dlNow, ulNow)) {
            t->stalled = true;
            return 1;
        }
        // AbortTransfer from another thread takes effect at the next progress call.
        return o->m_abort.load() ? 1 : 0;
    }
};

// The process defaults are copied now, so later SetDefault calls do not change objects that
// already exist.
TCommonHttp::TCommonHttp()
{
    SetLastErrorMsg({});
    fPrepareLifetime = 60;
    m_timeouts = DefaultTimeouts();
    m_caBundle = DefaultCaBundle();
}

TCommonHttp::~TCommonHttp()
{
    // The handle exists only after a DownloadPage call that got past the early checks.
    if (m_handle)
        Curl().easy_cleanup(static_cast<CURL*>(m_handle));
}

void TCommonHttp::SetOptions(TDatModule& value)
{
    // Only a pointer is kept, not ownership; at send time it also decides whether the proxy is
    // used at all.
    fOptions = &value;
    const TDataNastaveni& n = value.dataNastaveni;
    if (n.ProxyUse == 1)
        fDefaultProxy = {n.ProxyName, n.ProxyPort, n.ProxyUser, n.ProxyPass};
    else
        fDefaultProxy = {};
}

// fOptions stays as it is, so if it is set and its ProxyUse is not 1, DownloadPage ignores the
// values stored here.
void TCommonHttp::SetOptions(const QString& name, const QString& user, const QString& pass, int use,
                             quint16 port)
{
    if (use == 1)
        fDefaultProxy = {name, port, user, pass};
    else
        fDefaultProxy = {};
}

void TCommonHttp::CreateMime()
{
    m_form = std::make_unique<QList<TFormPart>>();
}

void TCommonHttp::ClearMime(bool aCreate)
{
    // ClearMime(false) leaves no form, so a following POST fails with the same "not created"
    // error.
    m_form.reset();
    if (aCreate)
        CreateMime();
}

bool TCommonHttp::SetMime(const QString& attr, const QString& value)
{
    if (!m_form) {
        SetLastErrorMsg(QStringLiteral("Formulář požadavku nebyl vytvořen"));
        return false;
    }
    // Stored as UTF-8; nothing goes to curl until DownloadPage builds the MIME body.
    m_form->append({attr.toUtf8(), value.toUtf8(), false});
    return true;
}

bool TCommonHttp::SetMime(const QString& attr, const QString& value, const QByteArray& contentType)
{
    if (!SetMime(attr, value))
        return false;
    // last() is the part the call above has just appended.
    m_form->last().type = contentType;
    return true;
}

bool TCommonHttp::SetFileMime(const QString& attr, const QString& path, const QByteArray& contentType)
{
    if (!SetFileMime(attr, path))
        return false;
    m_form->last().type = contentType;
    return true;
}

bool TCommonHttp::SetFileMime(const QString& attr, const QString& path)
{
    if (!m_form) {
        SetLastErrorMsg(QStringLiteral("Formulář požadavku nebyl vytvořen"));
        return false;
    }
    // Checked now only; the file is read again at send time, where mime_filedata can still fail.
    const QFileInfo fi(path);
    if (!fi.isFile() || !fi.isReadable()) {
        SetLastErrorMsg(QStringLiteral("Soubor nelze přečíst: ") + path);
        return false;
    }
    // The path is kept in the file system's encoding; decodeName restores it for messages and for
    // the content-type guess.
    m_form->append({attr.toUtf8(), QFile::encodeName(path), true});
    return true;
}

void TCommonHttp::SetBasicAuth(const QString& user, const QString& password)
{
    m_basicUser = user;
    m_basicPassword = password;
}

QByteArray TCommonHttp::ResponseHeader(const QByteArray& name) const
{
    // Lowercased to match the keys OnHeader stores; for a repeated header QMultiMap::value gives
    // the one inserted last, and an absent header gives an empty array.
    return m_headers.value(name.toLower());
}

bool TCommonHttp::DownloadPage(const QString& url, QByteArray& data, THttpMethod method)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    const bool ok = DownloadPage(url, buffer, method);
    // On failure the caller's array is emptied, so no partial body reaches it.
    data = ok ? buffer.data() : QByteArray();
    return ok;
}

bool TCommonHttp::DownloadPage(const QString& url, QIODevice& data, THttpMethod method)
{
    // Set before the address check, so LastUrl also names a refused address.
    SetLastUrl(url);
    SetLastErrorMsg({});
    if (const QString insecure = InsecureAddressError(url); !insecure.isEmpty()) {
        SetLastErrorMsg(insecure);
        return false;
    }
    // Cleared so that no value of the previous request appears as this one's.
    m_status = 0;
    m_mohloDojit = false;
    m_reason.clear();
    m_headers.clear();
    m_errorBody.clear();
    m_total = -1;
    m_done = 0;
    m_upTotal = 0;
    m_upDone = 0;

    // An abort is kept: one that came just before the request would otherwise be lost.
    if (m_abort) {
        SetLastErrorMsg(QStringLiteral("Přenos byl přerušen"));
        return false;
    }
    if (!Curl().loaded) {
        SetLastErrorMsg(QStringLiteral("HTTP klienta nelze načíst: ") + Curl().error);
        return false;
    }
    if (!m_handle)
        m_handle = Curl().easy_init();
    if (!m_handle) {
        SetLastErrorMsg(QStringLiteral("HTTP klienta nelze vytvořit"));
        return false;
    }
    CURL* h = static_cast<CURL*>(m_handle);
    // Every option of the last request goes; its connection stays for the next.
    Curl().easy_reset(h);
    // Also resets after return, so the handle keeps no pointers to this function's locals
    // (transfer, errorBuffer, extraCa, header list).
    struct TResetAfter
    {
        CURL* h;
        ~TResetAfter() { Curl().easy_reset(h); }
    } resetAfter{h};
    TTransfer transfer;
    transfer.owner = this;
    transfer.sink = &data;
    transfer.handle = h;
    transfer.head = method == hmHEAD;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    const QByteArray urlBytes = url.toUtf8();
    Curl().easy_setopt(h, CURLOPT_URL, urlBytes.constData());
    // Curl itself refuses plain http as well, a second gate behind InsecureAddressError.
    Curl().easy_setopt(h, CURLOPT_PROTOCOLS_STR, AllowPlainHttpForTests() ? "http,https" : "https");
    Curl().easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    Curl().easy_setopt(h, CURLOPT_USERAGENT, "Kresvolin/1.90");
    // Redirects are not followed: a 3xx answer ends as a non-200 failure naming its reason.
    Curl().easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);

    // TLS 1.2 or 1.3 only, and the peer is always verified.
    Curl().easy_setopt(h, CURLOPT_SSLVERSION,
                       long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_DEFAULT));
    Curl().easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Declared outside the block so it outlives easy_perform, during which AddExtraCertificates
    // reads it.
    QByteArray extraCa;
    if (!m_caBundle.isEmpty()) {
        extraCa = ReadCaBundle(m_caBundle);
        if (extraCa.isEmpty()) {
            SetLastErrorMsg(QStringLiteral("Soubor certifikátů CA nelze načíst: ") + m_caBundle);
            return false;
        }
        // A fresh store per handshake, so the added certificates never leak into a cache.
        Curl().easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        Curl().easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &AddExtraCertificates);
        Curl().easy_setopt(h, CURLOPT_SSL_CTX_DATA, &extraCa);
    }

    // qMax keeps a zero or negative setting from turning a limit off or falling back to curl's own
    // default.
    Curl().easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(qMax(1, m_timeouts.ConnectSeconds)));
    Curl().easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, long(qMax(1, m_timeouts.StallBytesPerSecond)));
    Curl().easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(qMax(1, m_timeouts.StallSeconds)));

    // With ProxyUse = 1 the proxy of the settings row, with its credentials;
    // otherwise (and when that row names no host) the platform's own settings:
    // curl reads http_proxy, https_proxy and no_proxy itself. ProxyIE only
    // tells the settings dialog where it took the address from.
    const bool proxyChosen = !fOptions || fOptions->dataNastaveni.ProxyUse == 1;
    // With no fOptions (only the explicit SetOptions overload used), fDefaultProxy alone decides.
    const QByteArray proxyHost = proxyChosen ? fDefaultProxy.Host.trimmed().toUtf8() : QByteArray();
    const QByteArray proxyUser = proxyChosen ? fDefaultProxy.User.toUtf8() : QByteArray();
    // Used only when a proxy user is set below.
    const QByteArray proxyPass = fDefaultProxy.Password.toUtf8();
    if (!proxyHost.isEmpty()) {
        Curl().easy_setopt(h, CURLOPT_PROXY, proxyHost.constData());
        // Port 0 leaves the port to curl's default or to the host string.
        if (fDefaultProxy.Port)
            Curl().easy_setopt(h, CURLOPT_PROXYPORT, long(fDefaultProxy.Port));
    }
    if (!proxyUser.isEmpty()) {
        Curl().easy_setopt(h, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
        Curl().easy_setopt(h, CURLOPT_PROXYUSERNAME, proxyUser.constData());
        Curl().easy_setopt(h, CURLOPT_PROXYPASSWORD, proxyPass.constData());
    }

    const QByteArray basicUser = m_basicUser.toUtf8();
    const QByteArray basicPass = m_basicPassword.toUtf8();
    if (!basicUser.isEmpty()) {
        Curl().easy_setopt(h, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        Curl().easy_setopt(h, CURLOPT_USERNAME, basicUser.constData());
        Curl().easy_setopt(h, CURLOPT_PASSWORD, basicPass.constData());
    }

    // An empty "Expect:" stops curl from sending "Expect: 100-continue" with a POST, so the body
    // goes out without waiting for the server's go-ahead.
    std::unique_ptr<curl_slist, SlistDeleter> headers(Curl().slist_append(nullptr, "Expect:"));
    Curl().easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    // All three callbacks receive &transfer, which lives on this stack until easy_perform returns.
    Curl().easy_setopt(h, CURLOPT_HEADERFUNCTION, &TTransfer::OnHeader);
    Curl().easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    Curl().easy_setopt(h, CURLOPT_WRITEFUNCTION, &TTransfer::OnWrite);
    Curl().easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    Curl().easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &TTransfer::OnProgress);
    Curl().easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    // Without this curl never calls OnProgress, and neither the stall check nor an abort would
    // take effect.
    Curl().easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    // Declared before the switch so the MIME body outlives easy_perform and is freed on every
    // return.
    std::unique_ptr<curl_mime, MimeDeleter> mime;
    switch (method) {
    case hmGET:
        Curl().easy_setopt(h, CURLOPT_HTTPGET, 1L);
        break;
    case hmHEAD:
        Curl().easy_setopt(h, CURLOPT_NOBODY, 1L);
        break;
    case hmPOST:
        if (!m_form) {
            SetLastErrorMsg(QStringLiteral("Formulář požadavku nebyl vytvořen"));
            return false;
        }
        mime.reset(Curl().mime_init(h));
        for (const TFormPart& p : *m_form) {
            curl_mimepart* part = Curl().mime_addpart(mime.get());
            Curl().mime_name(part, p.name.constData());
            if (p.isFile) {
                if (Curl().mime_filedata(part, p.value.constData()) != CURLE_OK) {
                    SetLastErrorMsg(QStringLiteral("Soubor nelze přečíst: ") + QFile::decodeName(p.value));
                    return false;
                }
                // The type is the explicit one, or else it is guessed from the extension only,
                // without reading the file. Example: ".pdf" gives "application/pdf"; an unknown
                // extension gives QMimeDatabase's default "application/octet-stream".
                const QByteArray type =
                    !p.type.isEmpty()
                        ? p.type
                        : QMimeDatabase()
                              .mimeTypeForFile(QFile::decodeName(p.value), QMimeDatabase::MatchExtension)
                              .name()
                              .toUtf8();
                Curl().mime_type(part, type.constData());
            } else {
                Curl().mime_data(part, p.value.constData(), size_t(p.value.size()));
                if (!p.type.isEmpty())
                    Curl().mime_type(part, p.type.constData());
            }
        }
        Curl().easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
        break;
    }

    // Blocks until the transfer ends; the callbacks run on this thread.
    const CURLcode rc = Curl().easy_perform(h);
    // Whether any of the request went out: what was sent may have been acted on.
    long odeslano = 0;
    // The request size counts header bytes sent, so a request whose headers went out counts even
    // without a body.
    Curl().easy_getinfo(h, CURLINFO_REQUEST_SIZE, &odeslano);
    m_mohloDojit = odeslano > 0 || m_upDone > 0;
    // Checked first, because the abort that set it also appears as an error code.
    if (transfer.tooLarge) {
        SetLastErrorMsg(QStringLiteral("Odpověď serveru je větší, než program přijme (nejvýše %1)")
                            .arg(kres::platform::FormatFileSize(m_maxAnswer)));
        return false;
    }
    // With errorPageCut, the write error caused by cutting the page is passed over so the status
    // below gets reported.
    if (rc != CURLE_OK && !transfer.errorPageCut) {
        QString msg = QString::fromUtf8(Curl().easy_strerror(rc));
        const QString detail = QString::fromUtf8(errorBuffer).trimmed();
        // A stall abort comes back as an abort by callback; the timeout text replaces it. Example:
        // StallSeconds 60 gives curl's timeout text followed by ": no data transferred for 60 s".
        if (transfer.stalled)
            msg = QString::fromUtf8(Curl().easy_strerror(CURLE_OPERATION_TIMEDOUT)) +
                  QStringLiteral(": no data transferred for %1 s").arg(m_timeouts.StallSeconds);
        else if (transfer.writeFailed)
            msg = QStringLiteral("Odpověď nelze uložit: ") + data.errorString();
        else if (!detail.isEmpty() && detail != msg)
            msg += QStringLiteral(": ") + detail;
        SetLastErrorMsg(msg);
        return false;
    }
    long code = 0;
    Curl().easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    m_status = int(code);
    // A request the server refused as such was not carried out.
    if (m_status >= 400 && m_status < 500)
        m_mohloDojit = false;
    if (m_status != 200) {
        // The server's reason phrase comes first, then the table below, then the bare number: an
        // unknown 599 without a phrase gives "599".
        SetLastErrorMsg(m_reason.isEmpty() ? HttpStatusText(m_status) : m_reason);
        if (LastErrorMsg().isEmpty())
            SetLastErrorMsg(QString::number(m_status));
        return false;
    }
    // Sequential devices cannot seek; the caller reads them as they are.
    if (!data.isSequential())
        data.seek(0);
    return true;
}

void TCommonHttp::AbortTransfer()
{
    // Atomic, so it can be set from another thread without a lock.
    m_abort = true;
}

qint64 TCommonHttp::GetTotalSize() const
{
    return m_total.load();
}

qint64 TCommonHttp::GetDownloadedSize() const
{
    return m_done.load();
}

void TCommonHttp::SetLastErrorMsg(const QString& msg)
{
    fLastErrorMsg = msg;
}

QString TCommonHttp::GetLastErrorMsg() const
{
    return fLastErrorMsg;
}

void TCommonHttp::SetLastUrl(const QString& url)
{
    fLastUrl = url;
}

bool TCommonHttp::DoProgress()
{
    // Runs on the sending thread from OnProgress; a handler that never sets abort leaves it false.
    bool abort = false;
    if (fOnProgress)
        fOnProgress(*this, TotalSize(), DownloadedSize(), abort);
    return abort;
}

void TCommonHttp::SetDefaultTimeouts(const THttpTimeouts& t)
{
    // Affects only objects created afterwards.
    QMutexLocker lock(&g_defaultsMutex);
    g_defaultTimeouts = t;
}

THttpTimeouts TCommonHttp::DefaultTimeouts()
{
    QMutexLocker lock(&g_defaultsMutex);
    return g_defaultTimeouts;
}

void TCommonHttp::SetDefaultCaBundle(const QString& pemFile)
{
    QMutexLocker lock(&g_defaultsMutex);
    g_defaultCaBundle = pemFile;
}

QString TCommonHttp::DefaultCaBundle()
{
    QMutexLocker lock(&g_defaultsMutex);
    return g_defaultCaBundle;
}

void TCommonHttp::SetAllowPlainHttpForTests(bool allow)
{
    // Atomic, so the setting can be read from any thread without the mutex.
    g_allowPlainHttp = allow;
}

bool TCommonHttp::AllowPlainHttpForTests()
{
    return g_allowPlainHttp.load();
}

QString TCommonHttp::InsecureAddressError(const QString& url)
{
    const QUrl parsed(url.trimmed());
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && AllowPlainHttpForTests()))
        return {};
    // Shown and logged, so whatever credentials an address might carry stay out.
    const QString shown = parsed.isValid() ? parsed.toString(QUrl::RemoveUserInfo) : url.trimmed();
    if (shown.isEmpty())
        return QStringLiteral("Adresa serveru není zadána");
    return QStringLiteral("Adresa serveru %1 nepoužívá zabezpečené spojení (https). Přihlašovací údaje "
                          "se po nezabezpečeném spojení neposílají; opravte adresu na https://")
        .arg(shown);
}

// The fallback when the status line carries no reason phrase, as with "HTTP/2 200".
QString HttpStatusText(int status)
{
    switch (status) {
    case 100:
        return QStringLiteral("Continue");
    case 200:
        return QStringLiteral("OK");
    case 201:
        return QStringLiteral("Created");
    case 202:
        return QStringLiteral("Accepted");
    case 204:
        return QStringLiteral("No Content");
    case 206:
        return QStringLiteral("Partial Content");
    case 301:
        return QStringLiteral("Moved Permanently");
    case 302:
        return QStringLiteral("Found");
    case 303:
        return QStringLiteral("See Other");
    case 304:
        return QStringLiteral("Not Modified");
    case 307:
        return QStringLiteral("Temporary Redirect");
    case 308:
        return QStringLiteral("Permanent Redirect");
    case 400:
        return QStringLiteral("Bad Request");
    case 401:
        return QStringLiteral("Unauthorized");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Not Found");
    case 405:
        return QStringLiteral("Method Not Allowed");
    case 407:
        return QStringLiteral("Proxy Authentication Required");
    case 408:
        return QStringLiteral("Request Timeout");
    case 409:
        return QStringLiteral("Conflict");
    case 410:
        return QStringLiteral("Gone");
    case 413:
        return QStringLiteral("Payload Too Large");
    case 415:
        return QStringLiteral("Unsupported Media Type");
    case 429:
        return QStringLiteral("Too Many Requests");
    case 500:
        return QStringLiteral("Internal Server Error");
    case 501:
        return QStringLiteral("Not Implemented");
    case 502:
        return QStringLiteral("Bad Gateway");
    case 503:
        return QStringLiteral("Service Unavailable");
    case 504:
        return QStringLiteral("Gateway Timeout");
    default:
        return {};
    }
}
