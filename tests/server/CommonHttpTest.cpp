// The HTTP client against the stand-in server: TLS policy, status handling,
// time-outs, proxy, form parts and abort.
#include "server/CommonHttp.h"
#include "tests/db/DbFixture.h"
#include "tests/server/support/StandinProcess.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using kres::test::StandinTest;
using kres::test::TStandinProcess;

namespace {

// Short limits are passed to SetTimeouts for every client here, so the stalled requests end within
// the 5000 ms bounds the tests check.
constexpr THttpTimeouts kShort{2, 2, 1};

// A request object that trusts the test CA and gives up quickly.
std::unique_ptr<TCommonHttp> Client(bool trustTestCa = true)
{
    auto http = std::make_unique<TCommonHttp>();
    http->SetTimeouts(kShort);
    if (trustTestCa)
        http->SetCaBundle(TStandinProcess::CaFile());
    // CreateMime is called last so each client has a form ready for SetMime. Without it SetMime
    // returns false, as FieldsNeedAForm shows.
    http->CreateMime();
    return http;
}

// Plain http for the stand-in's plain port or a plain proxy target, within one scope.
struct TPlainHttpAllowed
{
    // The switch is set through a static call, so the destructor resets it even when an ASSERT
    // returns early from the test.
    TPlainHttpAllowed() { TCommonHttp::SetAllowPlainHttpForTests(true); }
    ~TPlainHttpAllowed() { TCommonHttp::SetAllowPlainHttpForTests(false); }
};

// Sends the URL-list request: the form field type set to 1, posted with hmPOST. The answer goes
// into data.
bool UrlListRequest(TCommonHttp& http, const QString& url, QByteArray& data)
{
    http.SetMime(QStringLiteral("type"), QStringLiteral("1"));
    return http.DownloadPage(url, data, hmPOST);
}

// Negotiates with an OpenSSL client limited to TLS 1.1; the protocol name or empty.
QString HandshakeTls11(int port)
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    // Security level 0, in both the context and the cipher string, lets OpenSSL offer the old
    // protocol and ciphers its defaults reject.
    SSL_CTX_set_security_level(ctx, 0);
    SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0");
    // With the minimum and maximum both pinned to TLS 1.1, the handshake succeeds only if the
    // server accepts that version.
    SSL_CTX_set_min_proto_version(ctx, TLS1_1_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_1_VERSION);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QString protocol;
    // protocol stays empty if either the TCP connect or the TLS handshake fails.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_connect(ssl) == 1)
            protocol = QString::fromLatin1(SSL_get_version(ssl));
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    ::close(fd);
    SSL_CTX_free(ctx);
    // Clears the OpenSSL error queue, so a failed handshake here leaves no error for later OpenSSL
    // calls in the process to pick up.
    ERR_clear_error();
    return protocol;
}

} // namespace

// DownloadPage must leave the QBuffer at position 0, so the caller can read the answer without
// seeking. LastUrl must repeat the address requested.
TEST_F(StandinTest, HttpsAnswerIsReturnedFromItsStart)
{
    auto http = Client();
    QBuffer data;
    data.open(QIODevice::ReadWrite);
    http->SetMime(QStringLiteral("type"), QStringLiteral("1"));
    ASSERT_TRUE(http->DownloadPage(standin.UrlList(), data, hmPOST)) << http->LastErrorMsg().toStdString();
    EXPECT_EQ(http->LastStatus(), 200);
    EXPECT_EQ(data.pos(), 0);
    EXPECT_TRUE(data.data().contains("<url nazev=\"web\">" + standin.HttpsBase().toUtf8() + "</url>"));
    EXPECT_TRUE(http->LastErrorMsg().isEmpty());
    EXPECT_EQ(http->LastUrl(), standin.UrlList());
}

