// Sending the basket: 200 small letters to the stand-in, which answers each
// after 20 ms, against the same 200 uploads by a plain libcurl loop (one
// handle, the same bodies) plus 200 x 20 ms, measured in the same run:
//   send_200_items   the run on its worker / (200 x 20 ms + the plain uploads)
#include "bench/BenchSupport.h"
#include "core/DatModule.h"
#include "core/Logging.h"
#include "db/SqlDataModule.h"
#include "letters/BrelkSend.h"
#include "server/CommonHttp.h"
#include "server/CurlApi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The number of letters queued and uploaded; with kZpozdeniMs it fixes the delay share of the
// reference: 200 x 20 ms = 4.0 s.
constexpr int kPolozek = 200;
constexpr int kZpozdeniMs = 20;

// Write callback that discards the response body; it must report every byte, size * n, as taken,
// or libcurl ends the transfer with a write error.
size_t Zahod(char*, size_t size, size_t n, void*)
{
    return size * n;
}

// A control call of the stand-in on its plain port (loopback only).
bool Ridit(int port, const char* command, const QByteArray& json)
{
    const kres::curl::TCurlApi& c = kres::curl::Api();
    CURL* h = c.easy_init();
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(port) + "/_control/" + command;
    curl_slist* hl = c.slist_append(nullptr, "Content-Type: application/json");
    c.easy_setopt(h, CURLOPT_URL, url.constData());
    c.easy_setopt(h, CURLOPT_HTTPHEADER, hl);
    c.easy_setopt(h, CURLOPT_POSTFIELDS, json.constData());
    c.easy_setopt(h, CURLOPT_WRITEFUNCTION, &Zahod);
    const CURLcode rc = c.easy_perform(h);
    long status = 0;
    c.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    c.easy_cleanup(h);
    c.slist_free_all(hl);
    // True only when the transfer completed and the answer was HTTP 200; the header list is freed
    // after the handle, once no transfer can still use it.
    return rc == CURLE_OK && status == 200;
}

