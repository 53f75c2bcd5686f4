// Reading a 1,000-page PDF with TPdfInfo (open, every page size, the A4
// check) against the qpdf program asked for the page count and the page list.
#include "bench/BenchSupport.h"
#include "pdf/PdfInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Milliseconds from start to exit; negative on failure.
double TimeProcess(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return double(t.nsecsElapsed()) / 1e6;
}

// Milliseconds for one full reading; negative when the result is wrong.
double TimeOurs(const QString& file)
{
    QElapsedTimer t;
    t.start();
    TPdfInfo info;
    info.Start(file);
    qint64 area = 0;
    for (int i = 0; i < info.PageCount(); ++i)
        area += qint64(info.PagesWidth(i)) * info.PagesHeight(i);
    const int notA4 = info.VerifyFormatPaper();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (info.ErrCode() != 0 || info.PageCount() != 1000 || notA4 != 0 || area <= 0)
        return -1;
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString build = kres::bench::BuildDir(args);
    const QString file = build + QStringLiteral("/testdata/pdf/pages1000.pdf");
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (!QFile::exists(file) || qpdf.isEmpty()) {
        std::fprintf(stderr, "bench pdfinfo: needs %s and the qpdf program\n", qPrintable(file));
        return 1;
    }
    const int runs = 9;
    std::vector<double> ours, ref;
    // One round first to warm the file cache for both.
    for (int r = -1; r < runs; ++r) {
        const double a = TimeOurs(file);
        const double b1 = TimeProcess(qpdf, {QStringLiteral("--show-npages"), file});
        const double b2 =
            TimeProcess(qpdf, {QStringLiteral("--json"), QStringLiteral("--json-key=pages"), file});
        if (a < 0 || b1 < 0 || b2 < 0) {
            std::fprintf(stderr, "bench pdfinfo: a run failed\n");
            return 1;
        }
        if (r >= 0) {
            ours.push_back(a);
            ref.push_back(b1 + b2);
        }
    }
    const double mo = kres::bench::Median(ours), mr = kres::bench::Median(ref);
    std::printf(
        "# pdfinfo_1000_pages: TPdfInfo %.1f ms, qpdf page count + page list %.1f ms (medians of %d)\n", mo,
        mr, runs);
    std::printf("bench pdfinfo_1000_pages ratio=%.2f target=1.5\n", mo / mr);
    return 0;
}