// Without the test CA the TLS check fails before any request is sent: the status stays 0 and the
// server logs nothing.
TEST_F(StandinTest, CertificateOfUnknownCaIsRefused)
{
    auto http = Client(false);
    QByteArray data;
    EXPECT_FALSE(UrlListRequest(*http, standin.UrlList(), data));
    EXPECT_TRUE(http->LastErrorMsg().contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
        << http->LastErrorMsg().toStdString();
    EXPECT_EQ(http->LastStatus(), 0);
    EXPECT_TRUE(standin.Requests().isEmpty());
}

// A separate server is started with a certificate from the trusted CA but for another name, so
// only the host-name check can refuse it.
TEST(CommonHttpTls, CertificateForAnotherNameIsRefused)
{
    // Signed by the trusted test CA, but for a name other than 127.0.0.1.
    const QString tls = QFileInfo(TStandinProcess::CaFile()).absolutePath();
    TStandinProcess other;
    ASSERT_TRUE(other.Start({QStringLiteral("--cert"), tls + QStringLiteral("/other-name.pem"),
                             QStringLiteral("--key"), tls + QStringLiteral("/other-name.key")}))
        << other.Output().toStdString();
    auto http = Client();
    QByteArray data;
    EXPECT_FALSE(UrlListRequest(*http, other.UrlList(), data));
    EXPECT_TRUE(http->LastErrorMsg().contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
        << http->LastErrorMsg().toStdString();
    EXPECT_TRUE(other.Requests().isEmpty());
}

// A bundle path that does not exist must fail the request, and the error must name the file.
TEST_F(StandinTest, UnreadableCaBundleFailsInsteadOfTrustingLess)
{
    QTemporaryDir dir;
    auto http = Client();
    http->SetCaBundle(dir.filePath(QStringLiteral("none.pem")));
    QByteArray data;
    EXPECT_FALSE(UrlListRequest(*http, standin.UrlList(), data));
    EXPECT_TRUE(http->LastErrorMsg().contains(QStringLiteral("none.pem")));
}

TEST(CommonHttpTls, ServerOfferingOnlyTls11IsRefused)
{
    TStandinProcess tls11;
    ASSERT_TRUE(tls11.Start({QStringLiteral("--tls11-only")})) << tls11.Output().toStdString();
    // The server really speaks TLS 1.1 to a client that accepts it ...
    EXPECT_EQ(HandshakeTls11(tls11.HttpsPort()), QStringLiteral("TLSv1.1"));
    // ... and ours does not.
    auto http = Client();
    QByteArray data;
    // Our client refuses that same server, and the server logs no request.
    EXPECT_FALSE(UrlListRequest(*http, tls11.UrlList(), data));
    EXPECT_TRUE(http->LastErrorMsg().contains(QStringLiteral("SSL"), Qt::CaseInsensitive))
        << http->LastErrorMsg().toStdString();
    EXPECT_TRUE(tls11.Requests().isEmpty());
}

// For each status, the reason phrase becomes the error text and LastStatus keeps the code. The
// error page body is not written into the caller's buffer.
TEST_F(StandinTest, StatusOtherThan200FailsWithItsReasonPhrase)
{
    const struct
    {
        int status;
        const char* text;
    } cases[] = {
        {302, "Found"}, {404, "Not Found"}, {500, "Internal Server Error"}, {503, "Service Unavailable"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        ASSERT_TRUE(standin.SetRule(QStringLiteral("urllist"), {{QStringLiteral("status"), c.status}}));
        auto http = Client();
        QBuffer data;
        data.open(QIODevice::ReadWrite);
        http->SetMime(QStringLiteral("type"), QStringLiteral("1"));
        EXPECT_FALSE(http->DownloadPage(standin.UrlList(), data, hmPOST));
        EXPECT_EQ(http->LastErrorMsg(), QString::fromLatin1(c.text));
        EXPECT_EQ(http->LastStatus(), c.status);
        EXPECT_TRUE(data.data().isEmpty()) << "an error page must not reach the caller's buffer";
    }
    // An address the server does not know.
    auto http = Client();
    QByteArray data;
    // A path the server has no handler for answers 404.
    EXPECT_FALSE(UrlListRequest(*http, standin.HttpsBase() + QStringLiteral("nic"), data));
    EXPECT_EQ(http->LastErrorMsg(), QStringLiteral("Not Found"));
}

// A connection closed without an answer fails with some error text and leaves data empty.
TEST_F(StandinTest, DroppedConnectionIsAnError)
{
    ASSERT_TRUE(standin.SetRule(QStringLiteral("urllist"), {{QStringLiteral("drop"), true}}));
    auto http = Client();
    QByteArray data;
    EXPECT_FALSE(UrlListRequest(*http, standin.UrlList(), data));
    EXPECT_FALSE(http->LastErrorMsg().isEmpty());
    EXPECT_TRUE(data.isEmpty());
}

// A 600 ms delay stays within the client's limits. The second rule delays 60000 ms, and that
// request must time out in under 5000 ms.
TEST_F(StandinTest, SlowAnswerWithinLimitsSucceedsAndStalledOneTimesOut)
{
    ASSERT_TRUE(standin.SetRule(QStringLiteral("urllist"),
                                {{QStringLiteral("delay_ms"), 600}, {QStringLiteral("times"), 1}}));
    auto http = Client();
    QByteArray data;
    EXPECT_TRUE(UrlListRequest(*http, standin.UrlList(), data)) << http->LastErrorMsg().toStdString();

    ASSERT_TRUE(standin.SetRule(QStringLiteral("urllist"), {{QStringLiteral("delay_ms"), 60000}}));
    auto stalled = Client();
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(UrlListRequest(*stalled, standin.UrlList(), data));
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_TRUE(stalled->LastErrorMsg().contains(QStringLiteral("Timeout"), Qt::CaseInsensitive))
        << stalled->LastErrorMsg().toStdString();
}

TEST(CommonHttpTimeouts, PeerThatNeverAnswersEndsInAnError)
{
    // A listening socket nobody serves: the TCP handshake completes in the
    // kernel, the TLS or HTTP exchange never does.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 16), 0);
    socklen_t len = sizeof addr;
    // The zeroed address has port 0, so the system picks a free port, which getsockname reads
    // back.
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);

    // Plain http is allowed here so the http case reaches the socket instead of being refused for
    // its scheme.
    const TPlainHttpAllowed plain;
    // Both schemes must end in a time-out within 5000 ms, because nothing ever reads from the
    // accepted connection.
    for (const char* scheme : {"https", "http"}) {
        SCOPED_TRACE(scheme);
        auto http = Client();
        QByteArray data;
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(UrlListRequest(
            *http, QStringLiteral("%1://127.0.0.1:%2/urlseznam").arg(QLatin1String(scheme)).arg(port), data));
        EXPECT_LT(t.elapsed(), 5000);
        EXPECT_TRUE(http->LastErrorMsg().contains(QStringLiteral("time"), Qt::CaseInsensitive))
            << http->LastErrorMsg().toStdString();
    }
    ::close(fd);
}

// Text fields with non-ASCII values and one file part go in one form. The server log must show the
// decoded text, the file name with its diacritics, and the 10-byte size of <zasilka/>.
TEST_F(StandinTest, FormCarriesTextAndFileParts)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("dávka.xml"));
    ASSERT_TRUE(kres::test::WriteFile(file, "<zasilka/>"));
    auto http = Client();
    http->SetMime(QStringLiteral("user"), QStringLiteral("Žluťoučký kůň"));
    http->SetMime(QStringLiteral("passwd"), QStringLiteral("tajné"));
    ASSERT_TRUE(http->SetFileMime(QStringLiteral("soubor"), file));
    QByteArray data;
    ASSERT_TRUE(UrlListRequest(*http, standin.UrlList(), data)) << http->LastErrorMsg().toStdString();

    const QJsonArray log = standin.Requests(QStringLiteral("urllist"));
    ASSERT_EQ(log.size(), 1);
    const QJsonObject entry = log.at(0).toObject();
    const QJsonObject fields = entry.value(QStringLiteral("fields")).toObject();
    EXPECT_EQ(fields.value(QStringLiteral("type")).toString(), QStringLiteral("1"));
    EXPECT_EQ(fields.value(QStringLiteral("user")).toString(), QStringLiteral("Žluťoučký kůň"));
    // The password field is only checked for presence.
    EXPECT_TRUE(fields.contains(QStringLiteral("passwd")));
    const QJsonObject part =
        entry.value(QStringLiteral("files")).toObject().value(QStringLiteral("soubor")).toObject();
    EXPECT_EQ(part.value(QStringLiteral("file_name")).toString(), QStringLiteral("dávka.xml"));
    EXPECT_EQ(part.value(QStringLiteral("size")).toInt(), 10);
}

