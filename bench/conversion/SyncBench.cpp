// Status synchronisation of 10,000 due items against the stand-in, which
// answers each after 20 ms. Three requests at a time can do no better than
// 10,000 x 20 ms / 3; the run, from the engine's start until the last item is
// written, is measured against that bound:
//   sync_10k   the run / (10,000 x 20 ms / 3)
#include "bench/BenchSupport.h"
#include "conversion/SyncTypes.h"
#include "conversion/SynchDataModule.h"
#include "core/DatModule.h"
#include "core/Logging.h"
#include "db/SqlDataModule.h"
#include "server/CommonHttp.h"
#include "server/CurlApi.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kPolozek = 10000;
constexpr int kZpozdeniMs = 20;
// Used only in the bound: 10,000 x 20 ms / 3 = 66.67 s.
constexpr int kSoubeznych = 3;

// Discards the response body but reports all size * n bytes as taken; returning less would make
// libcurl end the transfer with a write error.
size_t Zahod(char*, size_t size, size_t n, void*)
{
    return size * n;
}

// A control call of the stand-in on its plain port (loopback only).
bool Ridit(int port, const char* command, const QByteArray& json)
{
    // A fresh easy handle for each call; the handle and the header list are freed before
    // returning, whatever the outcome.
    const kres::curl::TCurlApi& c = kres::curl::Api();
    CURL* h = c.easy_init();
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(port) + "/_control/" + command;
    curl_slist* hl = c.slist_append(nullptr, "Content-Type: application/json");
    c.easy_setopt(h, CURLOPT_URL, url.constData());
    c.easy_setopt(h, CURLOPT_HTTPHEADER, hl);
    c.easy_setopt(h, CURLOPT_POSTFIELDS, json.constData());
    // The length is set from json.size(), so libcurl does not measure the body with strlen.
    c.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(json.size()));
    c.easy_setopt(h, CURLOPT_WRITEFUNCTION, &Zahod);
    const CURLcode rc = c.easy_perform(h);
    long status = 0;
    c.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    c.easy_cleanup(h);
    c.slist_free_all(hl);
    // True only when the transfer completed and the answer was exactly 200.
    return rc == CURLE_OK && status == 200;
}

QString Soubor(int i)
{
    return QStringLiteral("2405130930%1.xml").arg(i, 8, 10, QLatin1Char('0'));
}

