// Packing a hybrid mail order through the upload worker (from its start until
// it turns to the server) against 7zz run by hand with the same volume size
// and level on the same files.
//
// PDFs are mostly compressed streams, on which 7zz -mx4 packs only one or two
// MB per second of processor time: 600 MB in 150 MiB volumes would take most of
// an hour per round on a shared machine. The order is therefore about 13 MB in
// 4 MiB volumes (several of them, the last one partial), with the worker's
// volume size set to the same. One small order warms both up first; then the
// two take turns, each pair starting with the other one, so that a change of
// load over the run weighs on both, and the fastest run of each counts. The
// processor time of the packing (7zz's) is printed beside it: it shows that
// both did the same work.
#include "bench/BenchSupport.h"
#include "core/DatModule.h"
#include "hybrid/HybridApi.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kSouboru = 6;
constexpr qint64 kVelikost = qint64(2) * 1000 * 1000; // 6 x 2 MB and a bit
constexpr qint64 kSvazek = qint64(4) * 1024 * 1024;
constexpr int kKol = 4;

// Processor time of the finished child processes so far, in ms.
double CasDeti()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Print data as it comes: page descriptions in plain PDF syntax between
// already compressed streams (fonts, images), which make up most of a file.
bool NapisPdf(const QString& cesta, quint32 seed)
{
    QFile f(cesta);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator g(seed);
    QByteArray stream(256 * 1024, Qt::Uninitialized);
    qint64 zapsano = f.write("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n");
    int objekt = 1;
    while (zapsano < kVelikost) {
        QByteArray text;
        for (int i = 0; i < 40; ++i)
            text += QByteArray("BT /F1 10 Tf 56 ") + QByteArray::number(780 - i * 18) + " Td (Odberatel c. " +
                    QByteArray::number(g.bounded(100000)) + " - vyuctovani za obdobi " +
                    QByteArray::number(g.bounded(1, 13)) + "/2025, castka " +
                    QByteArray::number(g.bounded(99999)) + ",00 Kc) Tj ET\n";
        zapsano += f.write(QByteArray::number(objekt++) + " 0 obj\n<< /Length " +
                           QByteArray::number(text.size()) + " >>\nstream\n" + text + "endstream\nendobj\n");
        g.fillRange(reinterpret_cast<quint32*>(stream.data()), stream.size() / 4);
        zapsano +=
            f.write(QByteArray::number(objekt++) + " 0 obj\n<< /Filter /FlateDecode /Length " +
                    QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream\nendobj\n");
    }
    f.write("trailer\n<< /Size " + QByteArray::number(objekt) + " >>\n%%EOF\n");
    return f.error() == QFile::NoError;
}

double Ours(TDatModule& dm, const TFrontaData& d)
{
    THybridApi api(dm, d.pZakazkaId, d);
    kres::hybrid::TArchiv7zNastaveni archiv;
    archiv.velikostSvazku = kSvazek;
    api.SetArchiv(archiv);
    QElapsedTimer t;
    double ms = -1;
    QObject::connect(&api, &THybridApi::OnProgress, &api, [&] {
        if (ms < 0 && api.LabelValue() == kres::hybrid::kSpojeni)
            ms = double(t.nsecsElapsed()) / 1e6;
    });
    QEventLoop loop;
    QObject::connect(&api, &THybridApi::OnThreadFinished, &loop, &QEventLoop::quit);
    t.start();
    api.Start();
    loop.exec();
    return ms;
}

// The time 7zz took, -1 when it failed; `svazku` gets the number of volumes.
double Reference(const QString& program, const QString& archiv, const QStringList& soubory, int& svazku)
{
    const QString slozka = QFileInfo(archiv).absolutePath();
    QDir(slozka).removeRecursively();
    QDir().mkpath(slozka);
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, QStringList{QStringLiteral("a"), QStringLiteral("-v%1b").arg(kSvazek),
                                 QStringLiteral("-mx4"), archiv} +
                         soubory);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    const double ms = double(t.nsecsElapsed()) / 1e6;
    svazku = int(QDir(slozka).entryList(QDir::Files).size());
    QDir(slozka).removeRecursively();
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString program = QStandardPaths::findExecutable(QStringLiteral("7zz"));
    QTemporaryDir dir;
    if (program.isEmpty() || !dir.isValid()) {
        std::fprintf(stderr, "bench hybrid_pack: needs the 7zz program and a temporary folder\n");
        return 1;
    }
    TPlatformFolders f;
    f.appDir = dir.filePath(QStringLiteral("app")) + u'/';
    f.exeName = QStringLiteral("Kresvolin");
    f.roamingAppData = dir.filePath(QStringLiteral("roaming")) + u'/';
    f.localAppData = dir.filePath(QStringLiteral("local")) + u'/';
    f.commonAppData = dir.filePath(QStringLiteral("common")) + u'/';
    QDir().mkpath(f.appDir);
    TDatModule dm(f);
    // Nobody listens there: the worker gives up at once after packing.
    dm.dataNastaveni.Url_web = QStringLiteral("https://127.0.0.1:9/");
    dm.dataNastaveni.Url_api_hybrid = QStringLiteral("api/hybrid");

    TFrontaData d;
    d.pZakazkaId = QStringLiteral("5b0c1a9e-3f57-4c61-9a4e-bench0000001");
    QStringList soubory;
    qint64 celkem = 0;
    const QString pdf = dir.filePath(QStringLiteral("pdf")) + u'/';
    QDir().mkpath(pdf);
    for (int i = 0; i < kSouboru; ++i) {
        const QString jmeno = QStringLiteral("zakazka_%1.pdf").arg(i + 1, 2, 10, QLatin1Char('0'));
        if (!NapisPdf(pdf + jmeno, quint32(i + 1))) {
            std::fprintf(stderr, "bench hybrid_pack: cannot write %s\n", qPrintable(pdf + jmeno));
            return 1;
        }
        d.Soubory.append({jmeno, pdf});
        soubory << pdf + jmeno;
        celkem += QFileInfo(pdf + jmeno).size();
    }

    // Warm-up: the first file alone, both ways.
    TFrontaData maly = d;
    maly.Soubory = {d.Soubory.first()};
    int svazku = 0;
    if (Ours(dm, maly) <= 0 ||
        Reference(program, dir.filePath(QStringLiteral("ref/ref.7z")), {soubory.first()}, svazku) <= 0) {
        std::fprintf(stderr, "bench hybrid_pack: the warm-up failed\n");
        return 1;
    }
    std::vector<double> ours, reference;
    double cpuOurs = 0;
    double cpuReference = 0;
    const QString ref = dir.filePath(QStringLiteral("ref/ref.7z"));
    for (int kolo = 0; kolo < 2 * kKol; ++kolo) {
        const bool nase = (kolo % 2 == 0) == (kolo / 2 % 2 == 0); // ours, 7zz, 7zz, ours, ...
        const double cpu = CasDeti();
        const double ms = nase ? Ours(dm, d) : Reference(program, ref, soubory, svazku);
        if (ms <= 0) {
            std::fprintf(stderr, "bench hybrid_pack: a run failed\n");
            return 1;
        }
        (nase ? ours : reference).push_back(ms);
        (nase ? cpuOurs : cpuReference) += CasDeti() - cpu;
    }
    const double a = *std::min_element(ours.begin(), ours.end());
    const double b = *std::min_element(reference.begin(), reference.end());
    std::printf(
        "bench hybrid_pack ratio=%.2f target=1.1 (fastest of %d: worker %.0f ms, 7zz %.0f ms; 7zz processor "
        "time per run %.0f / %.0f ms; %.1f MB in %d volumes of %lld MiB)\n",
        a / b, kKol, a, b, cpuOurs / kKol, cpuReference / kKol, celkem / 1e6, svazku,
        kSvazek / (1024 * 1024));
    return 0;
}