TEST_F(StandinTest, PartsCarryTheirOwnContentTypeAndErrorPagesStayApart)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("balicek.bin"));
    // The file is named .bin, so a content type guessed from the name could not be
    // application/zip.
    ASSERT_TRUE(kres::test::WriteFile(zip, QByteArray("PK\x03\x04", 4) + QByteArray(20, 'z')));
    const QString url = standin.HttpsBase() + QStringLiteral("diagnostika");
    // Each call builds a fresh client with basic auth, a JSON text part and a file part with an
    // explicit type. It returns success, status and error body. No method is passed to
    // DownloadPage here.
    auto send = [&](const QString& password, QByteArray& data) {
        auto http = Client();
        http->SetBasicAuth(QStringLiteral("demo"), password);
        http->SetMime(QStringLiteral("meta"), QStringLiteral("{\"a\": 1}"), "application/json");
        http->SetFileMime(QStringLiteral("file"), zip, "application/zip");
        const bool ok = http->DownloadPage(url, data);
        return std::make_tuple(ok, http->LastStatus(), http->LastErrorBody());
    };
    QByteArray data;
    const auto [ok, status, errorBody] = send(QStringLiteral("demo"), data);
    ASSERT_TRUE(ok) << status;
    EXPECT_TRUE(errorBody.isEmpty());
    EXPECT_TRUE(data.contains("\"uploadId\""));
    const QJsonObject entry = standin.Requests(QStringLiteral("diagnostics")).at(0).toObject();
    // The server log reports the type each part was sent with.
    EXPECT_EQ(entry["field_types"]["meta"].toString(), QStringLiteral("application/json"));
    EXPECT_EQ(entry["files"]["file"]["content_type"].toString(), QStringLiteral("application/zip"))
        << "given, not guessed from the name";

    // A refusal: its body is kept apart from the caller's data.
    QByteArray refused;
    // The wrong password gets 401. data stays empty, and the refusal body is available only
    // through LastErrorBody.
    const auto [ok2, status2, errorBody2] = send(QStringLiteral("spatne"), refused);
    EXPECT_FALSE(ok2);
    EXPECT_EQ(status2, 401);
    EXPECT_TRUE(refused.isEmpty());
    EXPECT_TRUE(errorBody2.contains("\"ok\":false")) << errorBody2.toStdString();
}

