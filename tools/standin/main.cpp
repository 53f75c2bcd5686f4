// kres-standin: a stand-in for the postal operator's server, for tests and
// demonstrations. Serves HTTP and HTTPS on loopback; see README.md.
#include "tools/standin/Standin.h"

#include <httplib.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include <sys/prctl.h>

#ifndef KRES_STANDIN_TLS_DIR
// With no folder set by the build, the certificate and key options default to "/server.pem" and
// "/server.key".
#define KRES_STANDIN_TLS_DIR ""
#endif

namespace {

// Written only by OnSignal and polled by the wait loop in main; it is atomic so the flag set in
// the signal handler is seen by that loop.
std::atomic<bool> g_stop{false};

void OnSignal(int)
{
    g_stop = true;
}

// Items of a query or an URL-encoded form, decoded ("+" is a space).
QMultiMap<QString, QString> DecodeQuery(QString text)
{
    // QUrlQuery does not read "+" as a space, so each one becomes "%20" first: "a=b+c" decodes to
    // a = "b c". An encoded plus ("%2B") is left alone and still decodes to "+".
    text.replace(QLatin1Char('+'), QLatin1String("%20"));
    QMultiMap<QString, QString> out;
    // A multimap keeps repeated names, so "x=1&x=2" yields both values.
    for (const auto& [name, value] : QUrlQuery(text).queryItems(QUrl::FullyDecoded))
        out.insert(name, value);
    return out;
}

bool IsLoopback(const std::string& addr)
{
    return addr.rfind("127.", 0) == 0 || addr == "::1" || addr == "::ffff:127.0.0.1";
}

standin::TRequest Convert(const httplib::Request& req, bool tls, bool& proxied)
{
    standin::TRequest r;
    r.method = QString::fromStdString(req.method);
    r.tls = tls;
    for (const auto& [name, value] : req.headers)
        r.headers.insert(QByteArray::fromStdString(name).toLower(), QByteArray::fromStdString(value));

    // The target is the raw request line with its query; the path is the fallback when it is
    // empty.
    const QString target = QString::fromStdString(req.target.empty() ? req.path : req.target);
    proxied = target.startsWith(QLatin1String("http://")) || target.startsWith(QLatin1String("https://"));
    if (proxied) {
        // A proxy request: the origin of the absolute address stays the base,
        // so every following request goes through the proxy too.
        const QUrl u(target);
        r.path = u.path().isEmpty() ? QStringLiteral("/") : u.path();
        r.baseUrl = u.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString() + QLatin1Char('/');
    } else {
        r.path = QString::fromStdString(req.path);
        const QString scheme = tls ? QStringLiteral("https://") : QStringLiteral("http://");
        QString host = QString::fromLatin1(r.headers.value("host"));
        // Without a Host header, the base uses the local address and port the connection arrived
        // on.
        if (host.isEmpty())
            host =
                QString::fromStdString(req.local_addr) + QLatin1Char(':') + QString::number(req.local_port);
        r.baseUrl = scheme + host + QLatin1Char('/');
    }
    // The query comes from the address only: the library mixes the items of
    // an URL-encoded body into the same list.
    const qsizetype mark = target.indexOf(QLatin1Char('?'));
    if (mark >= 0)
        r.query = DecodeQuery(target.mid(mark + 1));
    // rfind at position 0 is a prefix test, so "application/x-www-form-urlencoded; charset=utf-8"
    // counts as well.
    if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
        const auto items = DecodeQuery(QString::fromStdString(req.body));
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            r.fields.insert(it.key(), it.value());
    }
    for (const auto& [name, part] : req.files) {
        const QString key = QString::fromStdString(name);
        // Multipart parts without a file name become text fields, and their content type is kept
        // only when the part sent one.
        if (part.filename.empty()) {
            r.fields.insert(key, QString::fromStdString(part.content));
            if (!part.content_type.empty())
                r.fieldTypes.insert(key, QByteArray::fromStdString(part.content_type));
        } else
            r.files.insert(key, {QString::fromStdString(part.filename),
                                 QByteArray::fromStdString(part.content_type),
                                 QByteArray::fromStdString(part.content)});
    }
    // A multipart body stays empty because its parts are already in fields and files; an
    // URL-encoded body is kept raw as well as decoded into fields.
    if (!req.is_multipart_form_data())
        r.body = QByteArray::fromStdString(req.body);
    return r;
}