// Builds letter i as an XML document whose company name carries i and whose file data is 600 'A'
// bytes, so all bodies are nearly the same size.
QByteArray Dokument(int i)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<velmora "
           "verze=\"1.90\"><typvyplatneho>101</typvyplatneho>"
           "<obalkac4>0</obalkac4><adrfirma>Firma " +
           QByteArray::number(i) +
           " s.r.o.</adrfirma><adrobec>Praha</adrobec><adrpsc>11000</adrpsc><soubory><soubor mimeType=\"\" "
           "name=\"dopis.pdf\"><typtisku>0</typtisku><dataSoubor>" +
           QByteArray(600, 'A') + "</dataSoubor></soubor></soubory></velmora>\n";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString build = kres::bench::BuildDir(app.arguments());
    QTemporaryDir dir;
    const QString appDir = dir.filePath(QStringLiteral("app")) + u'/';
    QDir().mkpath(appDir);
    if (!QFile::copy(build + QStringLiteral("/testdata/db/Kresvolin_1_90.sdb"),
                     appDir + QStringLiteral("Kresvolin.sdb"))) {
        std::fprintf(stderr, "bench_send: database layout missing in %s\n", qPrintable(build));
        return 1;
    }
    QFile::setPermissions(appDir + QStringLiteral("Kresvolin.sdb"), QFile::ReadOwner | QFile::WriteOwner);

    QProcess standin;
    // Port 0 is passed for both listeners; the ports actually in use are read back from the first
    // output line below.
    standin.start(build + QStringLiteral("/bin/kres-standin"),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--tls-port"),
                   QStringLiteral("0"), QStringLiteral("--data-dir"), dir.filePath(QStringLiteral("standin")),
                   QStringLiteral("--exit-with-parent")});
    int http = 0;
    int https = 0;
    // Waits up to 20 s for that line; if it never comes or does not match the pattern, https stays
    // 0 and the check below ends the run.
    if (standin.waitForReadyRead(20000)) {
        const QByteArray line = standin.readLine();
        std::sscanf(line.constData(), "kres-standin ready http=%d https=%d", &http, &https);
    }
    if (!https) {
        std::fprintf(stderr, "bench_send: the stand-in did not start\n");
        return 1;
    }
    const QString ca = build + QStringLiteral("/testdata/tls/ca.pem");
    // Letters go to the TLS port; the plain port serves only the control calls made through Ridit.
    const QString web = QStringLiteral("https://127.0.0.1:%1/").arg(https);

    TPlatformFolders f;
    f.appDir = appDir;
    f.exeName = QStringLiteral("Kresvolin");
    f.roamingAppData = dir.filePath(QStringLiteral("roaming")) + u'/';
    f.localAppData = dir.filePath(QStringLiteral("local")) + u'/';
    f.commonAppData = dir.filePath(QStringLiteral("common")) + u'/';
    TDatModule dm(f);
    SetLogsFolder(dm.LogsDir());
    InitLogging();
    TSqlDataModule sql(dm);
    QDir().mkpath(dm.DataDir());
    dm.dataApl.User = QStringLiteral("velmora");
    dm.dataApl.Passwd = QStringLiteral("velmora");
    dm.dataNastaveni.Url_web = web;
    dm.dataNastaveni.Url_api = QStringLiteral("api/velmora");
    // The test CA becomes the default bundle for the program's HTTP; the plain loop gives libcurl
    // the same file through CURLOPT_CAINFO.
    TCommonHttp::SetDefaultCaBundle(ca);

    QStringList keys;
    for (int i = 0; i < kPolozek; ++i) {
        // Keys are zero-padded to four digits, e.g. i = 7 gives 2412130800b0007.xml, so all 200
        // differ; each key names both the database row and the document file in DataDir.
        const QString key = QStringLiteral("2412130800b%1.xml").arg(i, 4, 10, QLatin1Char('0'));
        TDbStatement st(sql.FDCon(), QStringLiteral("INSERT INTO velmora (xmlsoubor,uzivatel,typvyplatneho,"
                                                    "zpracovani) VALUES (:k,'velmora',101,40)"));
        st.Bind(QStringLiteral(":k"), key);
        st.Execute();
        QFile out(dm.DataDir() + key);
        if (!out.open(QIODevice::WriteOnly) || out.write(Dokument(i)) < 0)
            return 1;
        keys << key;
    }
    // The plain loop sends copies: the run removes the documents it sent.
    const QString kopie = dir.filePath(QStringLiteral("kopie")) + u'/';
    QDir().mkpath(kopie);
    for (const QString& k : keys)
        QFile::copy(dm.DataDir() + k, kopie + k);

    // Sets the 20 ms answer delay for letter-send requests before the timed run; if the delay is
    // refused, the run ends with 1.
    if (!Ridit(http, "rule",
               "{\"request\": \"letter-send\", \"delay_ms\": " + QByteArray::number(kZpozdeniMs) + "}")) {
        std::fprintf(stderr, "bench_send: the stand-in refused the delay\n");
        return 1;
    }
    QElapsedTimer t;
    TBrelkSend send(dm, sql);
    for (const QString& k : keys)
        send.AddItem(k);
    int odeslano = 0;
    // ok converts to 1 or 0, so odeslano counts the successful items; each failure's message goes
    // to stderr.
    QObject::connect(&send, &TBrelkSend::ItemDone, [&](const QString&, bool ok, const QString& e) {
        odeslano += ok;
        if (!ok)
            std::fprintf(stderr, "bench_send: %s\n", qPrintable(e));
    });
    QEventLoop loop;
    // Connected before Start so the worker's end cannot be missed; loop.exec returns once it
    // arrives.
    QObject::connect(&send, &TWorkerOwner::ThreadFinished, &loop, &QEventLoop::quit);
    // The timer starts just before Start, so queueing the items above is not part of the figure.
    t.start();
    send.Start();
    loop.exec();
    const double nase = t.nsecsElapsed() / 1e9;
    if (odeslano != kPolozek) {
        std::fprintf(stderr, "bench_send: %d of %d sent\n", odeslano, kPolozek);
        return 1;
    }

    // The same uploads by a plain loop, with no delay on the server's side.
    if (!Ridit(http, "reset", "{}"))
        return 1;
    const kres::curl::TCurlApi& c = kres::curl::Api();
    // One handle serves all 200 uploads, so libcurl can reuse its connection between them.
    CURL* h = c.easy_init();
    const QByteArray url = (web + QStringLiteral("api/velmora")).toUtf8();
    const QByteArray caFile = ca.toUtf8();
    t.restart();
    for (const QString& k : keys) {
        // A fresh form for each upload, with the same three text fields and the file part, freed
        // after the transfer that used it.
        curl_mime* mime = c.mime_init(h);
        auto pole = [&](const char* name, const char* value) {
            curl_mimepart* p = c.mime_addpart(mime);
            c.mime_name(p, name);
            c.mime_data(p, value, CURL_ZERO_TERMINATED);
        };
        pole("user", "velmora");
        pole("password", "velmora");
        pole("aplikace", "13");
        curl_mimepart* p = c.mime_addpart(mime);
        c.mime_name(p, "soubor");
        c.mime_filedata(p, (kopie + k).toLocal8Bit().constData());
        c.easy_setopt(h, CURLOPT_URL, url.constData());
        c.easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
        c.easy_setopt(h, CURLOPT_MIMEPOST, mime);
        c.easy_setopt(h, CURLOPT_WRITEFUNCTION, &Zahod);
        const CURLcode rc = c.easy_perform(h);
        c.mime_free(mime);
        if (rc != CURLE_OK) {
            std::fprintf(stderr, "bench_send: %s\n", c.easy_strerror(rc));
            return 1;
        }
    }
    const double holy = t.nsecsElapsed() / 1e9;
    c.easy_cleanup(h);
    // E.g. 200 x 20 / 1000.0 = 4.0 s plus holy; with holy 0.5 s and nase 5.0 s, the printed ratio
    // is 5.0 / 4.5 = 1.11.
    const double reference = kPolozek * kZpozdeniMs / 1000.0 + holy;

    std::printf(
        "bench send_200_items ratio=%.2f target=1.2 (ours %.2f s, reference %.2f s = %d x %d ms + plain "
        "uploads %.2f s)\n",
        nase / reference, nase, reference, kPolozek, kZpozdeniMs, holy);
    standin.terminate();
    standin.waitForFinished(5000);
    return 0;
}