TEST_F(StandinTest, GetAndHeadReachTheServer)
{
    auto http = Client();
    QByteArray data;
    const QString news = standin.HttpsBase() + QStringLiteral("aktuality?pocet=5&kodovani=utf-8");
    ASSERT_TRUE(http->DownloadPage(news, data, hmGET)) << http->LastErrorMsg().toStdString();
    EXPECT_TRUE(data.contains("<stav>ok</stav>"));
    // The Content-Length of the GET must match the number of bytes received.
    const QByteArray length = http->ResponseHeader("Content-Length");
    EXPECT_EQ(length.toInt(), data.size());

    // HEAD returns no body but the same length header. It is looked up in lower case here, so
    // ResponseHeader must match names regardless of case.
    ASSERT_TRUE(http->DownloadPage(news, data, hmHEAD)) << http->LastErrorMsg().toStdString();
    EXPECT_TRUE(data.isEmpty());
    EXPECT_EQ(http->ResponseHeader("content-length"), length);
    const QJsonArray log = standin.Requests(QStringLiteral("news"));
    ASSERT_EQ(log.size(), 2);
    // Both requests reach the server, and the second is logged with method HEAD.
    EXPECT_EQ(log.at(1).toObject().value(QStringLiteral("method")).toString(), QStringLiteral("HEAD"));
}