QString DmId(int i)
{
    return QStringLiteral("DM%1").arg(i, 8, 10, QLatin1Char('0'));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString build = kres::bench::BuildDir(app.arguments());
    // Default temporary folder, removed when dir goes out of scope.
    QTemporaryDir dir;
    const QString appDir = dir.filePath(QStringLiteral("app")) + u'/';
    QDir().mkpath(appDir);
    if (!QFile::copy(build + QStringLiteral("/testdata/db/Kresvolin_1_90.sdb"),
                     appDir + QStringLiteral("Kresvolin.sdb"))) {
        std::fprintf(stderr, "bench_sync: database layout missing in %s\n", qPrintable(build));
        return 1;
    }
    QFile::setPermissions(appDir + QStringLiteral("Kresvolin.sdb"), QFile::ReadOwner | QFile::WriteOwner);

    QProcess standin;
    standin.start(build + QStringLiteral("/bin/kres-standin"),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--tls-port"),
                   QStringLiteral("0"), QStringLiteral("--data-dir"), dir.filePath(QStringLiteral("standin")),
                   QStringLiteral("--exit-with-parent")});
    int http = 0;
    int https = 0;
    // Waits up to 20 s for the ready line; if it does not come or does not match the format, https
    // stays 0 and the run stops just below.
    if (standin.waitForReadyRead(20000)) {
        const QByteArray line = standin.readLine();
        std::sscanf(line.constData(), "kres-standin ready http=%d https=%d", &http, &https);
    }
    if (!https) {
        std::fprintf(stderr, "bench_sync: the stand-in did not start\n");
        return 1;
    }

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
    dm.dataApl.User = QStringLiteral("demo");
    dm.dataApl.Passwd = QStringLiteral("demo");
    dm.dataApl.Typzak = QStringLiteral("1");
    dm.dataNastaveni.Url_web = QStringLiteral("https://127.0.0.1:%1/").arg(https);
    dm.dataNastaveni.Url_kvarn_prehled = QStringLiteral("kvarn/prehled");
    TCommonHttp::SetDefaultCaBundle(build + QStringLiteral("/testdata/tls/ca.pem"));

    // The items as a sent submission leaves them, and the server's side of them,
    // accepted 90 minutes ago (the clock has moved them on once).
    {
        // All 10,000 item rows and their file rows go into one transaction.
        TDbTransaction tx(sql.FDCon());
        TDbStatement z(
            sql.FDCon(),
            QStringLiteral("INSERT INTO kvarn_zasilky (xmlsoubor, dmID, adr_carovy_kod, status_code, "
                           "status_message, kodzak, uzivatel) VALUES (?, ?, ?, '10', 'Odesláno', "
                           "'102030', 'demo')"));
        TDbStatement s(sql.FDCon(), QStringLiteral("INSERT INTO kvarn_soubory (soubor, xmlsoubor, konverze) "
                                                   "VALUES ('a.pdf', ?, 1)"));
        for (int i = 0; i < kPolozek; ++i) {
            z.Reset();
            z.Bind(1, Soubor(i));
            z.Bind(2, DmId(i));
            z.Bind(3, QStringLiteral("BC%1").arg(i));
            z.Execute();
            s.Reset();
            s.Bind(1, Soubor(i));
            s.Execute();
        }
        tx.Commit();
    }
    // Acceptance time 5,400 s (90 minutes) before now, in UTC ISO form, shared by every item.
    const QString accepted = QDateTime::currentDateTimeUtc().addSecs(-5400).toString(Qt::ISODate);
    QJsonArray items;
    for (int i = 0; i < kPolozek; ++i)
        items.append(QJsonObject{
            {QStringLiteral("kind"), QStringLiteral("conversion")},
            {QStringLiteral("id"), DmId(i)},
            {QStringLiteral("user"), QStringLiteral("demo")},
            {QStringLiteral("file_name"), Soubor(i)},
            {QStringLiteral("barcode"), QStringLiteral("BC%1").arg(i)},
            {QStringLiteral("posting_number"), QStringLiteral("RR000000017CZ")},
            {QStringLiteral("accepted"), accepted},
            {QStringLiteral("state"), QStringLiteral("0000")},
            {QStringLiteral("data"),
             QJsonObject{{QStringLiteral("pocet_listu"), QStringLiteral("3")},
                         {QStringLiteral("soubory"),
                          QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("a.pdf")},
                                                 {QStringLiteral("konverze"), 1}}}}}}});
    // The answer is narrowed to no item: only the seeding is wanted.
    if (!Ridit(http, "items?kind=conversion&id=-",
               QJsonDocument(QJsonObject{{QStringLiteral("items"), items}}).toJson(QJsonDocument::Compact)) ||
        !Ridit(http, "rule",
               "{\"request\": \"conversion-status\", \"delay_ms\": " + QByteArray::number(kZpozdeniMs) +
                   "}")) {
        std::fprintf(stderr, "bench_sync: the stand-in refused the items or the delay\n");
        return 1;
    }

    // Every failed-stage event is counted, but only the first five messages are printed.
    int chyby = 0;
    QEventLoop loop;
    QElapsedTimer t;
    // The clock starts before the engine is constructed, so its start-up falls inside the measured
    // run.
    t.start();
    // Nothing after construction tells it to start; the loop below only waits on it.
    kres::kvarn::TSynchDataModule sync(dm, sql);
    QObject::connect(&sync, &kres::kvarn::TSynchDataModule::SyncEvent, &loop,
                     [&](qint64, int stage, const QString& msg) {
                         if (stage == kres::kvarn::ssFailed && ++chyby <= 5)
                             std::fprintf(stderr, "bench_sync: %s\n", qPrintable(msg));
                     });
    // Events may be dropped (they only feed the log); the in-flight count is
    // the word: the run is over when it falls back to zero.
    bool busy = false;
    QTimer poll;
    // Runs every 10 ms and quits once the in-flight count has been above zero and has fallen back
    // to zero, so a poll taken before work begins cannot end the run; after 15 minutes it quits
    // anyway, and the count of written rows below then decides.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        const int n = sync.GetSynchCount();
        busy = busy || n > 0;
        if ((busy && n == 0) || t.elapsed() > 15 * 60 * 1000)
            loop.quit();
    });
    poll.start(10);
    loop.exec();
    // Seconds from t.start() to the loop's exit, which can lag the true end by up to one 10 ms
    // poll.
    const double nase = t.nsecsElapsed() / 1e9;
    // Stops any remaining work before the database is counted.
    sync.StopAllSynch();

    int zapsano = 0;
    {
        // Counts the rows that reached status 0010 and carry a sync date; unless all 10,000 do,
        // the run fails and prints the failure count.
        TDbStatement st(sql.FDCon(), QStringLiteral("SELECT count(*) FROM kvarn_zasilky WHERE status_code = "
                                                    "'0010' AND datum_synchronizace IS NOT NULL"));
        if (st.Step())
            zapsano = st.Value(0).toInt();
    }
    if (zapsano != kPolozek) {
        std::fprintf(stderr, "bench_sync: %d of %d items written (%d failed)\n", zapsano, kPolozek, chyby);
        return 1;
    }
    // 10,000 x 20 / 1000.0 / 3 = 66.67 s; for example, a 72 s run prints ratio=1.08 against the
    // target of 1.15.
    const double bound = kPolozek * kZpozdeniMs / 1000.0 / kSoubeznych;
    std::printf("bench sync_10k ratio=%.2f target=1.15 (ours %.2f s, bound %.2f s = %d x %d ms / %d)\n",
                nase / bound, nase, bound, kPolozek, kZpozdeniMs, kSoubeznych);
    standin.terminate();
    standin.waitForFinished(5000);
    return 0;
}