void Respond(standin::TServer& server, const httplib::Request& req, httplib::Response& res, bool tls)
{
    bool proxied = false;
    const standin::TRequest r = Convert(req, tls, proxied);
    standin::TOutcome out;
    // Control paths are checked before the proxy credentials, so a control request never gets 407:
    // proxied or non-loopback callers get 403 instead.
    if (r.path.startsWith(QLatin1String("/_control/"))) {
        out.answer =
            proxied || !IsLoopback(req.remote_addr) ? standin::TAnswer::Status(403) : server.Control(r);
    } else if (proxied && !server.ProxyAuthorized(r.header("proxy-authorization"))) {
        out.answer = standin::TAnswer::Status(407);
        out.answer.headers.append(
            qMakePair(QByteArray("Proxy-Authenticate"), QByteArray("Basic realm=\"kres-standin\"")));
    } else {
        out = server.Handle(r);
    }

    res.status = out.answer.status;
    for (const auto& [name, value] : out.answer.headers)
        res.set_header(name.toStdString(), value.toStdString());
    const std::string type = out.answer.contentType.toStdString();
    if (out.drop) {
        // Announce the whole answer, send half of it and close the connection.
        auto body = std::make_shared<std::string>(out.answer.body.toStdString());
        // The length announced is 64 bytes more than the body, so even an empty body leaves the
        // client short. With a 100-byte body, 164 bytes are announced, 50 are sent, and returning
        // false ends the answer there.
        const size_t announced = body->size() + 64;
        res.set_content_provider(announced, type, [body](size_t, size_t, httplib::DataSink& sink) {
            if (!body->empty())
                sink.write(body->data(), body->size() / 2);
            return false;
        });
        return;
    }
    // A HEAD answer carries no body, so it skips the throttling and goes through set_content
    // below.
    if (out.bytesPerSecond > 0 && req.method != "HEAD") {
        // A slow line: a tenth of the rate every 100 ms.
        auto body = std::make_shared<std::string>(out.answer.body.toStdString());
        // At 2000 bytes per second each call writes 200 bytes; the slice is never less than one
        // byte.
        const size_t slice = std::max<size_t>(1, size_t(out.bytesPerSecond / 10));
        res.set_content_provider(body->size(), type,
                                 [body, slice](size_t offset, size_t, httplib::DataSink& sink) {
                                     // httplib calls the provider again at the advanced offset
                                     // until the announced length is sent; the last slice skips
                                     // the sleep, so the answer ends without an extra pause.
                                     const size_t n = std::min(slice, body->size() - offset);
                                     sink.write(body->data() + offset, n);
                                     if (offset + n < body->size())
                                         std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                     return true;
                                 });
        return;
    }
    res.set_content(out.answer.body.toStdString(), type);
}

void Serve(httplib::Server& http, standin::TServer& server, bool tls)
{
    auto handler = [&server, tls](const httplib::Request& req, httplib::Response& res) {
        Respond(server, req, res, tls);
    };
    // httplib also serves HEAD requests with the GET handlers, which is why Respond checks for
    // HEAD.
    http.Get(".*", handler);
    http.Post(".*", handler);
    http.Put(".*", handler);
    http.Delete(".*", handler);
    // As a usual web server: a kept connection serves 100 requests, not the
    // library's 5, and small writes go out at once (headers and body are two
    // writes; waiting for the client's delayed acknowledgement would add
    // 40 ms to every answer).
    http.set_keep_alive_max_count(100);
    // Set on both servers through Serve, so HTTP and HTTPS behave alike.
    http.set_tcp_nodelay(true);
}