// The handler sets abort on its first call. The server delays 1500 ms, so ending before 1400 ms
// shows the abort is honoured while waiting, not after the answer arrives.
TEST_F(StandinTest, ProgressHandlerCanAbortTheTransfer)
{
    ASSERT_TRUE(standin.SetRule(QStringLiteral("urllist"), {{QStringLiteral("delay_ms"), 1500}}));
    auto http = Client();
    int calls = 0;
    http->SetOnProgress([&](TCommonHttp&, qint64, qint64, bool& abort) {
        ++calls;
        abort = true;
    });
    QByteArray data;
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(UrlListRequest(*http, standin.UrlList(), data));
    EXPECT_GE(calls, 1);
    EXPECT_LT(t.elapsed(), 1400);
    EXPECT_TRUE(http->LastErrorMsg().contains(QStringLiteral("abort"), Qt::CaseInsensitive))
        << http->LastErrorMsg().toStdString();
}

TEST_F(StandinTest, ProxyWithCredentials)
{
    const TPlainHttpAllowed plain;
    ASSERT_TRUE(standin.SetProxyCredentials(QStringLiteral("proxyuser"), QStringLiteral("pr0xy:heslo")));
    // The stand-in serves absolute-form requests as a proxy for a name that
    // does not resolve, so only the proxy can have answered.
    const QString url = QStringLiteral("http://operator.invalid/urlseznam");
    // The proxy is this server's plain HTTP port, which also answers absolute-form requests.
    const quint16 port = quint16(standin.HttpPort());

    auto good = Client();
    good->SetOptions(QStringLiteral("127.0.0.1"), QStringLiteral("proxyuser"), QStringLiteral("pr0xy:heslo"),
                     1, port);
    QByteArray data;
    ASSERT_TRUE(UrlListRequest(*good, url, data)) << good->LastErrorMsg().toStdString();
    EXPECT_TRUE(data.contains("<url nazev=\"web\">http://operator.invalid/</url>"));

    auto wrong = Client();
    wrong->SetOptions(QStringLiteral("127.0.0.1"), QStringLiteral("proxyuser"), QStringLiteral("spatne"), 1,
                      port);
    EXPECT_FALSE(UrlListRequest(*wrong, url, data));
    // A wrong proxy password fails with the 407 reason phrase.
    EXPECT_EQ(wrong->LastErrorMsg(), QStringLiteral("Proxy Authentication Required"));

    // Use = 0 empties the proxy: the name then cannot be resolved at all.
    auto none = Client();
    none->SetOptions(QStringLiteral("127.0.0.1"), QStringLiteral("proxyuser"), QStringLiteral("pr0xy:heslo"),
                     1, port);
    none->SetOptions(QStringLiteral("127.0.0.1"), QString(), QString(), 0, port);
    EXPECT_EQ(none->DefaultHttp(), TProxySettings{});
    // Without a proxy the .invalid name cannot resolve. The request fails, and the error must not
    // be a proxy-authentication one.
    EXPECT_FALSE(UrlListRequest(*none, url, data));
    EXPECT_FALSE(none->LastErrorMsg().contains(QStringLiteral("Proxy Authentication")));
}

