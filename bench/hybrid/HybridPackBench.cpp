// Packing a 600 MB hybrid mail order through the upload worker (from its
// start until it turns to the server) against 7zz run by hand with the same
// volume size and level on the same files.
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

#include <cstdio>
#include <vector>

namespace {

constexpr int kSouboru = 12;
constexpr qint64 kVelikost = qint64(50) * 1000 * 1000; // 12 x 50 MB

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

double Reference(const QString& program, const QString& archiv, const QStringList& soubory)
{
    QDir(QFileInfo(archiv).absolutePath()).removeRecursively();
    QDir().mkpath(QFileInfo(archiv).absolutePath());
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program,
            QStringList{QStringLiteral("a"), QStringLiteral("-v150m"), QStringLiteral("-mx4"), archiv} +
                soubory);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    const double ms = double(t.nsecsElapsed()) / 1e6;
    QDir(QFileInfo(archiv).absolutePath()).removeRecursively();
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
    }

    std::vector<double> ours, reference;
    for (int kolo = 0; kolo < 2; ++kolo) {
        ours.push_back(Ours(dm, d));
        reference.push_back(Reference(program, dir.filePath(QStringLiteral("ref/ref.7z")), soubory));
        if (ours.back() <= 0 || reference.back() <= 0) {
            std::fprintf(stderr, "bench hybrid_pack: a run failed\n");
            return 1;
        }
    }
    const double a = *std::min_element(ours.begin(), ours.end());
    const double b = *std::min_element(reference.begin(), reference.end());
    std::fprintf(stderr, "hybrid_pack: worker %.0f ms, 7zz %.0f ms, %d MB\n", a, b,
                 int(kSouboru * kVelikost / 1000000));
    std::printf("bench hybrid_pack ratio=%.2f target=1.1\n", a / b);
    return 0;
}