// Returns false when the chain or key cannot be loaded or the key does not match the certificate;
// SSLServer is then invalid, which main checks with is_valid. Without tls11Only the minimum is TLS
// 1.2 and there is no maximum.
bool SetupTls(SSL_CTX& ctx, const std::string& cert, const std::string& key, bool tls11Only)
{
    if (SSL_CTX_use_certificate_chain_file(&ctx, cert.c_str()) != 1)
        return false;
    if (SSL_CTX_use_PrivateKey_file(&ctx, key.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(&ctx) != 1)
        return false;
    if (tls11Only) {
        // TLS 1.1 needs the legacy signature algorithms of security level 0.
        SSL_CTX_set_security_level(&ctx, 0);
        SSL_CTX_set_cipher_list(&ctx, "DEFAULT:@SECLEVEL=0");
        SSL_CTX_set_min_proto_version(&ctx, TLS1_1_VERSION);
        SSL_CTX_set_max_proto_version(&ctx, TLS1_1_VERSION);
    } else {
        SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kres-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Stand-in for the operator's server (tests and demonstrations)."));
    parser.addHelpOption();
    const QCommandLineOption hostOpt(QStringLiteral("host"), QStringLiteral("Address to listen on."),
                                     QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("HTTP port, 0 for a free one."),
                                     QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption tlsPortOpt(QStringLiteral("tls-port"),
                                        QStringLiteral("HTTPS port, 0 for a free one."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption dataOpt(
        QStringLiteral("data-dir"),
        QStringLiteral("Folder for received files and the item store (default: a temporary folder)."),
        QStringLiteral("folder"));
    const QCommandLineOption accountsOpt(
        QStringLiteral("accounts"), QStringLiteral("JSON file with accounts (default: built-in accounts)."),
        QStringLiteral("file"));
    const QCommandLineOption certOpt(
        QStringLiteral("cert"), QStringLiteral("Server certificate chain (PEM)."), QStringLiteral("file"),
        QStringLiteral(KRES_STANDIN_TLS_DIR "/server.pem"));
    const QCommandLineOption keyOpt(QStringLiteral("key"), QStringLiteral("Server private key (PEM)."),
                                    QStringLiteral("file"),
                                    QStringLiteral(KRES_STANDIN_TLS_DIR "/server.key"));
    const QCommandLineOption tls11Opt(QStringLiteral("tls11-only"),
                                      QStringLiteral("Offer nothing but TLS 1.1 on the HTTPS port."));
    const QCommandLineOption updateOpt(
        QStringLiteral("update-dir"),
        QStringLiteral("Folder of update packages kresvolin_<version>.zip; the newest is offered."),
        QStringLiteral("folder"));
    const QCommandLineOption parentOpt(QStringLiteral("exit-with-parent"),
                                       QStringLiteral("Stop when the starting process ends."));
    parser.addOptions({hostOpt, portOpt, tlsPortOpt, dataOpt, accountsOpt, certOpt, keyOpt, tls11Opt,
                       updateOpt, parentOpt});
    parser.process(app);

    // The kernel sends SIGTERM when the parent ends; OnSignal is installed only after both ports
    // are bound, so a parent ending before then terminates the process at once.
    if (parser.isSet(parentOpt))
        prctl(PR_SET_PDEATHSIG, SIGTERM);

    // Every setup failure exits with code 2; a stop by signal returns 0.
    QList<standin::TAccount> accounts = standin::BuiltInAccounts();
    if (parser.isSet(accountsOpt)) {
        QString error;
        if (!standin::LoadAccounts(parser.value(accountsOpt), accounts, error)) {
            std::fprintf(stderr, "kres-standin: %s\n", qPrintable(error));
            return 2;
        }
    }
    // The temporary folder is removed when main returns, so data kept there does not outlive the
    // run; it is created even when --data-dir is given.
    QTemporaryDir tempData;
    QString dataDir = parser.value(dataOpt);
    if (dataDir.isEmpty())
        dataDir = tempData.path();
    if (!QDir().mkpath(dataDir)) {
        std::fprintf(stderr, "kres-standin: cannot create %s\n", qPrintable(dataDir));
        return 2;
    }

    // The folder is made absolute so the store's location does not depend on the working
    // directory.
    standin::TServer server(accounts, QFileInfo(dataDir).absoluteFilePath());
    QString storeError;
    // The store loads before the routes are registered and before any port listens, so no request
    // can reach an unloaded store.
    if (!server.LoadStore(storeError)) {
        std::fprintf(stderr, "kres-standin: %s\n", qPrintable(storeError));
        return 2;
    }
    standin::RegisterOperatorApi(server);
    if (parser.isSet(updateOpt))
        server.SetUpdateFolder(QFileInfo(parser.value(updateOpt)).absoluteFilePath());

    const std::string host = parser.value(hostOpt).toStdString();
    const std::string cert = parser.value(certOpt).toStdString();
    const std::string key = parser.value(keyOpt).toStdString();
    const bool tls11 = parser.isSet(tls11Opt);

    httplib::Server http;
    // The callback receives cert, key and tls11 by reference; they are locals of main and stay
    // alive for the server's whole life.
    httplib::SSLServer https([&](SSL_CTX& ctx) { return SetupTls(ctx, cert, key, tls11); });
    if (!https.is_valid()) {
        std::fprintf(stderr, "kres-standin: cannot load the certificate %s or key %s\n", cert.c_str(),
                     key.c_str());
        return 2;
    }
    Serve(http, server, false);
    Serve(https, server, true);

    // Returns the port it listens on, or -1 for a non-numeric or out-of-range value or a failed
    // bind. For "--port 0", bind_to_any_port picks a free port, and that number appears in the
    // ready line.
    auto bind = [&](httplib::Server& s, const QCommandLineOption& opt) {
        bool ok = false;
        const int wanted = parser.value(opt).toInt(&ok);
        if (!ok || wanted < 0 || wanted > 65535)
            return -1;
        if (wanted == 0)
            return s.bind_to_any_port(host);
        return s.bind_to_port(host, wanted) ? wanted : -1;
    };
    const int httpPort = bind(http, portOpt);
    const int httpsPort = bind(https, tlsPortOpt);
    if (httpPort < 0 || httpsPort < 0) {
        std::fprintf(stderr, "kres-standin: cannot listen on %s (http %s, https %s)\n", host.c_str(),
                     qPrintable(parser.value(portOpt)), qPrintable(parser.value(tlsPortOpt)));
        return 2;
    }

    // The handlers are installed only after both ports are bound, just before the listening
    // threads start.
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    // Each listen_after_bind call blocks its thread until stop is called.
    std::thread httpThread([&] { http.listen_after_bind(); });
    std::thread httpsThread([&] { https.listen_after_bind(); });

    // The line tests and scripts wait for.
    std::printf("kres-standin ready http=%d https=%d\n", httpPort, httpsPort);
    std::fflush(stdout);

    // The signal handler only sets the flag, and the real stopping is done here. Shutdown comes
    // first so requests held in a rule's delay are cut short; then stop ends each listen call and
    // the joins wait for both threads.
    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server.Shutdown();
    http.stop();
    https.stop();
    httpThread.join();
    httpsThread.join();
    return 0;
}