// SetMime and SetFileMime need a form made by CreateMime, and a missing file is refused.
// ClearMime(false) removes the form, so a POST then fails with a message. ClearMime(true) leaves a
// form in place.
TEST(CommonHttpForm, FieldsNeedAForm)
{
    TCommonHttp http;
    EXPECT_FALSE(http.SetMime(QStringLiteral("type"), QStringLiteral("1")));
    http.CreateMime();
    EXPECT_TRUE(http.SetMime(QStringLiteral("type"), QStringLiteral("1")));
    EXPECT_FALSE(http.SetFileMime(QStringLiteral("soubor"), QStringLiteral("/nonexistent/file.xml")));
    http.ClearMime(false);
    EXPECT_FALSE(http.HasMime());
    EXPECT_FALSE(http.SetMime(QStringLiteral("type"), QStringLiteral("1")));
    QByteArray data;
    EXPECT_FALSE(http.DownloadPage(QStringLiteral("https://127.0.0.1:9/"), data, hmPOST));
    EXPECT_FALSE(http.LastErrorMsg().isEmpty());
    http.ClearMime(true);
    EXPECT_TRUE(http.HasMime());
    EXPECT_EQ(http.PrepareLifetime(), 60);
}

// The tracking answer must hold a parcel with the queried id. Its first child is attributes,
// containing ulozniDoba, and there are at least two states, the first with a date. An id that is
// not a parcel number still succeeds, with no parcel element.
TEST_F(StandinTest, ParcelHistoryAnswersInTheTrackingShape)
{
    auto http = Client();
    QByteArray data;
    const QString base =
        standin.HttpsBase() + QStringLiteral("services/ParcelHistory/getDataAsXml?idParcel=");
    ASSERT_TRUE(http->DownloadPage(base + QStringLiteral("RR123456789CZ"), data, hmGET))
        << http->LastErrorMsg().toStdString();
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(data));
    const QDomElement parcel = doc.documentElement().firstChildElement(QStringLiteral("parcel"));
    EXPECT_EQ(parcel.attribute(QStringLiteral("id")), QStringLiteral("RR123456789CZ"));
    EXPECT_EQ(parcel.firstChildElement().tagName(), QStringLiteral("attributes"));
    EXPECT_FALSE(parcel.firstChildElement().firstChildElement(QStringLiteral("ulozniDoba")).isNull());
    const QDomElement states =
        doc.documentElement().elementsByTagName(QStringLiteral("states")).item(0).toElement();
    EXPECT_GE(states.childNodes().size(), 2);
    EXPECT_FALSE(states.firstChildElement().firstChildElement(QStringLiteral("date")).isNull());

    ASSERT_TRUE(http->DownloadPage(base + QStringLiteral("neni-cislo"), data, hmGET));
    ASSERT_TRUE(doc.setContent(data));
    EXPECT_TRUE(doc.documentElement().firstChildElement(QStringLiteral("parcel")).isNull());
}

