// The letter XML batch: 50 letters of 5 MB each written as XML documents,
// measured in one run against the plain Base64 of the same files:
//   xml_batch_throughput   the batch on its worker / `base64 -w 76` over the same files
//   xml_batch_peak_rss     the batch's peak resident memory / 64 MB plus the largest PDF
#include "bench/BenchSupport.h"
#include "core/DatModule.h"
#include "core/Logging.h"
#include "db/SqlDataModule.h"
#include "letters/VelmoraXml.h"
#include "letters/VelmoraZapis.h"
#include "letters/XMLAllProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace kres::letters;

namespace {

// Fifty letters of 5,000,000 bytes each, so one pass handles 250,000,000 bytes of PDF; kBehu is
// the number of recorded rounds.
constexpr int kDopisu = 50;
constexpr qint64 kVelikost = 5 * 1000 * 1000;
constexpr int kBehu = 5;

// Incompressible content, different for every file.
QByteArray Obsah(quint64 seed)
{
    QByteArray b(kVelikost, Qt::Uninitialized);
    // Seeds 1 to 50 give each file its own starting state; each pass of the loop advances it with
    // three xorshift steps and stores the 8 state bytes.
    quint64 x = seed * 0x9E3779B97F4A7C15ull + 1;
    // 5,000,000 is a multiple of 8 (625,000 blocks), so every byte is filled.
    for (qsizetype i = 0; i + 8 <= b.size(); i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        memcpy(b.data() + i, &x, 8);
    }
    // The first 9 bytes are overwritten with a PDF header, so each file starts like a PDF.
    memcpy(b.data(), "%PDF-1.4\n", 9);
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString build = kres::bench::BuildDir(app.arguments());
    // On the build's disk: the files are larger than a RAM folder should hold.
    QTemporaryDir dir(build + QStringLiteral("/bench-letters-XXXXXX"));
    const QString appDir = dir.filePath(QStringLiteral("app")) + u'/';
    QDir().mkpath(appDir);
    if (!QFile::copy(build + QStringLiteral("/testdata/db/Kresvolin_1_90.sdb"),
                     appDir + QStringLiteral("Kresvolin.sdb"))) {
        std::fprintf(stderr, "bench_letters: database layout missing in %s\n", qPrintable(build));
        return 1;
    }
    QFile::setPermissions(appDir + QStringLiteral("Kresvolin.sdb"), QFile::ReadOwner | QFile::WriteOwner);
    QDir().mkpath(appDir + QStringLiteral("template"));
    QFile::copy(QStringLiteral(KRES_TEMPLATE_DIR "/VelmoraNew.xml"),
                appDir + QStringLiteral("template/VelmoraNew.xml"));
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

    // The letters: one PDF each, stored as the forms store them.
    const QString pdfDir = dir.filePath(QStringLiteral("pdf"));
    QDir().mkpath(pdfDir);
    QStringList files;
    QStringList keys;
    for (int i = 0; i < kDopisu; ++i) {
        const QString path = pdfDir + QStringLiteral("/dopis%1.pdf").arg(i);
        QFile out(path);
        // A short write counts as failure: the file must hold exactly kVelikost bytes, or the
        // benchmark ends with 1.
        if (!out.open(QIODevice::WriteOnly) || out.write(Obsah(quint64(i) + 1)) != kVelikost)
            return 1;
        files << path;
        TVelmoraPolozka p;
        // Each letter gets a new key from the database; the keys, in order, become the batch
        // handed to the processor.
        p.xmlsoubor = NovyKlic(sql.FDCon());
        p.typvyplatneho = 101;
        p.adresat = {QString(),
                     QStringLiteral("Firma %1 s.r.o.").arg(i),
                     QStringLiteral("Jana Nováková"),
                     QStringLiteral("Dlouhá"),
                     QStringLiteral("12"),
                     QString(),
                     QStringLiteral("Praha"),
                     QStringLiteral("11000")};
        TSouborPolozky s;
        s.nazev = QFileInfo(path).fileName();
        s.cesta = path;
        s.pocet_stran = 3;
        QString chyba;
        // The letter and its one file are written as database commands; a non-zero result ends the
        // run with the message in chyba.
        if (ZapisPrikazy(sql.FDCon(), PrikazyPolozky(p, {s}, TFormular::Jednorazovy, QStringLiteral("1")),
                         chyba) != 0) {
            std::fprintf(stderr, "bench_letters: %s\n", qPrintable(chyba));
            return 1;
        }
        keys << p.xmlsoubor;
    }

    // base64 is looked up on PATH; without it there is no reference, and the run ends with 1.
    const QString base64 = QStandardPaths::findExecutable(QStringLiteral("base64"));
    if (base64.isEmpty()) {
        std::fprintf(stderr, "bench_letters: base64 not found\n");
        return 1;
    }
    const QString refDir = dir.filePath(QStringLiteral("ref"));
    QDir().mkpath(refDir);
    // Runs one base64 process per file, wrapping at 76 columns into refDir/i.b64; any non-zero
    // exit gives -1.0, otherwise the seconds for all 50 files.
    auto reference = [&] {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < files.size(); ++i) {
            QProcess p;
            p.setStandardOutputFile(refDir + QStringLiteral("/%1.b64").arg(i));
            p.start(base64, {QStringLiteral("-w"), QStringLiteral("76"), files[i]});
            p.waitForFinished(-1);
            if (p.exitCode() != 0)
                return -1.0;
        }
        return t.nsecsElapsed() / 1e9;
    };

    qint64 peak = 0;
    auto ours = [&] {
        // A new processor for each run, given the same keys; ThreadFinished is connected before
        // Start so loop.exec cannot miss it.
        TXMLCesty cesty{CestaSablony(dm.AppDir()), dm.DataDir(), dm.LogoDir()};
        TXMLAllProcess proc(sql, cesty);
        proc.ListXML() = keys;
        QEventLoop loop;
        QObject::connect(&proc, &TWorkerOwner::ThreadFinished, &loop, &QEventLoop::quit);
        // Peak memory is reset just before the batch so the figure reflects this run; peak keeps
        // the largest value over all runs, the warm-up included.
        kres::bench::ResetPeakRss();
        QElapsedTimer t;
        t.start();
        proc.Start();
        loop.exec();
        const double s = t.nsecsElapsed() / 1e9;
        peak = qMax(peak, kres::bench::PeakRssBytes());
        // Only a finished state counts; any other end gives -1.0, which stops the benchmark.
        return proc.State() == dtsFinished ? s : -1.0;
    };

    // A first round warms the file cache for both; then the sides take turns
    // going first, so neither always finds the other's pages in the cache.
    std::vector<double> r, o;
    // i = -1 is the unrecorded warm-up. In C++, -1 % 2 is -1, so that round takes the else branch
    // and ours goes first; then i = 0 starts with base64 and i = 1 with ours, alternating up to i
    // = 4.
    for (int i = -1; i < kBehu; ++i) {
        double a = 0, b = 0;
        if (i % 2 == 0) {
            a = reference();
            b = ours();
        } else {
            b = ours();
            a = reference();
        }
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "bench_letters: a run failed\n");
            return 1;
        }
        if (i >= 0) {
            r.push_back(a);
            o.push_back(b);
        }
    }
    // Medians of the five recorded rounds; the throughput ratio is mo / mr.
    const double mr = kres::bench::Median(r);
    const double mo = kres::bench::Median(o);
    std::printf(
        "bench xml_batch_throughput ratio=%.2f target=2 (ours %.2f s, base64 %.2f s, %d x %lld bytes, "
        "medians of %d)\n",
        mo / mr, mo, mr, kDopisu, static_cast<long long>(kVelikost), kBehu);
    // 64 MiB plus one file: 67,108,864 + 5,000,000 = 72,108,864 bytes; a peak of 100 MiB would
    // print a ratio of about 1.45.
    const double limit = 64.0 * 1024 * 1024 + kVelikost;
    std::printf("bench xml_batch_peak_rss ratio=%.2f target=1.5 (peak %.1f MB)\n", peak / limit,
                peak / (1024.0 * 1024.0));
    ShutdownLogging();
    return 0;
}