TEST_F(StandinTest, ProxyOfTheSettingsRowOrThePlatformDefault)
{
    // The settings row names this stand-in; the platform default (http_proxy)
    // names another one. Each serves absolute-form requests as a proxy for a
    // name that does not resolve, so the request log tells which one was used.
    const TPlainHttpAllowed plain;
    TStandinProcess system;
    ASSERT_TRUE(system.Start()) << system.Output().toStdString();
    ASSERT_TRUE(standin.SetProxyCredentials(QStringLiteral("novak"), QStringLiteral("heslo")));
    kres::test::TempInstall install{QString()};
    TDataNastaveni& n = install.dm->dataNastaveni;
    const QString url = QStringLiteral("http://operator.invalid/urlseznam");
    // The previous http_proxy is saved so it can be put back after the cases. If it was empty, the
    // variable is unset instead.
    const QByteArray savedProxy = qgetenv("http_proxy");
    qputenv("http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(system.HttpPort()).toUtf8());
    struct Case
    {
        const char* name;
        quint8 use, ie;
        const char* host;
        bool viaSettings; // else through the platform default
    };
    // Only ProxyUse 1 with a host goes through the settings. An empty host, or ProxyUse 0, falls
    // back to the platform default. ProxyIE does not change the choice.
    const Case cases[] = {
        {"proxy of the settings", 1, 0, "127.0.0.1", true},
        {"the IE switch changes nothing here", 1, 1, "127.0.0.1", true},
        {"settings without a host", 1, 0, "", false},
        {"no proxy chosen", 0, 0, "127.0.0.1", false},
        {"no proxy chosen, IE switch on", 0, 1, "127.0.0.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both servers are reset for each case, so the request counts below belong to this case
        // alone. The credentials are set again after the reset.
        ASSERT_TRUE(system.Reset());
        ASSERT_TRUE(standin.Reset());
        ASSERT_TRUE(standin.SetProxyCredentials(QStringLiteral("novak"), QStringLiteral("heslo")));
        n.ProxyUse = c.use;
        n.ProxyIE = c.ie;
        n.ProxyName = QLatin1String(c.host);
        n.ProxyPort = quint16(standin.HttpPort());
        n.ProxyUser = c.viaSettings ? QStringLiteral("novak") : QString();
        n.ProxyPass = c.viaSettings ? QStringLiteral("heslo") : QString();
        auto http = Client();
        http->SetOptions(*install.dm);
        // DefaultHttp carries the settings host only when ProxyUse is 1. With an empty host that
        // is an empty string as well.
        EXPECT_EQ(http->DefaultHttp().Host, c.use ? QLatin1String(c.host) : QString());
        QByteArray data;
        EXPECT_TRUE(UrlListRequest(*http, url, data)) << http->LastErrorMsg().toStdString();
        // Exactly one of the two servers logs the request, and which one tells the path taken.
        EXPECT_EQ(standin.Requests(QStringLiteral("urllist")).size(), c.viaSettings ? 1 : 0);
        EXPECT_EQ(system.Requests(QStringLiteral("urllist")).size(), c.viaSettings ? 0 : 1);
    }
    if (savedProxy.isEmpty())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", savedProxy);
}

TEST_F(StandinTest, OnlyHttpsAddressesAreUsed)
{
    const QString plainUrl = standin.HttpBase() + QStringLiteral("urlseznam");
    const QString host = QStringLiteral("127.0.0.1:%1").arg(standin.HttpPort());
    const struct
    {
        const char* name;
        QString url;
        QString shown; // the address as the error names it
    } cases[] = {
        {"plain http", plainUrl, plainUrl},
        {"upper-case scheme", QStringLiteral("HTTP://") + host + QStringLiteral("/urlseznam"),
         QStringLiteral("http://") + host + QStringLiteral("/urlseznam")},
        {"no scheme", host + QStringLiteral("/urlseznam"), host + QStringLiteral("/urlseznam")},
        {"other scheme", QStringLiteral("ftp://") + host + QStringLiteral("/"),
         QStringLiteral("ftp://") + host + QStringLiteral("/")},
        {"credentials in the address stay out of the text",
         QStringLiteral("http://jan:tajne@") + host + QStringLiteral("/urlseznam"), plainUrl},
    };
    // Each address is refused before anything is sent. The error names it with a lower-case scheme
    // and without user and password, mentions https, and never contains the password.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto http = Client();
        QByteArray data;
        EXPECT_FALSE(UrlListRequest(*http, c.url, data));
        const QString error = http->LastErrorMsg();
        EXPECT_TRUE(error.contains(c.shown) && error.contains(QStringLiteral("https")))
            << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("tajne")));
    }
    EXPECT_TRUE(standin.Requests().isEmpty()) << "nothing was sent";

    // Once plain http is allowed, the same address succeeds, so the refusals above came only from
    // the scheme rule.
    const TPlainHttpAllowed plain;
    auto http = Client();
    QByteArray data;
    EXPECT_TRUE(UrlListRequest(*http, plainUrl, data)) << http->LastErrorMsg().toStdString();
}

TEST_F(StandinTest, AnswerAboveItsLimitFailsTheRequest)
{
    const QString news = standin.HttpsBase() + QStringLiteral("aktuality?pocet=5&kodovani=utf-8");
    {
        auto http = Client();
        http->SetMaxAnswerSize(100);
        QByteArray data;
        EXPECT_FALSE(http->DownloadPage(news, data, hmGET));
        // A 100-byte limit fails the GET with the size message and leaves data empty.
        EXPECT_TRUE(http->LastErrorMsg().startsWith(QStringLiteral("Odpověď serveru je větší")))
            << http->LastErrorMsg().toStdString();
        EXPECT_TRUE(data.isEmpty());
        // A HEAD answer only announces a size.
        EXPECT_TRUE(http->DownloadPage(news, data, hmHEAD)) << http->LastErrorMsg().toStdString();
        EXPECT_GT(http->ResponseHeader("content-length").toLongLong(), 100);
    }
    {
        // A long error page still fails with its status.
        ASSERT_TRUE(standin.SetRule(QStringLiteral("urllist"),
                                    {{QStringLiteral("status"), 500},
                                     {QStringLiteral("body"), QString(500, QLatin1Char('e'))},
                                     {QStringLiteral("times"), 1}}));
        auto http = Client();
        http->SetMaxAnswerSize(100);
        QByteArray data;
        EXPECT_FALSE(UrlListRequest(*http, standin.UrlList(), data));
        // When an error page is longer than the limit, the reason phrase is still reported rather
        // than the size message.
        EXPECT_EQ(http->LastErrorMsg(), QStringLiteral("Internal Server Error"));
    }
    // A document of the default limit's size plus one byte; a file download may be larger.
    const qint64 limit = TCommonHttp::kDocumentAnswerLimit;
    ASSERT_TRUE(standin.SetRule(QStringLiteral("urllist"),
                                {{QStringLiteral("body"), QString(limit + 1, QLatin1Char('a'))},
                                 {QStringLiteral("content_type"), QStringLiteral("application/octet-stream")},
                                 {QStringLiteral("times"), 2}}));
    auto document = Client();
    // A new client starts at kDocumentAnswerLimit, so an answer one byte longer fails.
    EXPECT_EQ(document->MaxAnswerSize(), limit);
    QByteArray data;
    EXPECT_FALSE(UrlListRequest(*document, standin.UrlList(), data));
    EXPECT_TRUE(document->LastErrorMsg().startsWith(QStringLiteral("Odpověď serveru je větší")));
    auto file = Client();
    // Raising the limit to kFileAnswerLimit lets the same answer through whole, all limit + 1
    // bytes.
    file->SetMaxAnswerSize(TCommonHttp::kFileAnswerLimit);
    ASSERT_TRUE(UrlListRequest(*file, standin.UrlList(), data)) << file->LastErrorMsg().toStdString();
    EXPECT_EQ(data.size(), limit + 1);
}

TEST(CommonHttpLimits, AnswerWithoutAnnouncedLengthIsCutAtTheLimit)
{
    // A peer that sends a body of unannounced length until it closes.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    // The peer thread serves two connections, one for each limit below. Each answers 5000 bytes
    // with no Content-Length and then closes.
    std::thread peer([fd] {
        for (int i = 0; i < 2; ++i) {
            const int c = ::accept(fd, nullptr, nullptr);
            if (c < 0)
                return;
            char buf[4096];
            (void)::recv(c, buf, sizeof buf, 0);
            const QByteArray answer = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + QByteArray(5000, 'a');
            (void)::send(c, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
            ::close(c);
        }
    });
    const TPlainHttpAllowed plain;
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(ntohs(addr.sin_port));
    // With limit 1000 the body overflows, so the call fails and data stays empty. With 5000 the
    // whole body fits exactly, so a limit equal to the size succeeds.
    for (const qint64 limit : {qint64(1000), qint64(5000)}) {
        SCOPED_TRACE(limit);
        auto http = Client();
        http->SetMaxAnswerSize(limit);
        QByteArray data;
        EXPECT_EQ(http->DownloadPage(url, data, hmGET), limit >= 5000) << http->LastErrorMsg().toStdString();
        EXPECT_EQ(data.size(), limit >= 5000 ? 5000 : 0);
    }
    // join waits until the peer has served both connections, so the listening socket is closed
    // only afterwards.
    peer.join();
    ::close(fd);
}
